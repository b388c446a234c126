// station-snapshot: opens the DIF station on a database as a workstation, reads a code, shows
// a reading of the scale and saves a picture of the screen. For documentation and for
// checking a workstation's set-up without the floor.
//   station-snapshot --conninfo STR --workstation DEMO-DIF --code 1150XXXXXXXXA --reading TEXT --out FILE.png

#include "station/U_PesagemDIF.h"
#include "platform/io/NamedWorkstation.h"

#include "module/ApplicationRole.h"
#include "platform/db/Database.h"
#include "platform/io/Clock.h"
#include "platform/ui/ScriptedDialogs.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QPixmap>

#include <cstdio>

namespace {

using Workstation = karvo::io::NamedWorkstation;

QString unescape(QString text)
{
    text.replace(QLatin1String("\\x02"), QString(QChar(2)));
    text.replace(QLatin1String("\\x03"), QString(QChar(3)));
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
                        QStringLiteral("station.png")}});
    parser.process(app);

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
