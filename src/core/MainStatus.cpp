/*
 * Hands status text to one process-wide writer, which the caller may replace.
 */
#include "core/MainStatus.h"

#include <QCoreApplication>

namespace {

MainStatus::Writer &writer()
{
    static MainStatus::Writer w;
    return w;
}

} // namespace

namespace MainStatus {

void setWriter(Writer w)
{
    writer() = std::move(w);
}

void show(const QString &text)
{
    if (!writer())
        return;
    writer()(text);
    // Lets the window repaint while clicks and keys stay queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace MainStatus
