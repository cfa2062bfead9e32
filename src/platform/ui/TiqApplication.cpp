/*
 * Catches what an event handler throws at the point of delivery, turns it into a message and
 * passes it to one handler shared by the whole program.
 */
#include "platform/ui/TiqApplication.h"

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/ui/Msg.h"

#include <exception>

namespace {
TiqApplication::ExceptionHandler &handler()
{
    // Built on first use, so a handler can be set before the application object exists.
    static TiqApplication::ExceptionHandler h;
    return h;
}
} // namespace

TiqApplication::TiqApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool TiqApplication::notify(QObject *receiver, QEvent *event)
{
    QString message;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        message = Db::ErrorText(e);
    } catch (...) {
        message = QStringLiteral("未知错误");
    }
    // Called after the catch has ended; with no handler set, the message goes nowhere, unlike in
    // reportError.
    if (handler())
        handler()(message);
    return false;
}

void TiqApplication::setExceptionHandler(ExceptionHandler h)
{
    handler() = std::move(h);
}

void TiqApplication::reportError(const QString &message)
{
    if (handler())
        handler()(message);
    else
        Msg::error(QStringLiteral("错误如下：\n\n") + message);
}

const TiqApplication::ExceptionHandler &TiqApplication::exceptionHandler()
{
    return handler();
}
