/*
 * Loads a shared library, looks up its three entry points and calls them in a fixed order: hand
 * over the connection, open the station, release. The calls return nothing, so their outcome is
 * read from module_status after each one and turned into an exit code. The library is unmapped
 * only after its release call, and stays mapped when the module reports itself pinned. A second
 * routine does the load and release alone, without a database.
 */
#include "HostModule.h"

#include "module/ModuleStatus.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace {

using DBSyncFn = void (*)(void *, void *, void *);
using ExFormFn = void (*)(void *, unsigned char);
using LibExitFn = void (*)();

} // namespace

int runModule(const QString &libraryPath, PGconn *conn, bool modal, QString &error)
{
    namespace status = karvo::module_status;
    if (!QFileInfo::exists(libraryPath)) {
        error = QStringLiteral("cannot load %1: no such file").arg(libraryPath);
        return ExitLoad;
    }
    // RTLD_NOW resolves undefined functions at load, so an unresolved one fails here with a
    // message instead of at a later call.
    void *library = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        error = QStringLiteral("cannot load %1: %2").arg(libraryPath, QString::fromLocal8Bit(dlerror()));
        return ExitLoad;
    }
    auto dbSync = reinterpret_cast<DBSyncFn>(dlsym(library, "DBSync"));
    auto exForm = reinterpret_cast<ExFormFn>(dlsym(library, "Ex_F_PesagemDIF"));
    auto libExit = reinterpret_cast<LibExitFn>(dlsym(library, "LibExit"));
    if (!dbSync || !exForm || !libExit) {
        dlclose(library);
        error = QStringLiteral("%1 is not the weighing-station module (entry points missing)").arg(libraryPath);
        return ExitLoad;
    }

    // The entry points let no exception out; each leaves its outcome on the application.
    int rc = ExitOk;
    dbSync(nullptr, conn, nullptr);
    if (const QString failure = status::failure(); !failure.isEmpty()) {
        error = QStringLiteral("the module could not take the database session: %1").arg(failure);
        rc = ExitModuleFailed;
    } else {
        exForm(nullptr, modal ? 1 : 0);
        if (const QString failure2 = status::failure(); !failure2.isEmpty()) {
            error = QStringLiteral("the station could not be opened: %1").arg(failure2);
            rc = ExitModuleFailed;
        } else if (!modal && !QApplication::topLevelWidgets().isEmpty()) {
            // Only a modeless station that left a widget behind needs the event loop; without a
            // window, there would be none to close and so end it.
            QApplication::exec();
        }
    }
    // Also runs after a failed DBSync or Ex_F_PesagemDIF, so the module gets its release call
    // before unloading.
    libExit();
    if (status::pinned()) {
        // Threads of the module still run: its code must stay mapped (the module pinned itself).
        error = QStringLiteral("the module could not end its background work and stays loaded: %1").arg(status::failure());
        return ExitModulePinned;
    }
    // The first failure wins: if rc is already ExitModuleFailed, its text is kept.
    if (const QString failure = status::failure(); !failure.isEmpty() && rc == ExitOk) {
        error = QStringLiteral("the module could not be released: %1").arg(failure);
        rc = ExitModuleFailed;
    }
    dlclose(library);
    return rc;
}

bool moduleLoads(const QString &libraryPath, QString &reason)
{
    void *library = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        reason = QString::fromLocal8Bit(dlerror());
        return false;
    }
    auto moduleExit = reinterpret_cast<LibExitFn>(dlsym(library, "LibExit"));
    const bool ok = moduleExit && dlsym(library, "DBSync") && dlsym(library, "Ex_F_PesagemDIF");
    if (!ok)
        reason = QStringLiteral("entry points missing");
    // Called even when another entry point is missing, because the library is unmapped next.
    if (moduleExit)
        moduleExit();
    dlclose(library);
    return ok;
}
