#pragma once

// Drives the weighing-station module as the plant's host does: load it, hand it the open
// database session, open the station, release it and unload it.

#include <QString>

#include <libpq-fe.h>

// karvo-host's exit codes (README, docs/technician.md).
enum HostExit : int {
    ExitOk = 0,
    ExitDatabase = 2,      // the database cannot be reached or the session not set up
    ExitLoad = 3,          // the module cannot be loaded
    ExitModuleFailed = 4,  // an entry point reported a failure (the operator saw it)
    ExitModulePinned = 5,  // the module could not end its background work; it stays loaded
    ExitUsage = 64,        // bad options
};

// Runs the module of libraryPath on conn (which stays the caller's). Modeless mode runs the
// application's event loop while the station is open. Answers one of the codes above; error
// holds what failed.
int runModule(const QString &libraryPath, PGconn *conn, bool modal, QString &error);

// Loads the module of libraryPath, looks up its three entry points and unloads it again
// (`karvo-host --version`); false with the reason when it cannot be loaded or lacks one.
bool moduleLoads(const QString &libraryPath, QString &reason);
