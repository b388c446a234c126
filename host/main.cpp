// karvo-host: opens the plant database, leaves its connection parameters in its session,
// loads the weighing-station module and runs it.

#include "HostOptions.h"
#include "HostSession.h"

#include "platform/ui/ExceptionEdge.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <dlfcn.h>
#include <exception>

#include <libpq-fe.h>

namespace {

using DBSyncFn = void (*)(void *, void *, void *);
using ExFormFn = void (*)(void *, unsigned char);
using LibExitFn = void (*)();

int fail(int code, const QString &text)
{
    std::fprintf(stderr, "karvo-host: %s\n", qUtf8Printable(text));
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    // With TZ unset, glibc looks at /etc/localtime again on every local-time conversion (a
    // system call per date-time read from the database); naming it once avoids that.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // Without a display (a server, CI) the station runs offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Exceptions escaping an event handler reach the module's error dialog, not the event loop.
    karvo::ui::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("karvo-host"));
    QApplication::setApplicationDisplayName(QStringLiteral("Karvo"));

    HostOptions options;
    QString error;
    if (!parseHostOptions(QApplication::arguments(), options, error))
        return fail(64, error);
    if (options.library.isEmpty())
        options.library = QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("libpesagemdif.so"));
    if (options.version) {
        void *module = dlopen(QFile::encodeName(options.library).constData(), RTLD_NOW | RTLD_LOCAL);
        const QString reason = module ? QString() : QString::fromLocal8Bit(dlerror());
        auto moduleExit = module ? reinterpret_cast<LibExitFn>(dlsym(module, "LibExit")) : nullptr;
        const bool ok = moduleExit && dlsym(module, "DBSync") && dlsym(module, "Ex_F_PesagemDIF");
        if (moduleExit)
            moduleExit();
        if (module)
            dlclose(module);
        std::printf("karvo-host %s\nmodule %s: %s\n", KARVO_VERSION, qUtf8Printable(options.library),
                    ok ? "entry points found" : qUtf8Printable(module ? QStringLiteral("entry points missing") : reason));
        return ok ? 0 : 3;
    }

    PGconn *conn = PQconnectdb(options.conninfo.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString reason = QString::fromUtf8(PQerrorMessage(conn)).simplified();
        PQfinish(conn);
        return fail(2, QStringLiteral("cannot connect to the database: %1").arg(reason));
    }
    if (!prepareSession(conn, options, error)) {
        PQfinish(conn);
        return fail(2, QStringLiteral("cannot set the session up: %1").arg(error));
    }
    if (!writeSessionRows(conn, options, error)) {
        PQfinish(conn);
        return fail(2, QStringLiteral("cannot write the session parameters: %1").arg(error));
    }

    if (!QFileInfo::exists(options.library)) {
        PQfinish(conn);
        return fail(3, QStringLiteral("cannot load %1: no such file").arg(options.library));
    }
    void *library = dlopen(QFile::encodeName(options.library).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const QString reason = QString::fromLocal8Bit(dlerror());
        PQfinish(conn);
        return fail(3, QStringLiteral("cannot load %1: %2").arg(options.library, reason));
    }
    auto dbSync = reinterpret_cast<DBSyncFn>(dlsym(library, "DBSync"));
    auto exForm = reinterpret_cast<ExFormFn>(dlsym(library, "Ex_F_PesagemDIF"));
    auto libExit = reinterpret_cast<LibExitFn>(dlsym(library, "LibExit"));
    if (!dbSync || !exForm || !libExit) {
        dlclose(library);
        PQfinish(conn);
        return fail(3, QStringLiteral("%1 is not the weighing-station module (entry points missing)").arg(options.library));
    }

    int rc = 0;
    try {
        dbSync(nullptr, conn, nullptr);
        exForm(nullptr, options.modal ? 1 : 0);
        if (!options.modal && !QApplication::topLevelWidgets().isEmpty())
            rc = QApplication::exec();
    } catch (const std::exception &e) {
        rc = fail(4, QString::fromUtf8(e.what()));
    }
    libExit();
    dlclose(library);
    PQfinish(conn);
    return rc;
}
