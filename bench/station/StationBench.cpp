/*
 * Builds, drives and tears down a complete weighing station for benchmarks: database copy, screen,
 * simulated scale and timing. prepareEnvironment() has to run before the QApplication exists; then
 * a ThrowawayDatabase is cloned through Admin sessions, diaCheio() can fill its day, and an
 * OpenStation works on the copy. Scale readings reach the screen's socket, where ArrivalProbe
 * notes the time before the screen handles them. Set-up failures print to stderr and call
 * std::exit, which skips the destructors of local objects. The session set-up and host environment
 * are process-wide, so stations must follow one another, not overlap.
 */
#include "StationBench.h"

#include <QEventLoop>
#include <QTimer>

#include "module/ApplicationRole.h"
#include "platform/ui/EventWait.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bench {

// Extra weighed records of today at DEMO-DIF: half A of each, with its carcass weighing row
// and its DIF row, in lots of 50 animals. Each record has a badge of its own on the day, as in
// the plant (the station finds a code's record by the badge's first four characters and the
// day): a letter and three base-36 digits ('A000'..'ZZZZ', over a million), never a digit first
// like the weighed halves' badges. A day on which
// each badge stood for many records would make the server estimate many rows for any badge and
// plan the badge lookup anew at every code.
QString diaCheio(int registros)
{
    // One arg() call fills in every %1, and the doubled percent signs then become SQL's modulo
    // operator. Integer division groups the records: 120 of them give lots 0 to 2, and k = 50
    // opens lot 830001. Badges count in base 36 behind the letter: k = 35 gives 'A00Z', k = 36
    // 'A010', k = 46656 'B000'; they would repeat from k = 1213056. Weights run from 122.5 to 162
    // (k = 1 gives 160), and times from ten hours ago to just under one hour ago. The setval calls
    // move the sequences past the explicit ids, so later inserts do not collide.
    return QStringLiteral(R"(
INSERT INTO karvo_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, sequencia, numero_lote, id_destino_abate, data)
SELECT 830000 + l, 7001, 10 + l, 9000 + l, 1, CURRENT_DATE FROM generate_series(0, (%1 - 1) / 50) l;
CREATE TEMPORARY TABLE extra AS
SELECT k, 1000000 + k AS id_registro, 1000000 + k AS id_carcaca, 830000 + k / 50 AS id_lote,
       125 + (k * 37) %% 40 + 0.5 * (k %% 2) - 2.5 AS peso,
       LOCALTIMESTAMP(0) - interval '10 hours' + k * (interval '9 hours' / %1) AS hora
  FROM generate_series(0, %1 - 1) k;
INSERT INTO karvo_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate, id_especie_gado, carcaca1, carcaca2, peso1, peso2,
        sequencia1, sequencia2, id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, id_endereco_almoxarifado,
        id_tipificacao_carcaca, impresso, tara, nome_terminal, percentual_desconto_peso, id_raca, id_idade,
        local_pesagem_dif, data_criacao)
SELECT e.id_carcaca, e.id_lote, 1, 2 * (e.k %% 50) + 1, 0, e.peso, 0, 0, 0,
       (SELECT c.id_classificacao_pesagem FROM karvo_pec.classificacao_pesagem c
         WHERE c.codigo_empresa = 1 AND c.id_especie_gado = 1 AND e.peso BETWEEN c.peso_inicial AND c.peso_final LIMIT 1),
       1 + e.k %% 5, 1 + e.k %% 4, 11 + e.k %% 4, 1 + e.k %% 5, 1, 2.5, 'DEMO-DIF', 0, 1 + e.k %% 4, 1 + e.k %% 5, 'D', e.hora
  FROM extra e;
INSERT INTO karvo_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate, sequencia_abate, id_especie, cracha,
        data_abate, sexo, id_idade, id_raca, id_carcaca_pesagem, id_tipificacao_carcaca, classificado, classificado_dif,
        usuario_classificacao, data_classificacao, data_pesagem_banda_a, id_tipificacao, id_qualidade,
        id_endereco_almoxarifado, ultimo_ponto_atualizado, ultima_banda_classificada, procedencia_classfinal,
        procedencia_classfinal_b, id_classificacao_auto, id_classificacao_auto_b)
SELECT e.id_registro, 1, e.id_lote, 1000 + e.k, 1, chr(65 + (e.k / 46656) %% 26) || substr(b.d, (e.k / 1296) %% 36 + 1, 1)
       || substr(b.d, (e.k / 36) %% 36 + 1, 1) || substr(b.d, e.k %% 36 + 1, 1), CURRENT_DATE, 'M', 1 + e.k %% 5,
       1 + e.k %% 4, e.id_carcaca, 1 + e.k %% 5, 1, 1, 'karvo_op', e.hora, e.hora, 1 + e.k %% 4, 1 + e.k %% 5,
       11 + e.k %% 4, 'DIF', 'A', 1, 1, 1 + e.k %% 5, 1 + (e.k + 1) %% 5
  FROM extra e, (SELECT '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ'::text AS d) b;
INSERT INTO karvo_pec.registro_abate_dif (id_registro_abate_dif, id_registro_abate, id_tipificacao, id_motivo_entrada_dif,
        mutilacao, contusao, peso_banda1_saida)
SELECT 1000000 + e.k, e.id_registro, 1 + e.k %% 4, 1 + e.k %% 6, 0, 0, e.peso FROM extra e;
SELECT setval('karvo_pec.sq_carcaca_pesagem', (SELECT max(id_carcaca_pesagem) FROM karvo_pec.carcaca_pesagem)::bigint);
SELECT setval('karvo_pec.sq_registro_abate_dif', (SELECT max(id_registro_abate_dif) FROM karvo_pec.registro_abate_dif)::bigint);
SELECT setval('karvo_pec.sq_lote_abate', (SELECT max(id_lote_abate) FROM karvo_pec.lote_abate)::bigint);
DROP TABLE extra;
ANALYZE;)")
        .arg(registros)
        .replace(QStringLiteral("%%"), QStringLiteral("%"));
}


QByteArray conninfoWith(const QByteArray &conninfo, const QByteArray &dbname, const QByteArray &user)
{
    // The string is parsed and rebuilt instead of edited as text, so quoted values and the URI
    // form work too. An empty dbname or user keeps the one given.
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.constData(), &error);
    if (!options) {
        std::fprintf(stderr, "bad connection string: %s\n", error ? error : "");
        PQfreemem(error);
        std::exit(2);
    }
    QByteArray out;
    auto add = [&out](const char *key, const QByteArray &value) {
        QByteArray v = value;
        // Backslashes are doubled first; in the other order, the backslash added before a quote
        // would itself be doubled and the quote would end the value. For example, a'b\c becomes
        // 'a\'b\\c'.
        v.replace('\\', "\\\\").replace('\'', "\\'");
        out += QByteArray(key) + "='" + v + "' ";
    };
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        const QByteArray key(o->keyword);
        // Skipped here and appended after the loop, so that the replacement appears once, even
        // when the given string had no such key.
        if (key == "dbname" && !dbname.isEmpty())
            continue;
        if (key == "user" && !user.isEmpty())
            continue;
        // PQconninfoParse lists all the keywords libpq knows; those the string leaves unset have a
        // null value and stay out, so libpq's own defaults still apply.
        if (o->val && *o->val)
            add(o->keyword, QByteArray(o->val));
    }
    PQconninfoFree(options);
    if (!dbname.isEmpty())
        add("dbname", dbname);
    if (!user.isEmpty())
        add("user", user);
    return out.trimmed();
}

QByteArray databaseOf(const QByteArray &conninfo)
{
    // A string that does not parse gives null options, which the loop condition catches; the
    // result is then empty, as it is when no dbname is given.
    PQconninfoOption *options = PQconninfoParse(conninfo.constData(), nullptr);
    QByteArray name;
    for (PQconninfoOption *o = options; o && o->keyword; ++o)
        if (QByteArray(o->keyword) == "dbname" && o->val)
            name = o->val;
    PQconninfoFree(options);
    return name;
}

Admin::Admin(const QByteArray &conninfo) : m_conn(PQconnectdb(conninfo.constData()))
{
    if (PQstatus(m_conn) != CONNECTION_OK) {
        std::fprintf(stderr, "cannot connect: %s\n", PQerrorMessage(m_conn));
        std::exit(1);
    }
    // Hides notices such as the one DROP DATABASE IF EXISTS raises when there is nothing to drop,
    // which libpq would print to stderr.
    PQclear(PQexec(m_conn, "SET client_min_messages = warning"));
}

Admin::~Admin()
{
    PQfinish(m_conn);
}

void Admin::exec(const QString &sql)
{
    (void)scalar(sql);
}

QString Admin::scalar(const QString &sql)
{
    // PQexec accepts several statements in one string, runs them as one transaction unless they
    // manage their own, and returns only the last result. So a script like diaCheio() takes effect
    // whole or not at all, and the value returned here belongs to its last statement.
    PGresult *r = PQexec(m_conn, sql.toUtf8().constData());
    const auto status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "statement failed: %s\n%s\n", PQresultErrorMessage(r), sql.toUtf8().constData());
        PQclear(r);
        std::exit(1);
    }
    QString value;
    // A command without rows, an empty result and an SQL NULL all give a null QString, so callers
    // cannot tell them apart.
    if (status == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0))
        value = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    return value;
}

ThrowawayDatabase::ThrowawayDatabase(const QByteArray &templateConninfo, const QString &name)
    : m_template(templateConninfo), m_name(name)
{
    // The session is on "postgres" because a database cannot be dropped from within, and CREATE
    // DATABASE refuses a template that has other sessions connected. The name goes unquoted into
    // the SQL but unchanged into the connection strings, so it must be a plain lower-case
    // identifier.
    Admin admin(conninfoWith(m_template, "postgres"));
    // Removes a copy left by a run that ended through std::exit. DROP and CREATE DATABASE cannot
    // run inside a transaction block, so each has its own exec() call.
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    admin.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(m_name, QString::fromUtf8(databaseOf(m_template))));
    // These benchmarks time the station and its database: no report to the traceability
    // service and no label after a registration.
    Admin copy(adminConninfo());
    copy.exec(QStringLiteral("UPDATE karvo_mat.integracao_api SET nome = 'ECOTRACE-BENCH' WHERE nome = 'ECOTRACE'"));
    copy.exec(QStringLiteral("UPDATE karvo_pec.parametros SET local_imp_etq_rastreabilidade = 0"));
}

ThrowawayDatabase::~ThrowawayDatabase()
{
    // FORCE ends sessions still open on the copy, which would otherwise make the drop fail. An
    // OpenStation on this copy should be destroyed first.
    Admin admin(conninfoWith(m_template, "postgres"));
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
}

OpenStation::OpenStation(const QByteArray &operatorConninfo, const QString &name, Painted painted) : workstation(name)
{
    // Installed before the connection and the screen are made. The pointer refers to a member, so
    // the destructor has to uninstall it while that member still exists.
    karvo::io::HostEnvironment::install(&workstation);
    host = PQconnectdb(operatorConninfo.constData());
    if (PQstatus(host) != CONNECTION_OK) {
        std::fprintf(stderr, "cannot connect as the operator: %s\n", PQerrorMessage(host));
        std::exit(1);
    }
    // The operator's login holds no rights of its own: the host enables the application role.
    QString refused;
    if (!ApplicationRole::enable(host, refused)) {
        std::fprintf(stderr, "the server refused the application role: %s\n", qPrintable(refused));
        std::exit(1);
    }
    // So does every connection of the station's own (its workers', a reconnection), through the
    // session set-up the module installs at a plant.
    karvo::db::Database::setSessionSetup([](karvo::db::Database &d) {
        QString refusal;
        if (!ApplicationRole::enable(d.handle(), refusal))
            throw karvo::db::DatabaseError(refusal);
    });
    db = std::make_unique<karvo::db::Database>(QStringLiteral("Data_Base"));
    db->adopt(host);
    tela = std::make_unique<TF_PesagemDIF>(nullptr, nullptr);
    // Has to come before show(), or the first paint would still take place.
    if (painted == Painted::No)
        tela->setUpdatesEnabled(false);
    tela->show();
    QApplication::processEvents();
}

OpenStation::~OpenStation()
{
    // Takes things down in reverse order: the screen before the connection it works with, and the
    // Database before the libpq session it adopted. The session is closed here, because this class
    // opened it.
    tela.reset();
    db.reset();
    karvo::db::Database::setSessionSetup({});
    PQfinish(host);
    karvo::io::HostEnvironment::install(nullptr);
}

bool OpenStation::le(const QString &codigo)
{
    // The next code is read once the screen has shown the last registration's end.
    waitFor([this] { return !tela->registroEmCurso(); }, 60000);
    tela->edtEtiqueta->setText(codigo);
    // The leave handler is called directly, so the code is accepted without moving the focus.
    tela->edtEtiquetaExit();
    // Until the screen shows the acceptance's end (the code is looked up off the screen's
    // thread), not including the paint that follows.
    if (tela->aceitacaoEmCurso()) {
        // Entered only while the acceptance is running: had it ended inside the call above, its
        // signal would already be gone and the loop would last the full 60 seconds. The timer has
        // the loop as its context, so it cannot fire after the loop is destroyed.
        QEventLoop espera;
        QObject::connect(tela.get(), &TF_PesagemDIF::aceitacaoConcluida, &espera, &QEventLoop::quit);
        QTimer::singleShot(60000, &espera, &QEventLoop::quit);
        espera.exec();
    }
    return !tela->avaliador->pausa_leitura;
}

QString OpenStation::ultimaMensagem() const
{
    // le() does not clear the recorded dialogs, so the text may come from an earlier code.
    const auto shown = dialogs.shown();
    return shown.isEmpty() ? QString() : shown.last().text;
}

bool OpenStation::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    return karvo::ui::processEventsUntil(done, timeoutMs);
}

QHash<QString, QString> startSimulator(QProcess &process, const QString &script, const QStringList &args, int timeoutMs)
{
    const QString path = qEnvironmentVariable("KARVO_SOURCE_ROOT") + QStringLiteral("/tools/") + script;
    // Only stderr is passed through to the console; stdout stays readable here for the ready line.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("python3"), QStringList{path} + args);
    if (!process.waitForStarted(10000)) {
        std::fprintf(stderr, "cannot start %s (set KARVO_SOURCE_ROOT)\n", qPrintable(path));
        std::exit(1);
    }
    // For scale_sim.py the expected start is "scale_sim ready".
    const QString ready = QFileInfo(script).completeBaseName() + QStringLiteral(" ready");
    QElapsedTimer started;
    started.start();
    while (started.elapsed() < timeoutMs) {
        if (!process.canReadLine() && !process.waitForReadyRead(1000))
            continue;
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        if (!line.startsWith(ready))
            continue;
        QHash<QString, QString> words;
        // Words without '=' or with nothing before it are skipped: "scale_sim ready tcp=5001
        // control=5002" gives tcp and control. Only the first '=' splits, so a value may contain
        // more.
        for (const QString &part : line.split(QLatin1Char(' ')))
            if (const qsizetype eq = part.indexOf(QLatin1Char('=')); eq > 0)
                words.insert(part.left(eq), part.mid(eq + 1));
        return words;
    }
    std::fprintf(stderr, "%s did not start\n", qPrintable(script));
    std::exit(1);
}

ScaleSimulator::ScaleSimulator(const QStringList &extraArgs)
{
    // Many simulators starting at once on a busy machine may take a while.
    const QHash<QString, QString> ready =
        startSimulator(m_process, QStringLiteral("scale_sim.py"),
                       QStringList{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--control"), QStringLiteral("0"),
                                   QStringLiteral("--no-stdin")} +
                           extraArgs,
                       60000);
    // A missing word converts to 0, which the check below rejects for tcpPort.
    tcpPort = ready.value(QStringLiteral("tcp")).toInt();
    controlPort = ready.value(QStringLiteral("control")).toInt();
    m_control.connectToHost(QStringLiteral("127.0.0.1"), quint16(controlPort));
    if (tcpPort <= 0 || !m_control.waitForConnected(10000)) {
        std::fprintf(stderr, "the scale simulator did not start\n");
        std::exit(1);
    }
}

ScaleSimulator::~ScaleSimulator()
{
    // No event loop need be running here, so the write is waited for explicitly. A simulator that
    // ignores the command for three seconds is killed, and the last wait collects it before
    // QProcess is destroyed.
    command(QStringLiteral("quit"));
    m_control.waitForBytesWritten(2000);
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(3000);
}

void ScaleSimulator::command(const QString &text)
{
    // Reading them away keeps the receive buffer from growing over a long run.
    m_control.readAll(); // the answers ("ok") are not waited for
    m_control.write(text.toUtf8() + '\n');
    m_control.flush();
}

namespace {

// A stable reading with a weight: STX 'S' seven digits (not all zero) ETX.
bool temLeituraEstavelCarregada(const QByteArray &bytes)
{
    // A frame takes ten bytes: STX at i, 'S' at i + 1, digits from i + 2 to i + 8, ETX at i + 9.
    // After a mismatch the search resumes one byte further on, so a broken frame does not hide a
    // good one behind it.
    for (qsizetype i = bytes.indexOf("\x02S"); i >= 0 && i + 10 <= bytes.size(); i = bytes.indexOf("\x02S", i + 1)) {
        const QByteArray digits = bytes.mid(i + 2, 7);
        if (bytes.at(i + 9) == '\x03' && digits != "0000000")
            return true;
    }
    return false;
}

} // namespace

ArrivalProbe::ArrivalProbe(TF_PesagemDIF *tela, const QElapsedTimer *clock) : m_clock(clock)
{
    QTcpSocket *socket = tela->ssClientBalanca;
    // The station's own slot was connected earlier and would run first, emptying the socket before
    // the peek; the lambda calls it instead. The lambda holds this probe and its clock by pointer,
    // so both must outlive the screen's use of the socket.
    QObject::disconnect(socket, SIGNAL(readyRead()), tela, nullptr);
    QObject::connect(socket, &QTcpSocket::readyRead, tela, [this, socket, tela] {
        if (m_armed && temLeituraEstavelCarregada(socket->peek(socket->bytesAvailable()))) {
            // Taken before the station handles the bytes. Disarming keeps later readings from
            // overwriting it until arm() is called again.
            m_arrival = m_clock->nsecsElapsed();
            m_armed = false;
        }
        tela->ssClientBalancaRead();
    });
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Nearest rank, without interpolation: for four values, p = 0.5 gives ceil(2) - 1 = 1, the
    // second smallest. At p = 0 nothing is subtracted, since the unsigned index would wrap around.
    const auto k = size_t(std::ceil(p * double(v.size()))) - (p > 0 ? 1 : 0);
    return v[std::min(k, v.size() - 1)];
}

void prepareEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // The bench database was created with the demo settings (scripts/db-create.sh): their
    // application secret, unless the environment gives one. Child processes inherit it.
    if (qEnvironmentVariableIsEmpty("KARVO_ROLE_PASSWORD")) {
        // If the file cannot be opened, the variable stays unset. If the key appears more than
        // once, the last line wins. sizeof counts the terminating null, hence the - 1.
        QFile settings(qEnvironmentVariable("KARVO_SOURCE_ROOT") + QStringLiteral("/db/demo-settings.env"));
        if (settings.open(QIODevice::ReadOnly))
            for (const QByteArray &line : settings.readAll().split('\n'))
                if (line.startsWith("KARVO_ROLE_PASSWORD="))
                    qputenv("KARVO_ROLE_PASSWORD", line.mid(int(sizeof "KARVO_ROLE_PASSWORD=") - 1).trimmed());
    }
}

QByteArray option(int argc, char **argv, const char *name, const QByteArray &fallback)
{
    // Stops before the last argument, because a name there has no value and the fallback applies.
    // The first match wins, and whatever follows it is taken as the value, even another option.
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == name)
            return argv[i + 1];
    return fallback;
}

int intOption(int argc, char **argv, const char *name, int fallback)
{
    const QByteArray text = option(argc, argv, name);
    // Text that is not a number gives 0, not the fallback.
    return text.isEmpty() ? fallback : text.toInt();
}

bool hasFlag(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == name)
            return true;
    return false;
}

QByteArray benchConninfo(int argc, char **argv)
{
    // With neither source set the result is empty, and libpq then connects with its defaults.
    const QByteArray given = option(argc, argv, "--conninfo");
    return given.isEmpty() ? qgetenv("KARVO_BENCH_CONNINFO") : given;
}

} // namespace bench
