#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// Stands for the Windows registry of the current user: an ini file in the user's config folder
// ($XDG_CONFIG_HOME/TIQ2000/registry.ini). Keys keep their Windows paths with "/":
// "Software/TIQ2000/SQLSERVER/SERVERNAME".
namespace Registry {

QString fileName();
std::unique_ptr<QSettings> currentUser();

} // namespace Registry
