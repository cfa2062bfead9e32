// Linked into every test program: no test reaches the machine's printers. On a machine whose
// CUPS server has a default printer, the print dialog would pick that printer over the PDF
// file a test prints to and reads back. A server address nobody answers leaves printing to a
// file as the only choice, as on a machine without CUPS; it is set before anything asks CUPS,
// and the programs a test starts inherit it.
#include <QByteArray>
#include <QtGlobal>

namespace {

void keepAwayFromPrinters()
{
    qputenv("CUPS_SERVER", QByteArrayLiteral("/nonexistent/tiq-tests-print-to-files-only"));
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(keepAwayFromPrinters)
