#include "HostOptions.h"

#include <QCommandLineParser>

bool parseHostOptions(const QStringList &arguments, HostOptions &options, QString &error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs the DIF weighing station on a plant database."));
    parser.addHelpOption();
    const QCommandLineOption conninfo(QStringLiteral("conninfo"),
                                      QStringLiteral("libpq connection string (default: $KARVO_CONNINFO)"),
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
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        error = parser.helpText();
        return false;
    }
    options.conninfo = parser.isSet(conninfo) ? parser.value(conninfo) : qEnvironmentVariable("KARVO_CONNINFO");
    bool ok = false;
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
