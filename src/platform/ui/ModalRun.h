#pragma once

#include <functional>

class QDialog;

// Runs dialogs modally. Tests install a sink that receives each dialog instead of exec(): it
// drives the dialog as a user would and answers its result, so nothing modal ever blocks them.
namespace Modal {

// exec() of the dialog, or the sink's answer while one is installed.
int exec(QDialog &dialog);
// nullptr: exec() again.
void setSink(std::function<int(QDialog &)> sink);
bool hasSink();

} // namespace Modal
