/*
 * Turns the host's command line into a HostOptions and refuses a connection string that would
 * expose a password. The arguments go through a QCommandLineParser first, then the help request,
 * the password check and the number conversions follow in that order, and the first failure ends
 * the run with its reason in error. Nothing is printed and the process is not ended here; the
 * caller acts on the result. After a failure the options may be partly filled.
 */
#include "HostOptions.h"

#include <QCommandLineParser>

#include <libpq-fe.h>

namespace {

// True when the libpq connection string (key=value or URI form) sets a password.
bool carriesPassword(const QString &conninfo)
{
    char *parseError = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.toUtf8().constData(), &parseError);
    if (!options) {
        PQfreemem(parseError);
        // A string libpq cannot read is refused by the connection itself; a password-looking
        // word is still not let through.
        return conninfo.contains(QLatin1String("password"), Qt::CaseInsensitive);
    }
    bool found = false;
    // The array ends at an entry whose keyword is null. An empty value, as in "password=", carries
    // nothing secret and does not count.
    for (PQconninfoOption *o = options; o->keyword; ++o)
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val)
            found = true;
    // libpq allocated the array, so it must be released with its own function, and only after the
    // last read of o->val.
    PQconninfoFree(options);
    return found;
}

} // namespace

bool parseHostOptions(const QStringList &arguments, HostOptions &options, QString &error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs the DIF weighing station on a plant database: opens the database, leaves its connection parameters "
        "in its session, loads the weighing-station module (libpesagemdif.so) and runs it. Exit codes: 0 normal "
        "end, 2 the database cannot be reached or the session not set up, 3 the module cannot be loaded, 4 the "
        "module reported a failure (among them a plant schema to upgrade with karvo-db-upgrade), 5 the module "
        "could not end its background work, 64 bad options. Settings: /etc/xdg/karvo/pesagemdif.conf (the "
        "environment overrides it); the workstation's name is ClientName, else client_name of [workstation] in "
        "that file, else the computer's name."));
    parser.addHelpOption();
    const QCommandLineOption conninfo(QStringLiteral("conninfo"),
                                      QStringLiteral("libpq connection string without a password (default: "
                                                     "$KARVO_CONNINFO, else conninfo of [database] in the settings file)"),
                                      QStringLiteral("string"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("company code (default 1)"),
                                     QStringLiteral("code"), QStringLiteral("1"));
    const QCommandLineOption language(QStringLiteral("language"),
                                      QStringLiteral("1 Portuguese, 2 Spanish, 3 English (default 1)"),
                                      QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption modeless(QStringLiteral("modeless"), QStringLiteral("open the station modeless"));
    const QCommandLineOption library(QStringLiteral("library"), QStringLiteral("path of libpesagemdif.so"),
                                     QStringLiteral("path"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("print the version and the module found, then exit"));
    parser.addOptions({conninfo, company, language, modeless, library, version});
    // Unlike process(), parse() neither exits nor shows messages on bad input, so the error can go
    // back to the caller.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    // Help is answered before the values are checked, so "--help --company x" still succeeds; the
    // other options then keep their defaults.
    if (parser.isSet(QStringLiteral("help"))) {
        options.help = parser.helpText();
        return true;
    }
    if (parser.isSet(conninfo) && carriesPassword(parser.value(conninfo))) {
        // A command line shows in every process listing.
        error = QStringLiteral("--conninfo must not carry a password (it would show in every process listing): "
                               "keep it in ~/.pgpass, in the file named by PGPASSFILE, or in the PGPASSWORD "
                               "environment variable");
        return false;
    }
    options.conninfoGiven = parser.isSet(conninfo);
    // An unset variable gives an empty string, while conninfoGiven stays false.
    options.conninfo = parser.isSet(conninfo) ? parser.value(conninfo) : qEnvironmentVariable("KARVO_CONNINFO");
    bool ok = false;
    // The default "1" takes the same conversion; "2x" or an empty value clears ok.
    options.company = parser.value(company).toInt(&ok);
    if (!ok) {
        error = QStringLiteral("--company takes a number");
        return false;
    }
    options.language = parser.value(language).toInt(&ok);
    if (!ok) {
        error = QStringLiteral("--language takes a number");
        return false;
    }
    options.modal = !parser.isSet(modeless);
    options.library = parser.value(library);
    options.version = parser.isSet(version);
    return true;
}
