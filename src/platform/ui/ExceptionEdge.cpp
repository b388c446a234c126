/*
 * Stops exceptions at the boundary of event delivery and turns them into a dialog or a log entry.
 * Application::notify runs each delivery inside guarded(), which passes a caught exception to
 * reportException; that filters by type, thread and reentrancy before show() calls the installed
 * handler. If there is no handler or it fails, showFallback goes through Dialogs, and a failure
 * there is only logged.
 */
#include "platform/ui/ExceptionEdge.h"

#include "platform/ui/Dialogs.h"

#include <QThread>
#include <QVariant>

#include <stdexcept>

namespace karvo::ui {

namespace {

constexpr char kHandlerProperty[] = "_karvo_exception_handler";

// Needs no lock because reportException checks the thread before it reads or sets the flag.
bool g_reporting = false; // UI thread only

// False as well when no application object exists, so exceptions are then logged without a dialog.
bool onUiThread()
{
    return qApp && QThread::currentThread() == qApp->thread();
}

// The plain box the platform shows when nobody else can.
void showFallback(const QString &text, const QString &details)
{
    try {
        Message msg;
        msg.title = QStringLiteral("Erro");
        msg.text = text;
        msg.icon = Icon::Error;
        msg.buttons = int(Button::Ok);
        msg.defaultButton = Button::Ok;
        msg.details = details;
        Dialogs::current().message(msg);
    } catch (const std::exception &e) {
        qCritical("Cannot show an error message: %s", e.what());
    } catch (...) {
        qCritical("Cannot show an error message");
    }
}

// Catches what the handler throws, so the caller gets to reset g_reporting. A SilentAbort from the
// handler ends the report quietly; another standard exception opens the fallback box with the
// original text and the handler's failure as details.
void show(QObject *receiver, const std::exception &e)
{
    ExceptionHandler *handler = installedExceptionHandler();
    if (!handler) {
        showFallback(exceptionText(e), {});
        return;
    }
    try {
        handler->handleException(receiver, e);
    } catch (const SilentAbort &) {
    } catch (const std::exception &failure) {
        qWarning("The exception handler failed: %s", failure.what());
        showFallback(exceptionText(e), exceptionText(failure));
    } catch (...) {
        qWarning("The exception handler failed");
        showFallback(exceptionText(e), {});
    }
}

} // namespace

void installExceptionHandler(ExceptionHandler *h)
{
    // The pointer is stored as an integer in a dynamic property. With no property set, the value
    // reads back as 0 and thus as a null handler.
    if (qApp)
        qApp->setProperty(kHandlerProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(h)));
}

ExceptionHandler *installedExceptionHandler()
{
    if (!qApp)
        return nullptr;
    return reinterpret_cast<ExceptionHandler *>(qApp->property(kHandlerProperty).value<quintptr>());
}

QString exceptionText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

void reportException(QObject *receiver, std::exception_ptr e)
{
    if (!e)
        return;
    // Rethrowing is how the type behind an exception_ptr is recovered. SilentAbort must be caught
    // before std::exception, its base class, or it would be shown.
    try {
        std::rethrow_exception(e);
    } catch (const SilentAbort &) {
        return;
    } catch (const std::exception &ex) {
        if (!onUiThread()) {
            qCritical("Exception outside the UI thread: %s", ex.what());
            return;
        }
        if (g_reporting) {
            qWarning("Exception while another one is shown: %s", ex.what());
            return;
        }
        // A modal dialog runs its own event loop, so handlers can throw again while show() is
        // active.
        g_reporting = true;
        show(receiver, ex);
        g_reporting = false;
    } catch (...) {
        const std::runtime_error unknown("Erro desconhecido.");
        if (!onUiThread() || g_reporting) {
            qWarning("Unknown exception not shown");
            return;
        }
        g_reporting = true;
        show(receiver, unknown);
        g_reporting = false;
    }
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    // Stays false when the handler throws, so Qt is told the event was not handled.
    bool result = false;
    guarded(receiver, [&] { result = QApplication::notify(receiver, event); });
    return result;
}

} // namespace karvo::ui
