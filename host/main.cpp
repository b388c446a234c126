// karvo-host: opens the plant database, leaves its connection parameters in its session,
// loads the weighing-station module and runs it.

#include "HostModule.h"
#include "HostOptions.h"
#include "HostSession.h"
#include "StartFailure.h"

#include "module/ModuleSettings.h"
#include "platform/io/DeploymentSettings.h"
#include "platform/io/SoundFolder.h"
#include "platform/db/ConnectionLimits.h"
#include "platform/db/DatabaseError.h"
#include "platform/ui/ExceptionEdge.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

#include <libpq-fe.h>

namespace {

int g_language = 1;

void printFailure(const QString &text)
{
    std::fprintf(stderr, "karvo-host: %s\n", qUtf8Printable(text));
}

// A failure before the module could show anything: standard error, and on a display a dialog.
int fail(int code, const QString &text)
{
    printFailure(text);
    if (onOperatorsDisplay())
        showStartFailure(code, text, g_language);
    return code;
}

// What to add when libpq was given nothing to go by (a station started from the desktop menu
// with no connection configured).
QString connectionHint(const HostOptions &options)
{
    if (!options.conninfo.trimmed().isEmpty() || !qEnvironmentVariableIsEmpty("PGHOST") ||
        !qEnvironmentVariableIsEmpty("PGSERVICE") || !qEnvironmentVariableIsEmpty("PGDATABASE"))
        return QString();
    return QStringLiteral(" (no connection string is configured: set conninfo in [database] of %1, or "
                          "KARVO_CONNINFO, or pass --conninfo)")
        .arg(karvo::io::settings::filePath());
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
        return fail(ExitUsage, error);
    g_language = options.language;
    if (!options.help.isEmpty()) {
        std::printf("%s", qUtf8Printable(options.help));
        return ExitOk;
    }
    if (!options.conninfoGiven && options.conninfo.isEmpty())
        options.conninfo = ModuleSettings::conninfo();
    if (options.library.isEmpty())
        options.library = QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("libpesagemdif.so"));
    if (options.version) {
        QString reason;
        const bool ok = moduleLoads(options.library, reason);
        std::printf("karvo-host %s\nmodule %s: %s\nsounds %s\n", KARVO_VERSION, qUtf8Printable(options.library),
                    ok ? "entry points found" : qUtf8Printable(reason), qUtf8Printable(karvo::io::sounds::folder()));
        return ok ? ExitOk : ExitLoad;
    }

    // The same bounds as the module's own connections: a connect time-out and keepalives, so a
    // database behind a dead network fails within seconds instead of holding the host.
    PGconn *conn = nullptr;
    try {
        conn = karvo::db::connectWithin(options.conninfo, ModuleSettings::connectionLimits());
    } catch (const karvo::db::DatabaseError &e) {
        return fail(ExitDatabase, QStringLiteral("cannot connect to the database: %1%2").arg(e.message(), connectionHint(options)));
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString reason = QString::fromUtf8(PQerrorMessage(conn)).simplified();
        PQfinish(conn);
        return fail(ExitDatabase, QStringLiteral("cannot connect to the database: %1%2").arg(reason, connectionHint(options)));
    }
    if (refuseFirstSchema(conn, error)) {
        PQfinish(conn);
        return fail(ExitModuleFailed, error);
    }
    if (!prepareSession(conn, options, error)) {
        PQfinish(conn);
        if (ModuleSettings::rolePassword().isEmpty())
            error += QStringLiteral(" (%1)").arg(ModuleSettings::secretHint());
        return fail(ExitDatabase, QStringLiteral("cannot set the session up: %1").arg(error));
    }
    // An old session table cannot take the rows below: the schema is checked first.
    if (!checkSchemaVersion(conn, error)) {
        PQfinish(conn);
        return fail(ExitModuleFailed, error);
    }
    if (!writeSessionRows(conn, options, error)) {
        PQfinish(conn);
        return fail(ExitDatabase, QStringLiteral("cannot write the session parameters: %1").arg(error));
    }

    const int rc = runModule(options.library, conn, options.modal, error);
    if (rc == ExitLoad)
        fail(rc, error); // the module said nothing: it never ran
    else if (rc != ExitOk)
        printFailure(error); // the operator saw the module's own error dialog
    PQfinish(conn);
    return rc;
}
