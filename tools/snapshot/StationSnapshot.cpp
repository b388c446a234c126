// station-snapshot: opens the DIF station on a database as a workstation, reads a code, shows
// a reading of the scale and saves a picture of the screen. For documentation and for
// checking a workstation's set-up without the floor.
//   station-snapshot --conninfo STR --workstation DEMO-DIF --code 1150XXXXXXXXA --reading TEXT --out FILE.png
// With --tour DIR it goes through the screen's states instead (the scale simulator driven
// through --scale-control, real boxes, answered by the tour) and saves a picture of each in
// DIR, named --prefix-NN-state.png; it prints the measured text heights as a table.
//   station-snapshot --conninfo STR --tour DIR --size 1366x768 --scale-control PORT
//                    [--code 1139XXXXXXXXA --next-code 1140XXXXXXXXA --refuse 1001XXXXXXXXA]
//                    [--admin-conninfo STR]
// With --admin-conninfo (a login that may change the rights of the application role) the tour
// also shows a half whose reading of the screen fails after its commit.

#include "StationTour.h"

#include "station/U_PesagemDIF.h"
#include "platform/ui/EventWait.h"
#include "platform/io/NamedWorkstation.h"

#include "module/ApplicationRole.h"
#include "module/DataModuleLibrary.h"
#include "platform/ui/ExceptionEdge.h"
#include "platform/db/Database.h"
#include "platform/io/Clock.h"
#include "platform/lang/LanguageDispatcher.h"
#include "platform/lang/PlatformTranslations.h"
#include "platform/ui/ScriptedDialogs.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>

#include <libpq-fe.h>

#include <cstdio>
#include <stdexcept>

namespace {

// Runs one statement on a connection of its own.
void runAsAdmin(const QString &conninfo, const QString &sql)
{
    PGconn *c = PQconnectdb(conninfo.toUtf8().constData());
    const bool connected = PQstatus(c) == CONNECTION_OK;
    PGresult *r = connected ? PQexec(c, sql.toUtf8().constData()) : nullptr;
    const bool done = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string error = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    if (!done)
        throw std::runtime_error("admin statement failed: " + error);
}

using Workstation = karvo::io::NamedWorkstation;

QString unescape(QString text)
{
    text.replace(QLatin1String("\\x02"), QString(QChar(2)));
    text.replace(QLatin1String("\\x03"), QString(QChar(3)));
    return text;
}

// The tour: the session set up as the module sets up its own, real boxes.
int tour(const QCommandLineParser &parser)
{
    Workstation workstation(parser.value(QStringLiteral("workstation")));
    karvo::io::HostEnvironment::install(&workstation);
    karvo::db::Database db(QStringLiteral("Data_Base"));
    try {
        const auto preparaSessao = [](karvo::db::Database &d) { TDataModule_Library::PreparaSessao(d, 1); };
        karvo::db::Database::setSessionSetup(preparaSessao);
        db.afterConnect = preparaSessao;
        db.open(parser.value(QStringLiteral("conninfo")));
        // Portuguese, the boxes' buttons as the operators read them (Sim, Não).
        karvo::lang::LanguageDispatcher idioma;
        new karvo::lang::PlatformTranslations(&idioma);
        TF_PesagemDIF tela(&idioma, nullptr);
        tela.show();
        QApplication::processEvents();
        TourOptions o;
        o.folder = parser.value(QStringLiteral("tour"));
        o.prefix = parser.value(QStringLiteral("prefix"));
        o.scaleControl = quint16(parser.value(QStringLiteral("scale-control")).toUInt());
        o.code = parser.isSet(QStringLiteral("code")) ? parser.value(QStringLiteral("code")) : QStringLiteral("1139XXXXXXXXA");
        o.nextCode = parser.value(QStringLiteral("next-code"));
        o.refusedCode = parser.value(QStringLiteral("refuse"));
        if (parser.isSet(QStringLiteral("admin-conninfo"))) {
            const QString admin = parser.value(QStringLiteral("admin-conninfo"));
            // The occurrence places cannot be read for a while: the station's reading of the
            // occurrences again after a commit fails.
            o.breakReread = [admin](bool out) {
                runAsAdmin(admin, out ? QStringLiteral("REVOKE SELECT ON karvo_pec.local_ocorrencia FROM karvo_user")
                                      : QStringLiteral("GRANT SELECT ON karvo_pec.local_ocorrencia TO karvo_user"));
            };
        }
        QDir().mkpath(o.folder);
        const QList<TourPicture> pictures = runTour(tela, o);
        const int h = tela.height();
        std::printf("| picture | net weight | message line | carcass header | status line | grid row | box text | recorded mark |\n"
                    "|---|---|---|---|---|---|---|---|\n");
        const auto cell = [](int px, int goal) {
            return px ? QStringLiteral("%1 px%2").arg(px).arg(px >= goal ? QString() : QStringLiteral(" (below %1)").arg(goal))
                      : QStringLiteral("-");
        };
        for (const TourPicture &p : pictures)
            std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", qUtf8Printable(QFileInfo(p.file).fileName()),
                        qUtf8Printable(cell(p.net, (h + 7) / 8)), qUtf8Printable(cell(p.message, (h + 29) / 30)),
                        qUtf8Printable(cell(p.header, (h + 29) / 30)), qUtf8Printable(cell(p.status, (h + 29) / 30)),
                        qUtf8Printable(cell(p.grid, (h + 44) / 45)), qUtf8Printable(cell(p.box, (h + 29) / 30)),
                        qUtf8Printable(cell(p.mark, (h + 29) / 30)));
        std::printf("\nWindow %dx%d: goals net %d px (1/8), message, header, status, boxes and mark %d px (1/30), grid %d px (1/45).\n",
                    tela.width(), h, (h + 7) / 8, (h + 29) / 30, (h + 44) / 45);
        tela.close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "station-snapshot: %s\n", e.what());
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    karvo::ui::Application app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({{QStringLiteral("conninfo"), QStringLiteral("libpq connection string"), QStringLiteral("s")},
                       {QStringLiteral("workstation"), QStringLiteral("workstation name"), QStringLiteral("name"),
                        QStringLiteral("DEMO-DIF")},
                       {QStringLiteral("code"), QStringLiteral("badge or label code to read"), QStringLiteral("code")},
                       {QStringLiteral("reading"), QStringLiteral("scale reading to show (\\x02, \\x03 escapes)"),
                        QStringLiteral("text")},
                       {QStringLiteral("out"), QStringLiteral("PNG file"), QStringLiteral("file"),
                        QStringLiteral("station.png")},
                       {QStringLiteral("tour"), QStringLiteral("folder for a picture of each state"), QStringLiteral("dir")},
                       {QStringLiteral("size"), QStringLiteral("window size (WIDTHxHEIGHT; default maximised)"),
                        QStringLiteral("size")},
                       {QStringLiteral("prefix"), QStringLiteral("tour pictures' name prefix"), QStringLiteral("text"),
                        QStringLiteral("station")},
                       {QStringLiteral("scale-control"), QStringLiteral("scale simulator control port"), QStringLiteral("port")},
                       {QStringLiteral("next-code"), QStringLiteral("tour: a second waiting half"), QStringLiteral("code"),
                        QStringLiteral("1140XXXXXXXXA")},
                       {QStringLiteral("refuse"), QStringLiteral("tour: a classified half"), QStringLiteral("code"),
                        QStringLiteral("1001XXXXXXXXA")},
                       {QStringLiteral("admin-conninfo"),
                        QStringLiteral("tour: a login that may change the application role's rights (for a failure after a commit)"),
                        QStringLiteral("s")}});
    parser.process(app);
    if (parser.isSet(QStringLiteral("size")))
        qputenv("KARVO_STATION_WINDOW_SIZE", parser.value(QStringLiteral("size")).toUtf8());
    if (parser.isSet(QStringLiteral("tour")))
        return tour(parser);

    Workstation workstation(parser.value(QStringLiteral("workstation")));
    karvo::io::HostEnvironment::install(&workstation);
    karvo::ui::ScriptedDialogs dialogs; // messages are printed, not shown
    karvo::db::Database db(QStringLiteral("Data_Base"));
    try {
        // The session as the host leaves it: the application role enabled with the deployment's secret.
        ApplicationRole::enableOnConnect(db);
        db.open(parser.value(QStringLiteral("conninfo")));
        TF_PesagemDIF tela(nullptr, nullptr);
        tela.show();
        QApplication::processEvents();
        // The scale is switched on as the operator does (its device may be absent: readings
        // are then given below).
        tela.btnIniciarPesagemClick();
        if (parser.isSet(QStringLiteral("code"))) {
            tela.edtEtiqueta->setText(parser.value(QStringLiteral("code")));
            tela.edtEtiquetaExit();
            karvo::ui::processEventsUntil([&] { return !tela.aceitacaoEmCurso(); }, 30000);
        }
        if (parser.isSet(QStringLiteral("reading"))) {
            tela.avaliador->Nova_pesagem = false; // show the weight, do not record it
            for (int i = 0; i < 5; ++i)
                tela.avaliador->LeituraGenerica(unescape(parser.value(QStringLiteral("reading"))));
        }
        QApplication::processEvents();
        for (const QString &text : dialogs.texts())
            std::fprintf(stderr, "station-snapshot: message: %s\n", qUtf8Printable(text));
        const QString out = parser.value(QStringLiteral("out"));
        if (!tela.grab().save(out)) {
            std::fprintf(stderr, "station-snapshot: cannot write %s\n", qUtf8Printable(out));
            return 1;
        }
        db.rollback();
        std::printf("%s\n", qUtf8Printable(out));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "station-snapshot: %s\n", e.what());
        return 2;
    }
    return 0;
}
