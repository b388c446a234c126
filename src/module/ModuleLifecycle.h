#pragma once

#include <QDateTime>

class QWidget;

// What the entry points do, callable from tests that link the module's code directly.
namespace ModuleLifecycle {
// The load sequence; runs once when the library is loaded (or on the first entry point
// when the host had no application object yet).
void ensureLoaded();
// Works on the host's open session (a PGconn*): its parameters and its language.
void sincroniza(void *hostConnection);
// Opens the station; in modal mode only when the server's clock agrees with ours, and
// returns when the station closes.
void abrePesagemDIF(bool modal);
// More than three hours apart either way (exactly three passes).
bool relogioDivergente(const QDateTime &servidor, const QDateTime &local);
// Shows a top-level form application-modally and returns when it is closed.
void runModal(QWidget *form);
// Frees every global and every form the module still has.
void releaseAll();
} // namespace ModuleLifecycle
