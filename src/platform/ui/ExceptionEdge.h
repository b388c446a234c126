#pragma once

// The edge of event dispatch: an exception that escapes an event handler is caught here and
// handed to the installed exception handler (the module installs its error dialog), instead
// of unwinding through Qt's event loop.
//
// The handler is stored on the running application object, so that an Application created
// by the host program and the module loaded into it see the same handler even when each
// carries its own copy of this code.

#include <QApplication>

#include <exception>
#include <utility>

namespace karvo::ui {

// An operation that ended on purpose after telling the operator itself: the edge drops it
// without showing anything.
class SilentAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

// Shows an exception that escaped an event handler. Called on the UI thread only.
class ExceptionHandler
{
public:
    virtual ~ExceptionHandler() = default;
    virtual void handleException(QObject *receiver, const std::exception &e) = 0;
};

// Installs h on the running application (not owned; nullptr removes it).
void installExceptionHandler(ExceptionHandler *h);
ExceptionHandler *installedExceptionHandler();

// Hands the exception to the installed handler; never throws. Without a handler, or when the
// handler itself fails, a plain error box tells the operator the original text. While one
// exception is being shown, further ones are only logged: the operator never gets a loop of
// dialogs. Exceptions on other threads are only logged.
void reportException(QObject *receiver, std::exception_ptr e);

// Runs f; an exception leaving it is reported as above. Answers whether f completed.
template <typename F>
bool guarded(QObject *receiver, F &&f)
{
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        reportException(receiver, std::current_exception());
        return false;
    }
}

// The text of an exception as the operator reads it (UTF-8 of what()).
QString exceptionText(const std::exception &e);

// The application object of the host program: every event is delivered inside guarded().
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace karvo::ui
