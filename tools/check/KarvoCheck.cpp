// karvo-check: what a technician runs at a workstation to find out why it does not weigh.
// Each line says OK or what to fix; the exit code is 0 when every check passed, 1 otherwise,
// 64 for bad options.

#include "common/RotinasBanco.h"
#include "integration/UFMXAutenticacao.h"
#include "integration/UMetodosECOTRACE.h"
#include "module/DataModuleLibrary.h"
#include "module/ModuleSettings.h"
#include "module/SchemaVersion.h"
#include "peripherals/ParametrizacaoPeriferico.h"
#include "peripherals/RotinaBalanca.h"
#include "peripherals/Rotinas.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/print/CupsOutput.h"
#include "platform/print/Destination.h"
#include "platform/print/PrintError.h"
#include "platform/print/RawOutput.h"
#include "platform/io/NamedWorkstation.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSerialPort>
#include <QTcpSocket>

#include <cstdio>
#include <exception>
#include <optional>

#include <libpq-fe.h>

using namespace karvo::peripherals;

namespace {

// Longest wait for a TCP connection and, counted anew, for a scale reading: a network scale that
// connects late and then stays quiet can hold the run for about 10 s.
constexpr int kWaitMs = 5000;

// Prints the result lines and remembers whether one of them was a failure. The flag is never
// reset, so a later OK cannot hide an earlier FAIL, and main() takes the exit code from it.
class Report
{
public:
    void ok(const char *what, const QString &detail) { line("OK  ", what, detail); }
    void fail(const char *what, const QString &fix)
    {
        m_failed = true;
        line("FAIL", what, fix);
    }
    bool failed() const { return m_failed; }

private:
    static void line(const char *state, const char *what, const QString &text)
    {
        std::printf("%s %-14s %s\n", state, what, qUtf8Printable(text));
        // Pushes the line out at once, also into a pipe or file, since the next check may wait
        // seconds for a device.
        std::fflush(stdout);
    }
    bool m_failed = false;
};

// Makes control characters visible in a message: the bytes 0x02, '7', 0x0d come out as \x027\x0d.
// Without the unsigned cast, bytes from 0x80 up could turn negative where char is signed; with it
// 0xb0 is written \xb0.
QString printable(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        out += (u >= 0x20 && u < 0x7f) ? QString(QLatin1Char(c)) : QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out;
}

// One complete reading from what the scale sent: from the start character (or the beginning
// when none is configured) up to and including the stop character.
std::optional<QByteArray> frameFrom(const QByteArray &buffer, const TParametrizacaoPeriferico &p)
{
    const char stop = char(p.CaracterFim);
    // Example with start 2 and stop 13: in "34\r<2>0125\r<2>01" the start is at 3. The stop is
    // searched from there and found at 8, so 6 bytes, "<2>0125\r", are returned. The tail of an
    // earlier reading and its stop character are passed over.
    qsizetype from = 0;
    if (p.CaracterInicio > 0) {
        from = buffer.indexOf(char(p.CaracterInicio));
        if (from < 0)
            return std::nullopt;
    } else if (p.CaracterFim > 0) {
        // Without a start character a reading begins after a stop character.
        const qsizetype first = buffer.indexOf(stop);
        // Reading may have begun in the middle of a transmission, so what precedes the first stop
        // is dropped and a second stop is needed. With stop 13, "25\r0130\r" gives from = 3 and
        // the frame "0130\r", while "25\r" alone gives nothing yet.
        if (first < 0)
            return std::nullopt;
        from = first + 1;
    }
    // With no stop character configured there is no end to wait for: whatever has arrived from the
    // start position on counts as the reading, and just an empty buffer gives none.
    if (p.CaracterFim <= 0)
        return from < buffer.size() ? std::optional(buffer.mid(from)) : std::nullopt;
    const qsizetype to = buffer.indexOf(stop, from);
    if (to < 0)
        return std::nullopt;
    return buffer.mid(from, to - from + 1);
}

// Reads from an open device until a complete reading arrived or the wait ran out.
std::optional<QByteArray> readFrame(QIODevice &device, const TParametrizacaoPeriferico &p)
{
    QByteArray buffer;
    const QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        // Bytes already buffered are taken without waiting, because waitForReadyRead reports new
        // data and could sit out the time despite them. The lower bound of 1 ms covers a deadline
        // that passes between the loop test and this call.
        if (device.bytesAvailable() == 0 && !device.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            continue;
        buffer += device.readAll();
        if (auto frame = frameFrom(buffer, p))
            return frame;
        // Keeps the buffer bounded when a device sends steadily but the configured characters
        // never match. The cut comes after the search, so no complete reading is lost, and the
        // last 512 bytes stay because a reading may have started in them.
        if (buffer.size() > 4096)
            buffer = buffer.right(512);
    }
    return std::nullopt;
}

// Expects an open device and never writes to it, so an indicator that sends only on request ends
// in the first failure, which asks for continuous output. The configured positions are tested
// before the scale class parses the frame, so that a wrong setting is named instead of showing up
// as an odd weight.
void checkReading(Report &report, QIODevice &device, const TParametrizacaoPeriferico &p, const QString &where)
{
    const std::optional<QByteArray> frame = readFrame(device, p);
    if (!frame) {
        report.fail("scale", QStringLiteral("%1 opens but no complete reading arrived in %2 s: set the indicator to continuous "
                                            "output and check inicio_string/fim_string (%3/%4)")
                                 .arg(where)
                                 .arg(kWaitMs / 1000)
                                 .arg(p.CaracterInicio)
                                 .arg(p.CaracterFim));
        return;
    }
    QByteArray line = *frame;
    // Line ends are removed before positions are counted, but a start character still takes
    // position 1. For "<2>001250\r" with start position 2 and length 6, fieldEnd is 2 + 6 - 1 = 7,
    // the line has exactly 7 characters and the field is "001250".
    line.replace('\r', QByteArray()).replace('\n', QByteArray());
    const qsizetype fieldEnd = qsizetype(p.PosicoesInicioPeso) + p.TamanhoString - 1;
    const QByteArray field = line.mid(p.PosicoesInicioPeso - 1, p.TamanhoString);
    // Protocol 2 skips this test, so its readings go straight to the parser. For the others
    // positions count from 1: a start or length below 1, a line that ends before the field does,
    // or a field without digits is refused.
    if (p.protocoloCapturaPeso != 2 && (p.PosicoesInicioPeso < 1 || p.TamanhoString < 1 || line.size() < fieldEnd ||
                                        SomenteNumeros(field.toStdString()).empty())) {
        report.fail("scale", QStringLiteral("reading \"%1\" has no weight at positions %2-%3: check posicoes_peso and tamanho_string")
                                 .arg(printable(*frame))
                                 .arg(p.PosicoesInicioPeso)
                                 .arg(fieldEnd));
        return;
    }
    TBalanca scale;
    ConfiguraBalanca(scale, p, ',');
    // The parser gets the untouched frame, with its start and stop characters, not the shortened
    // line used for the position test. Weight and stability are read after this call because they
    // come from the frame just processed.
    scale.processarString(frame->toStdString());
    report.ok("scale", QStringLiteral("%1: reading \"%2\" = %3 kg (%4)")
                           .arg(where, printable(*frame))
                           .arg(scale.Peso(), 0, 'f', p.NumeroDecimais)
                           .arg(scale.PesoEstavel() ? QStringLiteral("stable") : QStringLiteral("in motion")));
}

void checkScale(Report &report, const TParametrizacaoPeriferico &p)
{
    if (p.TipoRotinaBalanca != QLatin1String("G")) {
        report.fail("scale", QStringLiteral("the scale model's rotina is \"%1\": set it to G in karvo_pcp.balanca").arg(p.TipoRotinaBalanca));
        return;
    }
    if (p.balancaComunicacao == QLatin1String("I")) {
        QTcpSocket socket;
        const QString where = QStringLiteral("%1:%2").arg(p.balancaIP).arg(p.balancaIpPorta);
        socket.connectToHost(p.balancaIP, quint16(p.balancaIpPorta));
        if (!socket.waitForConnected(kWaitMs)) {
            report.fail("scale", QStringLiteral("cannot connect to %1 (%2): check the indicator's power and network, ip and "
                                                "ip_porta of the workstation's item")
                                     .arg(where, socket.errorString()));
            return;
        }
        checkReading(report, socket, p, where);
        return;
    }
    const QString device = serialDevicePath(p.PortaComunicacao);
    if (p.PortaComunicacao.trimmed().isEmpty()) {
        report.fail("scale", QStringLiteral("no port configured: set porta (serial) or comunicacao I with ip and ip_porta"));
        return;
    }
    QSerialPort port(device);
    // Unset or out-of-range values leave QSerialPort's own defaults, 9600 baud and 8 data bits.
    // The DataBits enumerators equal their numbers, so a configured 7 can be cast directly, but a
    // value outside 5 to 8 would match none of them.
    if (p.BitsSegundos > 0)
        port.setBaudRate(p.BitsSegundos);
    if (p.BitsDados >= 5 && p.BitsDados <= 8)
        port.setDataBits(QSerialPort::DataBits(p.BitsDados));
    // The port is opened only if it is reported as available. Read-only access is enough, as
    // nothing is sent to the indicator.
    if (!PortaSerialDisponivel(p.PortaComunicacao) || !port.open(QIODevice::ReadOnly)) {
        report.fail("scale", QStringLiteral("cannot open %1 (%2): check the cable and the port name, that no other program "
                                            "holds it, and that this user is in the dialout group")
                                 .arg(device, port.errorString()));
        return;
    }
    checkReading(report, port, p, device);
}

// Tests only that the port can be opened; no badge has to be presented. A reader type other than S
// is a valid set-up without a port, so it reports OK.
void checkBadgeReader(Report &report, const TParametrizacaoPeriferico &p)
{
    if (p.TipoLeitor != QLatin1String("S")) {
        report.ok("badge reader", QStringLiteral("no serial reader (tipo_leitor %1): codes are typed or scanned as keys")
                                      .arg(p.TipoLeitor.isEmpty() ? QStringLiteral("empty") : p.TipoLeitor));
        return;
    }
    const QString device = serialDevicePath(p.PortaComunicacaoLeitor);
    QSerialPort port(device);
    // The order matters: an empty port name or an unavailable port stops the test before open() is
    // tried. The port object closes the device again when the function returns, leaving it free
    // for the station.
    if (p.PortaComunicacaoLeitor.trimmed().isEmpty() || !PortaSerialDisponivel(p.PortaComunicacaoLeitor) ||
        !port.open(QIODevice::ReadWrite)) {
        report.fail("badge reader", QStringLiteral("cannot open %1 (%2): check porta_leitor, the cable, that no other program "
                                                   "holds it, and that this user is in the dialout group")
                                        .arg(device, port.isOpen() ? QString() : port.errorString()));
        return;
    }
    report.ok("badge reader", QStringLiteral("%1 opens").arg(device));
}

// The company's label destination, reached without printing: the CUPS queue exists, the
// network printer accepts a connection, the device or file can be written; a printer whose
// destination says it answers status queries (";status=zpl") answers ready.
// A login that is itself a member of the application role reaches the plant's tables from any
// program without the secret (the layout of a plant upgraded before its logins were moved).
void checkApplicationRole(Report &report, karvo::db::Database &db)
{
    // Asks about session_user because it stays the login even after the session has switched to
    // another role; current_user would name the role switched to.
    karvo::db::Query q(&db, QStringLiteral("select session_user::text as login, r.rolsuper as superuser,"
                                           " pg_has_role(session_user, 'karvo_user', 'MEMBER') as member"
                                           " from pg_roles r where r.rolname = session_user"));
    q.open();
    const QString login = q.fieldByName(QStringLiteral("login")).asString();
    // Must come before the membership test: pg_has_role answers true for a superuser whatever was
    // granted, so a superuser would otherwise be reported as a login to move.
    if (q.fieldByName(QStringLiteral("superuser")).asBoolean())
        report.ok("application role", QStringLiteral("%1 is a superuser, outside the application role's gate").arg(login));
    else if (q.fieldByName(QStringLiteral("member")).asBoolean())
        report.fail("application role", QStringLiteral("the login %1 is a member of karvo_user and reaches the plant's tables without "
                                                       "the application secret: move it with SELECT karvo.separa_logins_role_aplicacao()")
                                            .arg(login));
    else
        report.ok("application role", QStringLiteral("the login %1 holds no rights of its own; the secret enabled karvo_user").arg(login));
}

// Narrows down step by step and reports one line: the company's row, whether labels are printed
// here at all, the configured text, then the CUPS names, and last a network, status-answering or
// file destination. No label is sent on any of these paths.
void checkLabelPrinter(Report &report, karvo::db::Database &db, int company)
{
    karvo::db::Query q(&db, QStringLiteral("SELECT local_imp_etq_rastreabilidade, porta_impressao_etq_abate "
                                           "FROM karvo_pec.parametros WHERE codigo_empresa = :empresa"));
    q.paramByName(QStringLiteral("empresa")).setAsInteger(company);
    q.open();
    if (q.isEmpty()) {
        report.fail("label printer", QStringLiteral("no karvo_pec.parametros row for company %1").arg(company));
        return;
    }
    if (q.field(0).asInteger() != 1) {
        report.ok("label printer", QStringLiteral("labels are not printed at the DIF (local_imp_etq_rastreabilidade is not 1)"));
        return;
    }
    const QString porta = q.field(1).asString().trimmed();
    const QString fix = QStringLiteral(" (karvo_pec.parametros.porta_impressao_etq_abate)");
    if (porta.isEmpty()) {
        report.fail("label printer", QStringLiteral("no destination configured") + fix);
        return;
    }
    try {
        // GENERIC is accepted in any case, TSPRN and PRN only in capitals; a text such as "prn"
        // goes on to destinationFor() below. GENERIC looks for a queue with "generic" in its name,
        // the other two use the default queue.
        if (porta.compare(QLatin1String("GENERIC"), Qt::CaseInsensitive) == 0 || porta == QLatin1String("TSPRN") ||
            porta == QLatin1String("PRN")) {
            const bool generic = porta.compare(QLatin1String("GENERIC"), Qt::CaseInsensitive) == 0;
            const QString queue = generic ? karvo::print::cupsQueueContaining(QStringLiteral("generic")) : karvo::print::cupsDefaultQueue();
            if (queue.isEmpty())
                report.fail("label printer", generic ? QStringLiteral("no CUPS queue whose name contains \"generic\": create a raw queue")
                                                     : QStringLiteral("no default CUPS queue: set one (lpoptions -d QUEUE)"));
            else
                report.ok("label printer", QStringLiteral("%1: CUPS queue %2").arg(porta, queue));
            return;
        }
    } catch (const std::exception &e) {
        // Covers the CUPS lookups alone. An exception from the steps below, apart from the
        // PrintError caught there, reaches main(), which reports it under the same label.
        report.fail("label printer", QStringLiteral("CUPS cannot be asked (%1): check cupsd or CUPS_SERVER").arg(QString::fromUtf8(e.what())));
        return;
    }
    const karvo::print::Destination d = karvo::print::destinationFor(porta);
    if (d.kind == karvo::print::Destination::Kind::Tcp) {
        QTcpSocket socket;
        socket.connectToHost(d.host, d.port);
        // Tried before any status query, so that an unreachable printer gets advice on power and
        // network rather than on its language. The probe is closed first, as some printers serve
        // one connection at a time.
        if (!socket.waitForConnected(kWaitMs)) {
            report.fail("label printer", QStringLiteral("%1 does not accept a connection (%2): check the printer's power, network and port")
                                             .arg(porta, socket.errorString()) + fix);
            return;
        }
        socket.disconnectFromHost();
        // Without status queries the accepted connection is all that can be shown. Otherwise
        // control falls through to the status block, which also serves destinations that are not
        // TCP.
        if (!karvo::print::answersHostStatus(d)) {
            report.ok("label printer", QStringLiteral("%1 accepts a connection").arg(porta));
            return;
        }
    }
    if (karvo::print::answersHostStatus(d)) {
        try {
            // Three outcomes are kept apart: an empty value means no answer to the query, a status
            // that is not ready is described in the line, and a PrintError means the query itself
            // could not be made.
            const std::optional<karvo::print::HostStatus> status = karvo::print::queryHostStatus(d);
            if (!status)
                report.fail("label printer", QStringLiteral("%1 did not answer its status query (~HS): check that it speaks ZPL, "
                                                            "or remove ;status=zpl")
                                                 .arg(porta) + fix);
            else if (!status->ready())
                report.fail("label printer", QStringLiteral("%1 says it is not ready: %2").arg(porta, status->describe()));
            else
                report.ok("label printer", QStringLiteral("%1 answers ready").arg(porta));
        } catch (const karvo::print::PrintError &e) {
            report.fail("label printer", QStringLiteral("%1 cannot be asked for its status (%2)").arg(porta, e.detail()) + fix);
        }
        return;
    }
    const QFileInfo target(d.path);
    // A file that does not exist yet counts as writable when its folder is: for /tmp/labels.zpl
    // the test falls back to /tmp. Nothing is created to find out.
    const bool writable = target.exists() ? target.isWritable() : QFileInfo(target.absolutePath()).isWritable();
    if (!writable) {
        report.fail("label printer", QStringLiteral("%1 cannot be written: check the device, its permissions (group lp) or the folder")
                                         .arg(d.path) + fix);
        return;
    }
    report.ok("label printer", QStringLiteral("%1 can be written").arg(d.path));
}

// A login to the traceability service with the configured account; nothing is reported to it.
void checkTraceability(Report &report, karvo::db::Database &db, int company)
{
    karvo::db::Query q(&db, QStringLiteral("SELECT count(*) FROM karvo_mat.integracao_api WHERE nome = 'ECOTRACE'"));
    q.open();
    // count(*) returns one row even for an empty table, so the field can be read without an
    // isEmpty() test. A plant without the service is a valid set-up and reports OK.
    if (q.field(0).asInteger() == 0) {
        report.ok("traceability", QStringLiteral("not configured (no ECOTRACE row in karvo_mat.integracao_api): weighings are not reported"));
        return;
    }
    // Declared outside the try block so that the handler can still remove it from the error text.
    // It stays empty if loading the account throws.
    QString password;
    try {
        karvo::integration::TFMXAutenticacao account(&db, company, QStringLiteral("ECOTRACE"), 0);
        password = account.SENHA();
        karvo::integration::TFMXEcoTrace service(QString(), 0);
        service.setSQLConexao(&db);
        service.setCodigoEmpresaAutenticacao(company);
        const QString token = service.AutenticacaoExceptionEcoTraceMETODO();
        // A login that raises no exception is still a failure when it yields no token.
        if (token.isEmpty())
            report.fail("traceability", QStringLiteral("%1 answered the login without a token").arg(account.BASEURL()));
        else
            report.ok("traceability", QStringLiteral("%1: login of %2 accepted").arg(account.BASEURL(), account.EMAIL()));
    } catch (const std::exception &e) {
        QString reason = QString::fromUtf8(e.what()).simplified();
        // The length test matters for an empty password: QString::replace with an empty search
        // text would insert *** between all the characters of the message.
        if (password.size() >= 4)
            reason.replace(password, QStringLiteral("***"));
        report.fail("traceability", QStringLiteral("login failed (%1): check url, usuario and senha of the ECOTRACE row and the "
                                                   "company's tax number")
                                        .arg(reason));
    }
}

// Which server of the connection string's list the check reached, and whether it is the primary
// (a standby takes no weighing: libpq's target_session_attrs=read-write skips it).
QString serverReached(karvo::db::Database &db)
{
    // PQhost and PQport tell which server this connection ended up on, while PQconninfo below
    // gives the host and port lists as they were configured. Comparing the two yields the position
    // in the list.
    PGconn *conn = db.handle();
    const QString host = QString::fromUtf8(PQhost(conn));
    const QString port = QString::fromUtf8(PQport(conn));
    // A host that begins with a slash is a socket folder, where the port is just part of the
    // socket's file name, so it is worded differently from host:port.
    QString where = host.startsWith(QLatin1Char('/')) ? QStringLiteral("%1 (socket, port %2)").arg(host, port)
                                                      : QStringLiteral("%1:%2").arg(host, port);
    QStringList hosts;
    QStringList ports;
    if (PQconninfoOption *options = PQconninfo(conn)) {
        // The array ends with an entry whose keyword is null, and an option without a value has a
        // null val. The strings are copied into the lists before PQconninfoFree releases the
        // array.
        for (PQconninfoOption *o = options; o->keyword; ++o) {
            if (qstrcmp(o->keyword, "host") == 0 && o->val)
                hosts = QString::fromUtf8(o->val).split(QLatin1Char(','));
            else if (qstrcmp(o->keyword, "port") == 0 && o->val)
                ports = QString::fromUtf8(o->val).split(QLatin1Char(','));
        }
        PQconninfoFree(options);
    }
    if (hosts.size() > 1) {
        // One port for all the hosts, or one each.
        qsizetype index = 0;
        // The port takes part only when there is one for each host. For hosts "db,db" with ports
        // "5432,5433" and a connection on 5433, entry 0 fails on the port and entry 1 matches,
        // giving "server 2 of 2"; with a single port the host alone decides.
        for (qsizetype i = 0; i < hosts.size(); ++i)
            if (hosts[i] == host && (ports.size() != hosts.size() || ports[i] == port)) {
                index = i;
                break;
            }
        where += QStringLiteral(", server %1 of %2 in the list").arg(index + 1).arg(hosts.size());
    }
    karvo::db::Query q(&db, QStringLiteral("SELECT pg_is_in_recovery()"));
    q.open();
    where += q.field(0).asBoolean() ? QStringLiteral(", a standby (read only)") : QStringLiteral(", the primary");
    return where;
}

} // namespace

// Runs the checks in order of dependence. A database failure ends the run, since the later checks
// read their settings from it; after that a failed check only marks the report, so one run can
// show several things to fix.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("karvo-check"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KARVO_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Checks what the DIF weighing station needs at this workstation: the database, the application role, the "
        "workstation's row, its scale and badge reader, the label printer and the traceability login. Each line "
        "says OK or what to fix; nothing is printed or written. Exit code 0 when every line is OK, 1 when one "
        "failed, 64 for a bad option. Settings: /etc/xdg/karvo/pesagemdif.conf (the environment overrides it)."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption conninfo(QStringLiteral("conninfo"),
                                      QStringLiteral("libpq connection string (default: $KARVO_CONNINFO, else conninfo of "
                                                     "[database] in the settings file)"),
                                      QStringLiteral("string"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("company code (default 1)"), QStringLiteral("code"),
                                     QStringLiteral("1"));
    const QCommandLineOption workstation(QStringLiteral("workstation"),
                                         QStringLiteral("workstation name (default: as the station computes it)"), QStringLiteral("name"));
    parser.addOptions({conninfo, company, workstation});
    // parse() is used because QCommandLineParser::process() would end the program itself with exit
    // code 1 on a bad option, not 64. In return, help and version have to be handled by hand
    // below. A stray argument, as in "karvo-check 2", is refused too.
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "karvo-check: %s\n%s", qUtf8Printable(parser.errorText()), qUtf8Printable(parser.helpText()));
        return 64;
    }
    // Answered before the company code is converted, so --help works even beside an invalid
    // --company.
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qUtf8Printable(parser.helpText()));
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("karvo-check %s\n", KARVO_VERSION);
        return 0;
    }
    bool companyOk = false;
    // The whole text must be a number: "12" is accepted, "12a" or an empty value leads to exit
    // code 64.
    const int companyCode = parser.value(company).toInt(&companyOk);
    if (!companyOk) {
        std::fprintf(stderr, "karvo-check: --company takes a number\n");
        return 64;
    }
    // Lives in main()'s scope because the environment is given a pointer to it; both returns after
    // this point uninstall it first. A name given as " dif01 " becomes "DIF01".
    std::optional<karvo::io::NamedWorkstation> named;
    if (parser.isSet(workstation)) {
        named.emplace(parser.value(workstation).trimmed().toUpper());
        karvo::io::HostEnvironment::install(&*named);
    }

    Report report;
    karvo::db::Database db(QStringLiteral("Data_Base"));
    // The station's own set-up: the application role with the deployment's secret, then the company.
    db.afterConnect = [companyCode](karvo::db::Database &d) { TDataModule_Library::PreparaSessao(d, companyCode); };
    try {
        db.open(parser.isSet(conninfo) ? parser.value(conninfo) : ModuleSettings::conninfo());
        // An older schema fails this line but does not stop the run, and a newer one passes. The
        // queries here share the try block with open(), so an exception from them also ends the
        // run.
        const int version = SchemaVersion::current(db);
        const QString server = serverReached(db);
        if (version < SchemaVersion::kRequired)
            report.fail("database", QStringLiteral("%1: schema version %2, the station needs %3: run karvo-db-upgrade")
                                        .arg(server)
                                        .arg(version)
                                        .arg(SchemaVersion::kRequired));
        else
            report.ok("database", QStringLiteral("connected to %1, schema version %2").arg(server).arg(version));
    } catch (const std::exception &e) {
        report.fail("database", QStringLiteral("cannot connect (%1): check --conninfo, KARVO_CONNINFO or conninfo in the settings "
                                               "file, the server, ~/.pgpass; %2")
                                    .arg(QString::fromUtf8(e.what()).simplified(), ModuleSettings::secretHint()));
        karvo::io::HostEnvironment::install(nullptr);
        return 1;
    }

    checkApplicationRole(report, db);
    // Read after the environment was installed above, so that a name given with --workstation can
    // take effect.
    const QString name = NomeEstacao();
    TParametrizacaoPeriferico p;
    try {
        // A load error becomes a line of the report, and the printer and traceability checks below
        // still run, as they need only the company code.
        p = CarregaParametrizacaoPeriferico(companyCode, name);
    } catch (const std::exception &e) {
        report.fail("workstation", QString::fromUtf8(e.what()).simplified());
    }
    if (!p.Parametrizado) {
        if (!report.failed())
            report.fail("workstation", QStringLiteral("no row for company %1 and workstation \"%2\" in karvo_pcp.parametro_balanca: "
                                                      "add one (technician guide) or pass --workstation")
                                           .arg(companyCode)
                                           .arg(name));
    } else {
        // A station not marked for the DIF fails here, yet its scale and badge reader are still
        // checked.
        if (p.terminalDIF == 1)
            report.ok("workstation", QStringLiteral("\"%1\" of company %2").arg(name).arg(companyCode));
        else
            report.fail("workstation", QStringLiteral("\"%1\" is not a DIF station: set terminal_dif = 1").arg(name));
        checkScale(report, p);
        checkBadgeReader(report, p);
    }
    // The two functions share one signature, which lets them sit in one list, and each call has
    // its own try block so that a printer error does not skip the traceability check. A function
    // added here needs that signature and its own label in the handler, where anything but
    // checkLabelPrinter is called traceability.
    for (auto check : {checkLabelPrinter, checkTraceability}) {
        try {
            check(report, db, companyCode);
        } catch (const std::exception &e) {
            report.fail(check == checkLabelPrinter ? "label printer" : "traceability", QString::fromUtf8(e.what()).simplified());
        }
    }
    karvo::io::HostEnvironment::install(nullptr);
    return report.failed() ? 1 : 0;
}
