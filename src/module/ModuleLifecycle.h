#pragma once

#include <QDateTime>

#include <exception>

class QWidget;

// What the entry points do, callable from tests that link the module's code directly.
namespace ModuleLifecycle {
// The load sequence; runs once when the library is loaded (or on the first entry point
// when the host had no application object yet).
void ensureLoaded();
// Works on the host's open session (a PGconn*): its parameters and its language. A failure
// leaves the module unsynchronised: the station then refuses to open, naming the cause.
void sincroniza(void *hostConnection);
// Opens the station; in modal mode only when the server's clock agrees with ours, and
// returns when the station closes.
void abrePesagemDIF(bool modal);
// More than three hours apart either way (exactly three passes).
bool relogioDivergente(const QDateTime &servidor, const QDateTime &local);
// Shows a top-level form application-modally and returns when it is closed.
void runModal(QWidget *form);
// Ends the module's background work (reports to the traceability service, label runs): new
// work is refused, running work cancelled and its threads joined, within a bound. Then frees
// every global and every form the module still has. When a thread does not end in time,
// nothing is freed, the library pins itself in memory and this raises saying so.
void releaseAll();
// The edge of an entry point: what escaped it becomes the failure the host reads
// (ModuleStatus.h), and is shown through the error dialog where there is a screen.
void reportaFalha(const char *entrada, std::exception_ptr e) noexcept;
} // namespace ModuleLifecycle
