/*
 * Forwards a dialog to the installed sink or to its own exec(); the sink is a function-local
 * static, empty until setSink() fills it.
 */
#include "platform/ui/ModalRun.h"

#include <QDialog>

namespace {
std::function<int(QDialog &)> &sink()
{
    static std::function<int(QDialog &)> s;
    return s;
}
} // namespace

namespace Modal {

int exec(QDialog &dialog)
{
    if (sink())
        return sink()(dialog);
    return dialog.exec();
}

void setSink(std::function<int(QDialog &)> s) { sink() = std::move(s); }

bool hasSink() { return bool(sink()); }

} // namespace Modal
