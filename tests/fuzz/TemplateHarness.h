#pragma once

#include <QByteArray>
#include <QString>

// Arbitrary bytes taken as a Word or an Excel template and filled for two records, as the
// output does. A damaged template must be refused with a message, never crash or hang.
namespace TemplateHarness {

// Empty when the fill behaved; else what went wrong.
QString runDocx(const QByteArray &bytes);
QString runXlsx(const QByteArray &bytes);

} // namespace TemplateHarness
