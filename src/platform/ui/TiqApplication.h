#pragma once

#include <QApplication>

#include <functional>

// The application object of the program. An exception that escapes an event handler would end
// the program; here it goes to the installed handler, and the program goes on.
class TiqApplication : public QApplication
{
public:
    TiqApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Receives the message of every exception that reaches the event loop.
    using ExceptionHandler = std::function<void(const QString &message)>;
    static void setExceptionHandler(ExceptionHandler handler);
    static const ExceptionHandler &exceptionHandler();
    // A caught failure shown as an escaped exception is: through the handler when one is
    // installed, else in a plain error box.
    static void reportError(const QString &message);
};
