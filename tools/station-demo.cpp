// station-demo: weighs a few halves of the demo day on the DIF station without anyone at the
// screen. The station runs as a workstation on a database with the scale, service and label
// printer simulators already running; the scale is driven through its control port. Saves
// pictures of the screen (at rest, after a weighing, after a refused badge) and prints what
// was registered, what the service received and which labels were printed.
//   station-demo --conninfo STR [--workstation DEMO-DIF] [--out DIR] [--labels DIR]
//                [--scale-control 9102] [--service-control 8090]
//                [--weigh 1139XXXXXXXXA=245.5,...] [--refuse 1001XXXXXXXXA]
// Exit code 0 when every half registered and printed its label and the service took every
// report; 1 otherwise; 2 when the station, the database or the scale could not be reached.

#include "station/ServicosPadrao.h"
#include "platform/io/NamedWorkstation.h"
#include "station/U_PesagemDIF.h"

#include "labels/U_GeraEtiquetaProducao.h"
#include "module/ApplicationRole.h"
#include "module/DataModuleLibrary.h"
#include "platform/db/Database.h"
#include "platform/io/Clock.h"
#include "platform/ui/EventWait.h"
#include "platform/ui/ExceptionEdge.h"
#include "platform/ui/ScriptedDialogs.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include <libpq-fe.h>

namespace {

using Workstation = karvo::io::NamedWorkstation;

// Flushed at each line, so that progress shows at once even when the output goes to a pipe or a
// file, which stdio buffers in blocks.
void say(const QString &text)
{
    std::printf("station-demo: %s\n", qUtf8Printable(text));
    std::fflush(stdout);
}

// Lets the screen work until done() or the time is up.
bool until(const std::function<bool()> &done, int ms)
{
    return karvo::ui::processEventsUntil(done, ms);
}

// One line to a simulator's control port (scale, printer); its answer line.
QString control(quint16 port, const QString &command)
{
    // A new connection for each command. The waitFor calls block this thread, so the station's
    // screen handles no events until the answer is in or the wait runs out.
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    // The failure goes back as text, in place of an answer line. A caller that cares must check
    // how the text begins, as the weighing loop does with "ok".
    if (!s.waitForConnected(3000))
        return QStringLiteral("error: no control port %1 (%2)").arg(port).arg(s.errorString());
    s.write(command.toUtf8() + '\n');
    s.waitForBytesWritten(3000);
    QByteArray answer;
    // The answer may arrive in pieces, so reading goes on until a newline. Five seconds without
    // data, or a closed connection, end the loop too, and whatever came so far is returned,
    // perhaps an empty text.
    while (!answer.contains('\n') && s.waitForReadyRead(5000))
        answer += s.readAll();
    return QString::fromUtf8(answer).trimmed();
}

// The service simulator's request log, read without holding the screen.
QJsonArray serviceRequests(quint16 port, QString &error)
{
    QNetworkAccessManager net;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/requests").arg(port)));
    request.setTransferTimeout(5000);
    QNetworkReply *reply = net.get(request);
    // The wait is longer than the 5 s transfer timeout, so a silent service normally ends with the
    // reply's own error; "no answer" is left for a reply still unfinished after 10 s.
    until([reply] { return reply->isFinished(); }, 10000);
    // A body that is not a JSON array also ends as an empty array, with no error set; main counts
    // an empty log as a failure.
    QJsonArray out;
    if (!reply->isFinished())
        error = QStringLiteral("no answer");
    else if (reply->error() != QNetworkReply::NoError)
        error = reply->errorString();
    else
        out = QJsonDocument::fromJson(reply->readAll()).array();
    reply->deleteLater();
    return out;
}

// A statement on a connection of its own; its rows as text.
QList<QStringList> rows(const QString &conninfo, const char *sql, const QList<QByteArray> &params, QString &error)
{
    // error is written on failure and left untouched on success, so it tells the two apart when
    // the caller passes it in empty. An empty result alone may just mean that no row matched.
    QList<QStringList> out;
    PGconn *conn = PQconnectdb(conninfo.toUtf8().constData());
    // The role is enabled only on a connection that opened. When error is still empty after either
    // failure, libpq's own message fills it. PQfinish is due even for a connection that failed, as
    // it frees the object.
    if (PQstatus(conn) != CONNECTION_OK || !ApplicationRole::enable(conn, error)) {
        if (error.isEmpty())
            error = QString::fromUtf8(PQerrorMessage(conn)).simplified();
        PQfinish(conn);
        return out;
    }
    // These are bare pointers into the byte arrays of params, which must stay alive and unchanged
    // until PQexecParams returns.
    QList<const char *> values;
    for (const QByteArray &p : params)
        values << p.constData();
    // No parameter types are given, so the server infers them from the statement; a statement that
    // needs a certain type casts it, as in $1::numeric. The last 0 asks for results as text.
    PGresult *res = PQexecParams(conn, sql, int(values.size()), nullptr, values.constData(), nullptr, nullptr, 0);
    if (PQresultStatus(res) == PGRES_TUPLES_OK) {
        for (int r = 0; r < PQntuples(res); ++r) {
            QStringList row;
            // A NULL column comes out as an empty text, not to be told from a real empty one.
            for (int c = 0; c < PQnfields(res); ++c)
                row << QString::fromUtf8(PQgetvalue(res, r, c));
            out << row;
        }
    } else {
        error = QString::fromUtf8(PQresultErrorMessage(res)).simplified();
    }
    PQclear(res);
    PQfinish(conn);
    return out;
}

// One item of --weigh. The load is what the simulator is told to put on the scale; it is not
// compared with the net weight the station registers.
struct Half
{
    QString code;
    double load = 0;
};

// A registration as the station signalled it. Record and band together identify a half, since both
// halves of a carcass share the record; the checks on the database and on the labels look for that
// pair.
struct Registration
{
    qint64 record = 0;
    QString band;
    double net = 0;
};

// All or nothing: "X=245.5,Y=238" gives two halves, while one bad item, such as "X", "X=" or
// "X=0", sets error and drops the whole list. An empty text gives an empty list without an error,
// which main turns into its own message.
QList<Half> halvesFrom(const QString &text, QString &error)
{
    QList<Half> out;
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(QLatin1Char('='));
        bool ok = parts.size() == 2;
        const double load = ok ? parts[1].toDouble(&ok) : 0;
        if (!ok || parts[0].isEmpty() || load <= 0) {
            error = QStringLiteral("--weigh: '%1' is not CODE=KG").arg(item);
            return {};
        }
        out << Half{parts[0], load};
    }
    return out;
}

// The record padded with zeros to 13 digits after an R: 1234 becomes R0000000001234. It is
// searched for as plain text in the printed label, so it must match the label's form digit for
// digit.
QString labelCode(qint64 record)
{
    return QStringLiteral("R%1").arg(record, 13, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which picks the platform plugin as it is built. A
    // platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Exceptions escaping an event handler are reported as in the host, not thrown through Qt.
    karvo::ui::Application app(argc, argv);
    // Affects what is formatted through QLocale. QString::number and the plain %1 used here keep
    // the decimal point, so the scale commands and the weight comparison below do not change with
    // it.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("conninfo"), QStringLiteral("libpq connection string"), QStringLiteral("s")},
        {QStringLiteral("workstation"), QStringLiteral("workstation name"), QStringLiteral("name"), QStringLiteral("DEMO-DIF")},
        {QStringLiteral("company"), QStringLiteral("company of the session"), QStringLiteral("n"), QStringLiteral("1")},
        {QStringLiteral("out"), QStringLiteral("folder for the pictures"), QStringLiteral("dir"), QStringLiteral("demo")},
        {QStringLiteral("labels"), QStringLiteral("the label printer simulator's folder"), QStringLiteral("dir"),
         QStringLiteral("labels")},
        {QStringLiteral("scale-control"), QStringLiteral("scale simulator control port"), QStringLiteral("port"),
         QStringLiteral("9102")},
        {QStringLiteral("service-control"), QStringLiteral("service simulator control port"), QStringLiteral("port"),
         QStringLiteral("8090")},
        {QStringLiteral("weigh"), QStringLiteral("halves to weigh: badge code = kg on the scale, comma separated"),
         QStringLiteral("list"), QStringLiteral("1139XXXXXXXXA=245.5,1139XXXXXXXXB=238,1140XXXXXXXXA=251.5,1141XXXXXXXXA=229")},
        {QStringLiteral("refuse"), QStringLiteral("a badge code the station must refuse"), QStringLiteral("code"),
         QStringLiteral("1001XXXXXXXXA")},
        {QStringLiteral("timeout"), QStringLiteral("seconds allowed for each step"), QStringLiteral("s"), QStringLiteral("20")},
    });
    // Ends the program by itself on --help or on an unknown option.
    parser.process(app);

    const QString conninfo = parser.value(QStringLiteral("conninfo"));
    const QString station = parser.value(QStringLiteral("workstation"));
    const quint16 scalePort = quint16(parser.value(QStringLiteral("scale-control")).toUInt());
    const quint16 servicePort = quint16(parser.value(QStringLiteral("service-control")).toUInt());
    // A value that is not a number becomes 0 and is turned down by the check below, together with
    // negative ones.
    const int timeoutMs = parser.value(QStringLiteral("timeout")).toInt() * 1000;
    const QDir out(parser.value(QStringLiteral("out")));
    const QDir labels(parser.value(QStringLiteral("labels")));
    QString error;
    const QList<Half> halves = halvesFrom(parser.value(QStringLiteral("weigh")), error);
    if (conninfo.isEmpty() || halves.isEmpty() || timeoutMs <= 0) {
        std::fprintf(stderr, "station-demo: %s\n",
                     qUtf8Printable(error.isEmpty() ? QStringLiteral("--conninfo and --weigh are needed") : error));
        return 2;
    }
    if (!QDir().mkpath(out.absolutePath())) {
        std::fprintf(stderr, "station-demo: cannot create %s\n", qUtf8Printable(out.absolutePath()));
        return 2;
    }
    // Taken before the station opens, so that labels left by earlier runs are not credited to this
    // one. A folder that does not exist gives an empty set.
    const QSet<QString> labelsBefore = [&labels] {
        const QStringList names = labels.entryList({QStringLiteral("job-*.prn")}, QDir::Files);
        return QSet<QString>(names.begin(), names.end());
    }();

    Workstation workstation(station);
    karvo::io::HostEnvironment::install(&workstation);
    karvo::ui::ScriptedDialogs dialogs; // messages are recorded and printed, never shown
    karvo::db::Database db(QStringLiteral("Data_Base"));
    QStringList pictures;
    QList<Registration> registered;
    bool ok = true;
    // Declared after the workstation, the dialogs and the database, so that an early return
    // destroys the form first, while those objects still exist.
    std::unique_ptr<TF_PesagemDIF> tela;
    qsizetype dialogsSeen = 0;
    // Messages the station showed since the last look, printed.
    auto newMessages = [&dialogs, &dialogsSeen] {
        // Each call moves the mark to the end of the list, so a message is printed and returned
        // once. Calling it before a step clears the older messages; what the next call returns
        // then belongs to that step.
        QStringList texts;
        const auto shown = dialogs.shown();
        for (qsizetype i = dialogsSeen; i < shown.size(); ++i)
            texts << shown[i].text;
        dialogsSeen = shown.size();
        for (const QString &t : texts)
            say(QStringLiteral("message: ") + t);
        return texts;
    };
    // Needs the form to exist. A picture that cannot be written is reported and left out of the
    // final list, but does not make the run fail.
    auto picture = [&](const QString &name) {
        const QString path = out.absoluteFilePath(name);
        if (tela->grab().save(path))
            pictures << path;
        else
            say(QStringLiteral("cannot write ") + path);
    };

    try {
        // Every connection set up as the module sets up its own (the station's, and those of its
        // label runs and traceability reports): the application role, date settings, the company.
        const double empresa = parser.value(QStringLiteral("company")).toInt();
        // The company is captured by value, because the function is handed to objects that outlive
        // this block.
        const auto preparaSessao = [empresa](karvo::db::Database &d) { TDataModule_Library::PreparaSessao(d, empresa); };
        karvo::db::Database::setSessionSetup(preparaSessao);
        // Both hooks are set before open(), so that this first connection is prepared like the
        // later ones.
        db.afterConnect = preparaSessao;
        db.open(conninfo);

        tela = std::make_unique<TF_PesagemDIF>(nullptr, nullptr);
        tela->show();
        QCoreApplication::processEvents();
        // Null when the form uses another implementation of its services; the wait for the reports
        // is then skipped.
        auto *servicos = dynamic_cast<TServicosPadrao *>(tela->servicos());

        // Filled by the signal while until() lets events run. The loop below recognises a new
        // registration by the list growing.
        QList<Registration> signalled;
        QObject::connect(tela.get(), &TF_PesagemDIF::pesagemRegistrada, tela.get(),
                         [&signalled](double id, const QString &banda, double peso) {
                             // The signal carries the record as a double, which holds whole
                             // numbers exactly up to 2^53.
                             signalled << Registration{qint64(id), banda, peso};
                         });
        // The weight just registered stays on the screen until the next reading: the picture
        // is taken as soon as the first registration has ended.
        bool weighedPicture = false;
        QObject::connect(tela.get(), &TF_PesagemDIF::registroConcluido, tela.get(), [&] {
            if (signalled.size() == 1 && !weighedPicture) {
                weighedPicture = true;
                picture(QStringLiteral("02-weighed.png"));
            }
        });
        // Stays true once a reading below the minimum has been shown, until the loop resets it.
        // Looking at the current state from time to time could miss a short one.
        bool emptySeen = false;
        QObject::connect(tela.get(), &TF_PesagemDIF::pesoExibido, tela.get(), [&emptySeen](const TExibicaoPeso &e) {
            emptySeen = emptySeen || e.estado == WeightState::BelowMinimum;
        });

        // Weighing on, as the operator does; the station connects to the scale.
        tela->btnIniciarPesagemClick();
        if (!tela->pesagemLigada())
            throw std::runtime_error("weighing did not start");
        // The socket is tested for null at each look, as it may not exist yet. A failure is raised
        // only after the picture below, so 01-rest.png is taken even when the scale is missing.
        const bool connected = until(
            [&] { return tela->ssClientBalanca && tela->ssClientBalanca->state() == QAbstractSocket::ConnectedState; }, timeoutMs);
        // The condition is never true, so this is a plain pause; unlike a sleep, it lets the
        // readings reach the screen.
        until([] { return false; }, 600); // a few readings of the empty scale
        newMessages();
        picture(QStringLiteral("01-rest.png"));
        if (!connected)
            throw std::runtime_error("the station did not connect to the scale (is the scale simulator running?)");

        for (qsizetype i = 0; i < halves.size(); ++i) {
            const Half &half = halves[i];
            if (i > 0) {
                // The weighed half leaves the scale; the next badge is read and the station
                // must see the empty scale before the next half hangs on it.
                control(scalePort, QStringLiteral("off"));
            }
            // The next badge is read once the screen has shown the last registration's end.
            until([&] { return !tela->registroEmCurso(); }, timeoutMs);
            // Reset after the scale was emptied and the last registration ended, so that a reading
            // from before does not count. The empty scale goes on being read, and the next reading
            // below the minimum sets it again.
            emptySeen = false;
            tela->edtEtiqueta->setText(half.code);
            // Setting the text does not move the focus, so the handler for leaving the field is
            // called directly.
            tela->edtEtiquetaExit();
            // The code is looked up off the screen's thread.
            until([&] { return !tela->aceitacaoEmCurso(); }, timeoutMs);
            const QStringList refused = newMessages();
            // Either sign is enough to count as a refusal: a message, or an evaluator left with
            // its reading paused. The run is then marked as failed, and weighing is switched on
            // again if it went off, so that the next half still gets its turn.
            if (!refused.isEmpty() || tela->avaliador->pausa_leitura) {
                say(QStringLiteral("%1 was not accepted").arg(half.code));
                ok = false;
                if (!tela->pesagemLigada())
                    tela->btnIniciarPesagemClick();
                continue;
            }
            // The first half is exempt: no earlier half hung on the scale. For the others, loading
            // before the station saw the scale empty could look like the previous half still
            // hanging.
            if (i > 0 && !until([&] { return emptySeen; }, timeoutMs)) {
                say(QStringLiteral("the station never saw the empty scale before %1").arg(half.code));
                ok = false;
                continue;
            }
            // Counted before the load goes on, so that a registration caused by it is sure to be
            // seen as growth.
            const qsizetype before = signalled.size();
            // Sent with one decimal and a point: 238 goes out as "load 238.0". An answer other
            // than ok is only printed here; if no registration follows, the wait below makes the
            // run fail.
            const QString answer = control(scalePort, QStringLiteral("load %1").arg(half.load, 0, 'f', 1));
            if (!answer.startsWith(QLatin1String("ok")))
                say(QStringLiteral("scale simulator: ") + answer);
            const bool done = until([&] { return signalled.size() > before; }, timeoutMs);
            newMessages();
            // The load stays on the scale after a failure; the "off" of the next round, or the one
            // after the loop, removes it.
            if (!done) {
                say(QStringLiteral("%1: no registration with %2 kg on the scale (message line: %3)")
                        .arg(half.code)
                        .arg(half.load)
                        .arg(tela->lblMensagem->text()));
                ok = false;
                continue;
            }
            const Registration &r = signalled.last();
            registered << r;
            say(QStringLiteral("%1: record %2 half %3 registered, %4 kg net")
                    .arg(half.code)
                    .arg(r.record)
                    .arg(r.band)
                    .arg(r.net, 0, 'f', 1));
        }
        control(scalePort, QStringLiteral("off"));

        // The reports and the labels go on behind the screen: wait for them.
        if (servicos && !until([servicos] { return !servicos->ocupado(); }, 3 * timeoutMs)) {
            say(QStringLiteral("reports still running"));
            ok = false;
        }
        if (!TGeraEtiquetaTesteira::AguardaTermino(3 * timeoutMs)) {
            say(QStringLiteral("label runs still running"));
            ok = false;
        }
        // Clears messages raised by the work behind the screen; otherwise they would be taken for
        // the refusal tested next.
        newMessages();

        // A badge whose carcass the line already classified.
        const QString refuse = parser.value(QStringLiteral("refuse"));
        // An empty --refuse leaves out this step and its picture.
        if (!refuse.isEmpty()) {
            until([&] { return !tela->registroEmCurso(); }, timeoutMs);
            if (!tela->pesagemLigada())
                tela->btnIniciarPesagemClick();
            tela->edtEtiqueta->setText(refuse);
            tela->edtEtiquetaExit();
            until([&] { return !tela->aceitacaoEmCurso(); }, timeoutMs);
            QCoreApplication::processEvents();
            const QStringList texts = newMessages();
            // The refusal is recognised by a message having been shown; its wording is printed but
            // not checked.
            if (texts.isEmpty()) {
                say(QStringLiteral("%1 was not refused").arg(refuse));
                ok = false;
            }
            picture(QStringLiteral("03-refused.png"));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "station-demo: %s\n", e.what());
        newMessages();
        return 2;
    }

    // What the database holds: the halves weighed at this workstation today.
    say(QStringLiteral("halves weighed at %1 today (* this run):").arg(station));
    // The lateral VALUES turns each carcass into two rows, A and B, each with its own weight, time
    // and DIF flag; the WHERE then keeps the halves that were weighed. The weight is formatted
    // with one decimal and a literal point, 238 as 238.0, the same text QString::number gives
    // below.
    const auto weighed = rows(conninfo,
                              "SELECT r.id_registro_abate, r.sequencia_abate, h.banda, to_char(h.peso, 'FM99990.0'),"
                              "       to_char(h.hora, 'HH24:MI:SS')"
                              "  FROM karvo_pec.registro_abate r"
                              "  JOIN karvo_pec.carcaca_pesagem cp ON cp.id_carcaca_pesagem = r.id_carcaca_pesagem"
                              "  JOIN karvo_pec.registro_abate_dif d ON d.id_registro_abate = r.id_registro_abate"
                              " CROSS JOIN LATERAL (VALUES ('A', cp.peso1, r.data_pesagem_banda_a, r.classificado_dif),"
                              "                            ('B', cp.peso2, r.data_pesagem_banda_b, r.classificado_dif_banda_b))"
                              "       AS h(banda, peso, hora, dif)"
                              " WHERE r.data_abate::date = karvo.hoje() AND upper(cp.nome_terminal) = upper($1)"
                              "   AND h.dif = 1 AND h.hora IS NOT NULL"
                              " ORDER BY h.hora, r.sequencia_abate, h.banda",
                              {station.toUtf8()}, error);
    if (!error.isEmpty()) {
        say(QStringLiteral("cannot read the weighings: ") + error);
        ok = false;
    }
    QSet<QString> inDatabase;
    for (const QStringList &row : weighed) {
        // Record and band joined, 1234 and A giving 1234A; the loop after this one builds the same
        // key.
        const QString key = row[0] + row[2];
        bool thisRun = false;
        // The weight must match as well. A half stored with another weight gets no star and is
        // reported below as not in the database as registered.
        for (const Registration &r : registered)
            thisRun = thisRun || (QString::number(r.record) + r.band == key && QString::number(r.net, 'f', 1) == row[3]);
        if (thisRun)
            inDatabase << key;
        say(QStringLiteral("  %1 sequence %2 half %3 %4 kg at %5")
                .arg(thisRun ? QLatin1Char('*') : QLatin1Char(' '))
                .arg(row[1], row[2], row[3], row[4]));
    }
    for (const Registration &r : registered) {
        if (!inDatabase.contains(QString::number(r.record) + r.band)) {
            say(QStringLiteral("record %1 half %2 is not in the database as registered").arg(r.record).arg(r.band));
            ok = false;
        }
    }

    // The labels the printer received during the run; each weighing must have its own.
    QStringList newLabels;
    // The files may show up a little after the label runs end, so the folder is listed afresh at
    // each look for up to 5 s. The result is not tested: a label still absent shows as NO LABEL
    // below.
    until([&] {
        newLabels.clear();
        for (const QString &name : labels.entryList({QStringLiteral("job-*.prn")}, QDir::Files, QDir::Name))
            if (!labelsBefore.contains(name))
                newLabels << name;
        return newLabels.size() >= registered.size();
    }, 5000);
    // Read once and kept by file name, so the search below goes in name order and takes the first
    // match. A file that cannot be opened is left out.
    QMap<QString, QByteArray> labelText;
    for (const QString &name : newLabels) {
        QFile f(labels.absoluteFilePath(name));
        if (f.open(QIODevice::ReadOnly))
            labelText.insert(name, f.readAll());
    }
    say(QStringLiteral("labels printed (%1 in %2):").arg(newLabels.size()).arg(labels.absolutePath()));
    int labelled = 0;
    for (const Registration &r : registered) {
        QString found;
        // Both texts are needed, because the two halves of a carcass carry the same record: for
        // half B of record 1234, R0000000001234 and BANDA B.
        for (auto it = labelText.cbegin(); it != labelText.cend() && found.isEmpty(); ++it)
            if (it.value().contains(labelCode(r.record).toLatin1()) && it.value().contains("BANDA " + r.band.toLatin1()))
                found = it.key();
        say(QStringLiteral("  record %1 half %2: %3").arg(r.record).arg(r.band, found.isEmpty() ? QStringLiteral("NO LABEL") : found));
        if (found.isEmpty())
            ok = false;
        else
            ++labelled;
    }
    // The loop above sees only registered halves; this catches those that did not get that far.
    if (registered.size() != halves.size())
        ok = false;

    // What the traceability service received.
    error.clear();
    const QJsonArray requests = serviceRequests(servicePort, error);
    if (!error.isEmpty()) {
        say(QStringLiteral("service simulator: ") + error);
        ok = false;
    } else {
        // The station only logs a report the service refused (in karvo_mat.integracao_log); the
        // demo counts it as a failure.
        QMap<QString, int> byPath;
        int failed = 0;
        for (const QJsonValue &v : requests) {
            const QJsonObject o = v.toObject();
            const int code = o.value(QLatin1String("status")).toInt();
            const QString status = o.contains(QLatin1String("status")) ? QString::number(code)
                                   : o.value(QLatin1String("closed")).toBool() ? QStringLiteral("closed")
                                                                                : QStringLiteral("-");
            // An entry without a status has code 0 and so counts as failed, listed as "closed" or
            // "-". Success is 200 to 299.
            if (code < 200 || code > 299)
                ++failed;
            ++byPath[QStringLiteral("%1 %2 -> %3").arg(o.value(QLatin1String("method")).toString(),
                                                       o.value(QLatin1String("path")).toString(), status)];
        }
        say(QStringLiteral("requests the service received (%1):").arg(requests.size()));
        for (auto it = byPath.cbegin(); it != byPath.cend(); ++it)
            say(QStringLiteral("  %1 x %2").arg(it.value(), 3).arg(it.key()));
        if (failed > 0 || requests.isEmpty()) {
            say(requests.isEmpty() ? QStringLiteral("no report reached the service")
                                   : QStringLiteral("%1 requests were not answered with success").arg(failed));
            ok = false;
        }
    }

    // Last, the operator reverses the workstation's latest weighing (answering Yes), as after
    // a mistake; the half is weighable again.
    if (tela && !registered.isEmpty()) {
        // Given before the click, so that the answer is ready when the station asks for
        // confirmation.
        dialogs.answer(karvo::ui::Button::Yes);
        // Caught here rather than in the block above: a failed reversal leads to exit code 1 and
        // the closing report is still printed.
        try {
            tela->btnEstornarClick();
        } catch (const std::exception &e) {
            say(QStringLiteral("reversal failed: ") + QString::fromUtf8(e.what()));
            ok = false;
        }
        QCoreApplication::processEvents();
        newMessages();
        const Registration &ultimo = registered.last();
        // Asks the database rather than the screen. The count is 1 when the record exists and the
        // half's weighing date is empty again; 0, or no row because the query failed, means not
        // reversed. There are two statements because a column name cannot be a parameter.
        const auto resto = rows(conninfo,
                                ultimo.band == QLatin1String("A")
                                    ? "SELECT count(*) FROM karvo_pec.registro_abate"
                                      " WHERE id_registro_abate = $1::numeric AND data_pesagem_banda_a IS NULL"
                                    : "SELECT count(*) FROM karvo_pec.registro_abate"
                                      " WHERE id_registro_abate = $1::numeric AND data_pesagem_banda_b IS NULL",
                                {QByteArray::number(ultimo.record)}, error);
        const bool estornado = !resto.isEmpty() && resto[0][0] == QLatin1String("1");
        say(QStringLiteral("reversed record %1 half %2: %3")
                .arg(ultimo.record)
                .arg(ultimo.band, estornado ? QStringLiteral("weighable again") : QStringLiteral("NOT reversed")));
        if (!estornado)
            ok = false;
        picture(QStringLiteral("04-reversed.png"));
    }

    say(QStringLiteral("pictures:"));
    for (const QString &p : pictures)
        say(QStringLiteral("  ") + p);
    // The failure line counts the halves whose label was found, so it can read "4 of 4" when
    // something else failed, such as a report or the reversal.
    say(ok ? QStringLiteral("%1 halves weighed, each reported and with its label").arg(registered.size())
           : QStringLiteral("FAILED: %1 of %2 halves registered and printed; see above").arg(labelled).arg(halves.size()));

    // The form goes first, while its connection is still open. The workstation is uninstalled
    // last, as it is a local object that must not stay installed after main returns.
    tela.reset();
    db.close();
    karvo::io::HostEnvironment::install(nullptr);
    return ok ? 0 : 1;
}
