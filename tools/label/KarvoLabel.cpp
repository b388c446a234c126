// karvo-label: runs one production label request against a plant database, as a production
// screen would hand it to the label generator, and prints the label to the workstation's
// label printer. The request's fields come from a JSON file and --field options; the layout
// is the request's idLayoutImpressao (a layout of the database) and the destination the
// workstation's porta_impressora_1 unless the request names one. Progress and what the
// operator would be shown go to the terminal.
//
// Exit codes: 0 every label asked for was printed (or passed its checks when imprimeTesteira
// is false), 1 one was refused or could not be printed (the message says why; the last line
// says how many were printed), 2 the database or the workstation is not usable, 3 the run did
// not end within --timeout (it is broken off), 64 wrong usage.

#include "RequestFields.h"

#include "common/RotinasBanco.h"
#include "labels/MensagemEtiqueta.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "module/DataModuleLibrary.h"
#include "module/ModuleSettings.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/io/NamedWorkstation.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

// These numbers become the process's exit status, so callers depend on them and they must not
// shift. NotConfirmed means that the full count was sent but the run ended without the printer's
// confirmation; Usage also covers an unreadable request file and a refused field.
enum ExitCode { Printed = 0, NotPrinted = 1, Unusable = 2, TimedOut = 3, NotConfirmed = 4, Usage = 64 };

void say(const QString &text)
{
    std::printf("%s\n", qUtf8Printable(text));
    // Stdout is block-buffered when it goes to a pipe or a file; without the flush the progress
    // lines would arrive late and out of order with stderr.
    std::fflush(stdout);
}

int usage(const QString &error)
{
    std::fprintf(stderr, "karvo-label: %s\n", qUtf8Printable(error));
    return Usage;
}

// The destination and spooler switch of the workstation's configuration row.
struct PrinterOfWorkstation
{
    bool found = false;
    QString destination;
    bool spooler = false;
};

// Finds the workstation without regard to case and reads the first row the query gives. Without a
// row, found stays false, which main reports differently from a row whose destination is empty.
PrinterOfWorkstation printerOf(karvo::db::Database &db, int company, const QString &workstation)
{
    karvo::db::Query q(&db, QStringLiteral("SELECT porta_impressora_1, usa_spool_impressao_etiqueta FROM karvo_pcp.parametro_balanca "
                                           "WHERE codigo_empresa = :empresa AND upper(estacao) = upper(:estacao)"));
    q.paramByName(QStringLiteral("empresa")).setAsInteger(company);
    q.paramByName(QStringLiteral("estacao")).setAsString(workstation);
    q.open();
    PrinterOfWorkstation p;
    if (q.isEmpty())
        return p;
    p.found = true;
    p.destination = q.fieldByName(QStringLiteral("porta_impressora_1")).asString().trimmed();
    p.spooler = q.fieldByName(QStringLiteral("usa_spool_impressao_etiqueta")).asInteger() == 1;
    return p;
}

} // namespace

// Works in stages: options, then the request, then database and printer, then the label run, so
// that usage errors come back before a connection is opened. On the way it sets process-wide hooks
// (host environment, session setup, message handler), and a return after that point has to take
// down those already set.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("karvo-label"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KARVO_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs one production label request (checks, records, printing) against a plant database, as a production "
        "screen hands it to the label generator. Exit code 0 printed, 1 refused or not printed, 2 no database or no "
        "printer, 3 the run did not end in time, 64 a bad option. Settings: /etc/xdg/karvo/pesagemdif.conf (the "
        "environment overrides it)."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption conninfo(QStringLiteral("conninfo"),
                                      QStringLiteral("libpq connection string (default: $KARVO_CONNINFO, else conninfo of "
                                                     "[database] in the settings file)"),
                                      QStringLiteral("string"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("company code (default 1)"), QStringLiteral("code"),
                                     QStringLiteral("1"));
    const QCommandLineOption workstation(QStringLiteral("workstation"),
                                         QStringLiteral("workstation whose printer is used (default: as the station computes it)"),
                                         QStringLiteral("name"));
    const QCommandLineOption request(QStringLiteral("request"), QStringLiteral("JSON object of request fields"), QStringLiteral("file"));
    const QCommandLineOption field(QStringLiteral("field"), QStringLiteral("one request field, after the JSON file (repeatable)"),
                                   QStringLiteral("name=value"));
    const QCommandLineOption listFields(QStringLiteral("list-fields"), QStringLiteral("lists the request fields and ends"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("seconds the run may take (default 120)"),
                                     QStringLiteral("s"), QStringLiteral("120"));
    parser.addOptions({conninfo, company, workstation, request, field, listFields, timeout});
    // parse() is used rather than process(), which would itself end the program with status 1 on a
    // bad option. Help and version therefore have to be answered by hand below. A stray positional
    // argument leaves errorText() empty, hence the fallback text.
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty())
        return usage(parser.errorText().isEmpty() ? QStringLiteral("no positional arguments") : parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qUtf8Printable(parser.helpText()));
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("karvo-label %s\n", KARVO_VERSION);
        return 0;
    }
    if (parser.isSet(listFields)) {
        say(RequestFieldNames().join(QLatin1Char('\n')));
        return 0;
    }
    bool ok = false;
    const int companyCode = parser.value(company).toInt(&ok);
    if (!ok)
        return usage(QStringLiteral("--company takes a number"));
    const int timeoutSeconds = parser.value(timeout).toInt(&ok);
    // Zero is refused along with negative values: a deadline of 0 ms has expired as soon as it is
    // made, so a run still going after the first wait would be cancelled.
    if (!ok || timeoutSeconds <= 0)
        return usage(QStringLiteral("--timeout takes a number of seconds"));

    TEtiqueta etq;
    if (parser.isSet(request)) {
        QFile file(parser.value(request));
        if (!file.open(QIODevice::ReadOnly))
            return usage(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (!doc.isObject())
            return usage(QStringLiteral("%1 is not a JSON object (%2)").arg(file.fileName(), error.errorString()));
        if (const QStringList errors = SetRequestFields(etq, doc.object()); !errors.isEmpty())
            return usage(errors.join(QStringLiteral("; ")));
    }
    // Options are applied after the file and in the order given, so a later value replaces an
    // earlier one: with qtdEtiquetas 3 in the file, --field qtdEtiquetas=2 leaves 2.
    for (const QString &assignment : parser.values(field)) {
        // The split is at the first equals sign, so codigoSif=a=b sets codigoSif to a=b. Index 0
        // (an empty name) is refused like a missing sign, which gives -1.
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return usage(QStringLiteral("--field takes name=value, not \"%1\"").arg(assignment));
        if (const QString error = SetRequestField(etq, assignment.left(eq), assignment.mid(eq + 1)); !error.isEmpty())
            return usage(error);
    }
    if (etq.imprimeTesteira && !(etq.idLayoutImpressao >= 1))
        return usage(QStringLiteral("the request prints (imprimeTesteira) but names no layout: give idLayoutImpressao"));

    // Declared at function level because install() is given a pointer to it: the object has to
    // outlive its use, until install(nullptr) takes it out.
    std::optional<karvo::io::NamedWorkstation> named;
    if (parser.isSet(workstation)) {
        named.emplace(parser.value(workstation).trimmed().toUpper());
        karvo::io::HostEnvironment::install(&*named);
    }
    // Every connection, this one and the label run's own, is set up as the module sets up its
    // connections (application role, national settings, company), with the deployment's bounds.
    karvo::db::ConnectionLimits::setDefaults(ModuleSettings::connectionLimits());
    // The company is captured by value, so copies of this function stay valid wherever they are
    // kept. It is registered for other connections and, through afterConnect, for this one, in
    // both cases before open().
    const auto setUp = [companyCode](karvo::db::Database &db) { TDataModule_Library::PreparaSessao(db, companyCode); };
    karvo::db::Database::setSessionSetup(setUp);
    int code = Unusable;
    {
        karvo::db::Database db(QStringLiteral("Data_Base"));
        db.afterConnect = setUp;
        try {
            db.open(parser.isSet(conninfo) ? parser.value(conninfo) : ModuleSettings::conninfo());
            const QString station = NomeEstacao();
            const PrinterOfWorkstation printer = printerOf(db, companyCode, station);
            if (etq.nomeTerminal.isEmpty())
                etq.nomeTerminal = station;
            // A destination named by the request wins, and a missing configuration row is then no
            // error.
            if (etq.portaImpressora.trimmed().isEmpty()) {
                if (!printer.found)
                    throw std::runtime_error(qPrintable(QStringLiteral("no row for company %1 and workstation \"%2\" in "
                                                                       "karvo_pcp.parametro_balanca: pass --workstation or portaImpressora")
                                                            .arg(companyCode)
                                                            .arg(station)));
                if (printer.destination.isEmpty())
                    throw std::runtime_error(qPrintable(QStringLiteral("workstation \"%1\" has no label printer: set porta_impressora_1").arg(station)));
                etq.portaImpressora = printer.destination;
                // The row can switch the spooler on but not off, and it counts only together with
                // the row's destination: a request that names its own printer keeps its own
                // usaSpoolImpressora.
                etq.usaSpoolImpressora = etq.usaSpoolImpressora || printer.spooler;
            }
            say(QStringLiteral("workstation %1, printer %2, layout %3").arg(station, etq.portaImpressora).arg(etq.idLayoutImpressao));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "karvo-label: %s\n", e.what());
            // This return bypasses the clean-up at the end of main, so the hooks are taken down
            // here; otherwise named would be destroyed while still installed.
            karvo::db::Database::setSessionSetup({});
            karvo::io::HostEnvironment::install(nullptr);
            return Unusable;
        }

        // Set before CriarEtq so that messages from the start of the run are shown. Carriage
        // returns become line feeds because a lone one would send the cursor back and let the next
        // text overwrite the line.
        DefineExibeMensagemEtiqueta([](const QString &texto, int fonte, bool) {
            QString shown = texto.trimmed();
            shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            say(QStringLiteral("message (size %1):\n%2").arg(fonte).arg(shown));
        });
        const auto run = TGeraEtiquetaTesteira::CriarEtq(etq, false);
        // A count of 0 or less is treated as one label, both in the progress lines and in the test
        // for success.
        const int total = qMax(1, etq.qtdEtiquetas);
        int shown = 0;
        bool timedOut = false;
        // The widening to 64 bits has to come before the multiplication: 3000000 seconds are
        // 3000000000 ms, more than a 32-bit int holds.
        const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
        // The wait doubles as the polling interval. Progress is printed when the counter differs
        // from the last look, so quick labels can be passed over: going from 1 to 3 between two
        // looks prints just label 3.
        while (!TGeraEtiquetaTesteira::AguardaTermino(100)) {
            if (const int now = run->iteracaoEtiquetas; now != shown)
                say(QStringLiteral("label %1 of %2").arg(shown = now).arg(total));
            if (deadline.hasExpired()) {
                timedOut = true;
                TGeraEtiquetaTesteira::CancelaTodas(QStringLiteral("Etiqueta NÃO impressa: o tempo dado ao karvo-label (--timeout %1 s) "
                                                                   "acabou antes do fim da etiqueta.")
                                                        .arg(timeoutSeconds));
                break;
            }
        }
        // The counter may have moved between the last look and the end of the run, so the final
        // label is reported here.
        if (const int now = run->iteracaoEtiquetas; now != shown)
            say(QStringLiteral("label %1 of %2").arg(now).arg(total));
        // Only a run that printed every label it was asked for printed.
        const int done = run->etiquetasImpressas;
        const QString count = QStringLiteral("%1 of %2 label%3").arg(done).arg(total).arg(total == 1 ? QString() : QStringLiteral("s"));
        // The order of these tests decides the result. A broken-off run gives TimedOut even if its
        // count had reached the total. The printer's confirmation matters only when the count is
        // complete and printing was asked for. With 2 of 3 labels done, an ended run falls to the
        // last branch and gives NotPrinted.
        if (timedOut) {
            say(QStringLiteral("the run did not end within %1 s and was broken off: %2 printed").arg(timeoutSeconds).arg(count));
            code = TimedOut;
        } else if (!run->processoTerminado) {
            say(QStringLiteral("the run did not end: %1 printed").arg(count));
            code = TimedOut;
        } else if (done == total && etq.imprimeTesteira && run->end().outcome == LabelOutcome::NotConfirmed) {
            say(QStringLiteral("sent, not confirmed by the printer: ") + run->end().text);
            code = NotConfirmed;
        } else if (done == total) {
            say(etq.imprimeTesteira ? QStringLiteral("printed: ") + count
                                    : QStringLiteral("passed its checks: %1 (not printed: imprimeTesteira is false)").arg(count));
            code = Printed;
        } else {
            say(QStringLiteral("not printed: %1 printed").arg(count));
            code = NotPrinted;
        }
        DefineExibeMensagemEtiqueta({});
    }
    karvo::db::Database::setSessionSetup({});
    karvo::io::HostEnvironment::install(nullptr);
    return code;
}
