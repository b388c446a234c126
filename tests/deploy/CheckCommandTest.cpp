// karvo-check at the demo workstation: every line OK with the scale simulator streaming and
// a serial badge reader present; each broken piece fails its own line and the exit code.

#include "DeployProcess.h"
#include "PrinterSimulator.h"
#include "peripherals/PortHelpers.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using karvo::test::CommandResult;
using karvo::test::runCommand;

// The scale simulator on a free TCP port, streaming the demo workstation's readings.
class ScaleSim
{
public:
    explicit ScaleSim(const QStringList &args = {})
    {
        // Port 0 lets the system pick a free port, so parallel runs do not collide; the
        // simulator's first output line tells which one it got.
        m_process.start(QStringLiteral("python3"), QStringList{karvo::test::sourceRoot() + QStringLiteral("/tools/scale_sim.py"),
                                                               QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--no-stdin")} +
                                                       args);
        // ASSERT macros cannot be used in a constructor, so a simulator that stays silent for 20
        // seconds is reported with ADD_FAILURE and the port is left at 0.
        if (!m_process.waitForReadyRead(20000)) {
            ADD_FAILURE() << "scale simulator did not start: " << m_process.readAllStandardError().toStdString();
            return;
        }
        const QString ready = QString::fromUtf8(m_process.readLine());
        // Takes the text between "tcp=" and the next space: a line holding "tcp=40123 " gives
        // 40123, and one without the field gives 0.
        m_port = ready.section(QStringLiteral("tcp="), 1).section(QLatin1Char(' '), 0, 0).toInt();
    }
    ~ScaleSim()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

// The traceability service simulator on a free port, accepting one account.
class ServiceSim
{
public:
    ServiceSim()
    {
        m_process.start(QStringLiteral("python3"),
                        {karvo::test::sourceRoot() + QStringLiteral("/tools/service_sim.py"), QStringLiteral("--port"), QStringLiteral("0"),
                         QStringLiteral("--quiet"), QStringLiteral("--email"), QStringLiteral("dif@plant.invalid"), QStringLiteral("--password"),
                         QStringLiteral("right-password-7")});
        QByteArray line;
        // Output can arrive in pieces, so it is gathered until a full line is there. The loop also
        // ends when 20 seconds pass without output or the process exits; if the pattern then finds
        // no port, the value is 0 and the check below fails.
        while (!line.contains('\n') && m_process.waitForReadyRead(20000))
            line += m_process.readAllStandardOutput();
        m_port = QRegularExpression(QStringLiteral("port=(\\d+)")).match(QString::fromUtf8(line)).captured(1).toInt();
        EXPECT_GT(m_port, 0) << line.constData();
    }
    ~ServiceSim()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

// Starts from a workstation on which every check passes, so a test can break one piece and expect
// one failing line. The simulators are members and are built before SetUp, which needs their ports
// for the rows it writes.
class CheckCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The demo workstation's scale is the simulator; its badge reader a serial port; its
        // labels go to a file; the traceability service is the simulator.
        pointScaleAt(sim.port());
        tdb.exec(QStringLiteral("UPDATE karvo_pcp.parametro_balanca SET tipo_leitor = 'S', porta_leitor = '%1' WHERE estacao = 'DEMO-DIF'")
                     .arg(reader.slavePath()));
        setLabelDestination(labels.filePath(QStringLiteral("label.zpl")));
        setServiceAccount(QStringLiteral("right-password-7"));
    }

    void setLabelDestination(const QString &porta)
    {
        tdb.exec(QStringLiteral("UPDATE karvo_pec.parametros SET porta_impressao_etq_abate = '%1' WHERE codigo_empresa = 1").arg(porta));
    }

    void setServiceAccount(const QString &password)
    {
        tdb.exec(QStringLiteral("UPDATE karvo_mat.integracao_api SET url = 'http://127.0.0.1:%1', usuario = 'dif@plant.invalid', "
                                "senha = '%2' WHERE nome = 'ECOTRACE'")
                     .arg(service.port())
                     .arg(password));
    }

    void pointScaleAt(int port)
    {
        tdb.exec(QStringLiteral("UPDATE karvo_pcp.parametro_balanca_item SET ip_porta = %1 WHERE id_parametro_balanca_item = 1").arg(port));
    }

    CommandResult check(const QStringList &extra = {}, const QString &conninfo = {}) const
    {
        // extra comes last, so a test can repeat an option: the unknown workstation case passes
        // --workstation a second time and relies on the later value being taken. An empty conninfo
        // means the test database's own.
        return runCommand(QStringLiteral(KARVO_CHECK_PATH),
                          QStringList{QStringLiteral("--conninfo"), conninfo.isEmpty() ? tdb.conninfo() : conninfo,
                                      QStringLiteral("--workstation"), QStringLiteral("DEMO-DIF")} +
                              extra);
    }

    // The line of one check ("OK   scale ...", "FAIL scale ...").
    static QString lineOf(const CommandResult &r, const QString &what)
    {
        // The status takes five characters, "OK   " or "FAIL ", so mid(5) starts at the check's
        // name. The space after the name keeps "scale" from matching a longer word such as
        // "scales".
        for (const QString &line : r.out.split(QLatin1Char('\n')))
            if (line.mid(5).startsWith(what + QLatin1Char(' ')))
                return line;
        // A check that printed no line gives an empty string, and the OK, FAIL and text
        // comparisons on it then fail.
        return {};
    }

    karvo::test::TestDatabase tdb;
    ScaleSim sim;
    ServiceSim service;
    karvo::test::Pty reader;
    QTemporaryDir labels;
};

TEST_F(CheckCommand, DemoWorkstationIsAllOk)
{
    const CommandResult r = check();
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out) << qPrintable(r.err);
    EXPECT_TRUE(lineOf(r, QStringLiteral("database")).startsWith(QStringLiteral("OK"))) << qPrintable(r.out);
    EXPECT_TRUE(lineOf(r, QStringLiteral("database")).contains(QStringLiteral("schema version")));
    EXPECT_TRUE(lineOf(r, QStringLiteral("application role")).contains(QStringLiteral("holds no rights of its own"))) << qPrintable(r.out);
    EXPECT_TRUE(lineOf(r, QStringLiteral("workstation")).startsWith(QStringLiteral("OK"))) << qPrintable(r.out);
    EXPECT_TRUE(lineOf(r, QStringLiteral("scale")).startsWith(QStringLiteral("OK"))) << qPrintable(r.out);
    EXPECT_TRUE(lineOf(r, QStringLiteral("scale")).contains(QStringLiteral(" kg ("))) << qPrintable(r.out);
    EXPECT_TRUE(lineOf(r, QStringLiteral("badge reader")).contains(reader.slavePath())) << qPrintable(r.out);
    EXPECT_TRUE(lineOf(r, QStringLiteral("label printer")).startsWith(QStringLiteral("OK"))) << qPrintable(r.out);
    EXPECT_TRUE(lineOf(r, QStringLiteral("traceability")).contains(QStringLiteral("login of dif@plant.invalid accepted"))) << qPrintable(r.out);
    // Checking prints nothing.
    EXPECT_FALSE(QFile::exists(labels.filePath(QStringLiteral("label.zpl"))));
    EXPECT_FALSE(r.out.contains(QStringLiteral("FAIL")));
}

// With a list of servers (a primary and its standby) the database line says which one of the
// list it reached and whether that one is the primary.
TEST_F(CheckCommand, NamesTheServerOfTheListItReached)
{
    // Listening and closing again gives a port number that was free a moment ago, so a connection
    // to it is refused at once instead of timing out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int closedPort = closed.serverPort();
    closed.close();
    const QString own = tdb.conninfo();
    const QString socketDir = own.section(QStringLiteral("host="), 1).section(QLatin1Char(' '), 0, 0);
    const QString port = own.section(QStringLiteral("port="), 1).section(QLatin1Char(' '), 0, 0);
    QString list = own;
    list.replace(QStringLiteral("host=%1").arg(socketDir), QStringLiteral("host=127.0.0.1,%1").arg(socketDir))
        .replace(QStringLiteral("port=%1").arg(port), QStringLiteral("port=%1,%2").arg(closedPort).arg(port));
    // read-write makes libpq pass over a server that does not accept writes, which is how a list
    // finds the primary. The 3 seconds apply to each host in turn.
    list += QStringLiteral(" target_session_attrs=read-write connect_timeout=3");
    // Without this check a conninfo in another form would leave the list unchanged, and the test
    // would go on with a single server.
    ASSERT_TRUE(list.contains(QStringLiteral("127.0.0.1,"))) << qPrintable(list);
    const CommandResult r = check({}, list);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out) << qPrintable(r.err);
    EXPECT_TRUE(lineOf(r, QStringLiteral("database"))
                    .contains(QStringLiteral("connected to %1 (socket, port %2), server 2 of 2 in the list, the primary").arg(socketDir, port)))
        << qPrintable(r.out);
}

TEST_F(CheckCommand, EachBrokenPieceFailsItsOwnLine)
{
    // run breaks one piece and returns the command's result; line names the check that has to
    // fail, and fix is a text its line must hold.
    struct Case
    {
        const char *name;
        std::function<CommandResult()> run;
        const char *line;
        const char *fix;
    };
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int closedPort = closed.serverPort();
    closed.close();
    ScaleSim bracketSim({QStringLiteral("--layout"), QStringLiteral("bracket"), QStringLiteral("--eol"), QStringLiteral("none")});
    karvo::test::PrinterSimulator printer;

    // The cases run in table order and share the database, so a case depends on the state the
    // earlier ones left. Several put back what another broke: the scale keeps a wrong port through
    // two cases until the badge reader case restores it. Moving or removing a case can therefore
    // make a second line fail.
    const Case cases[] = {
        {"database unreachable", [&] { return check({}, QStringLiteral("host=/nonexistent connect_timeout=3 dbname=karvo")); },
         "database", "cannot connect"},
        {"wrong application secret",
         [&] {
             // The child process inherits this process's environment, so the wrong secret is set
             // here and the configured one put back before returning; otherwise the later cases
             // would fail on the database line too.
             const QByteArray configured = qgetenv("KARVO_ROLE_PASSWORD");
             qputenv("KARVO_ROLE_PASSWORD", QByteArray(29, 'W'));
             CommandResult r = check();
             qputenv("KARVO_ROLE_PASSWORD", configured);
             return r;
         },
         "database", "application secret"},
        {"login that holds the application rights itself",
         [&] {
             // Roles belong to the whole server and not to one database, so the name carries the
             // process id to keep parallel runs apart, and the role is dropped afterwards because
             // it would outlast the test database.
             const QString login = QStringLiteral("karvo_t_antigo_%1").arg(QCoreApplication::applicationPid());
             tdb.exec(QStringLiteral("CREATE ROLE %1 LOGIN; GRANT karvo_user TO %1").arg(login));
             CommandResult r = check({}, tdb.adminConninfo().replace(QStringLiteral("user=postgres"), QStringLiteral("user=") + login));
             tdb.exec(QStringLiteral("DROP ROLE %1").arg(login));
             return r;
         },
         "application role", "karvo.separa_logins_role_aplicacao()"},
        {"schema too old",
         [&] {
             // The version rows above 1 are set aside in a table and put back after the check, so
             // the schema passes for version 1 during this one run and the later cases find it
             // current again.
             tdb.exec(QStringLiteral("CREATE TABLE public.kept_versions AS SELECT * FROM karvo.schema_version WHERE version > 1"));
             tdb.exec(QStringLiteral("DELETE FROM karvo.schema_version WHERE version > 1"));
             CommandResult r = check();
             tdb.exec(QStringLiteral("INSERT INTO karvo.schema_version SELECT * FROM public.kept_versions; DROP TABLE public.kept_versions"));
             return r;
         },
         "database", "karvo-db-upgrade"},
        {"unknown workstation", [&] { return check({QStringLiteral("--workstation"), QStringLiteral("NO-SUCH-PC")}); }, "workstation",
         "no row for company 1"},
        {"scale not listening",
         [&] {
             pointScaleAt(closedPort);
             return check();
         },
         "scale", "cannot connect to 127.0.0.1"},
        {"scale sends another format",
         [&] {
             pointScaleAt(bracketSim.port());
             return check();
         },
         "scale", "no complete reading"},
        {"badge reader port missing",
         [&] {
             // The scale goes back to the working simulator first, or its line would fail next to
             // the badge reader's.
             pointScaleAt(sim.port());
             tdb.exec(QStringLiteral("UPDATE karvo_pcp.parametro_balanca SET porta_leitor = '/dev/karvo-no-such-reader' WHERE estacao = 'DEMO-DIF'"));
             return check();
         },
         "badge reader", "cannot open /dev/karvo-no-such-reader"},
        {"label printer not listening",
         [&] {
             tdb.exec(QStringLiteral("UPDATE karvo_pcp.parametro_balanca SET porta_leitor = '%1' WHERE estacao = 'DEMO-DIF'").arg(reader.slavePath()));
             setLabelDestination(QStringLiteral("127.0.0.1:%1").arg(closedPort));
             return check();
         },
         "label printer", "does not accept a connection"},
        {"label folder missing",
         [&] {
             setLabelDestination(QStringLiteral("/nonexistent-karvo/label.zpl"));
             return check();
         },
         "label printer", "cannot be written"},
        {"label printer paused",
         [&] {
             printer.command(QStringLiteral("paused"));
             // The suffix asks for the printer's status, so a printer that accepts the connection
             // can still fail the check. The next case relies on this destination staying in
             // place.
             setLabelDestination(printer.destination() + QStringLiteral(";status=zpl"));
             return check();
         },
         "label printer", "says it is not ready: paused"},
        {"label printer that does not answer its status query",
         [&] {
             printer.command(QStringLiteral("noread"));
             return check();
         },
         "label printer", "did not answer its status query"},
        {"traceability account refused",
         [&] {
             setLabelDestination(labels.filePath(QStringLiteral("label.zpl")));
             setServiceAccount(QStringLiteral("wrong-password-9"));
             return check();
         },
         "traceability", "login failed"},
    };
    for (const Case &c : cases) {
        const CommandResult r = c.run();
        EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << qPrintable(r.out);
        const QString line = lineOf(r, QString::fromLatin1(c.line));
        EXPECT_TRUE(line.startsWith(QStringLiteral("FAIL"))) << c.name << "\n" << qPrintable(r.out);
        EXPECT_TRUE(line.contains(QString::fromLatin1(c.fix))) << c.name << "\n" << qPrintable(r.out);
        // Only the broken piece fails, and no password is shown.
        EXPECT_EQ(r.out.count(QStringLiteral("FAIL")), 1) << c.name << "\n" << qPrintable(r.out);
        // Both service passwords used in these tests contain "password-", so this one search
        // covers the accepted and the refused one.
        EXPECT_FALSE(r.out.contains(QStringLiteral("password-"))) << c.name << "\n" << qPrintable(r.out);
    }
}

} // namespace

namespace {

// A workstation configured only through its settings file, as a technician does it: the
// connection, the application secret and the workstation's name come from the file, the
// environment overrides it, and the file is refused as ~/.pgpass is when others may read the
// secret or change the file.
TEST_F(CheckCommand, ReadsItsSettingsFileAndRefusesOneOthersMayReadOrChange)
{
    const QString secret = karvo::test::TestDatabase::applicationSecret();
    struct Case
    {
        const char *name;
        QFileDevice::Permissions mode;
        QString fileSecret;
        QString envSecret; // empty: not set
        bool withConninfoOption;
        int exitCode;
        const char *databaseLine; // what the database line holds
        const char *stderrHolds;  // a warning, or ""
    };
    // Mode 640: the owner reads and writes, the group reads, others have no access. The two
    // refused cases add rights for others to it.
    const auto ownerGroup = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    // In the last case the file holds a wrong secret and the environment the right one, so exit
    // code 0 proves which of the two was used. In the third the connection comes from the command
    // line, and the file is refused all the same.
    const Case cases[] = {
        {"mode 640", ownerGroup, secret, {}, false, 0, "OK   database       connected to", ""},
        {"readable by everyone", ownerGroup | QFileDevice::ReadOther, secret, {}, false, 1, "chmod 640",
         "can be read by every user of this computer and holds the application secret"},
        {"writable by everyone", ownerGroup | QFileDevice::ReadOther | QFileDevice::WriteOther, secret, {}, true, 1,
         "chmod o-w", "can be changed by every user of this computer"},
        {"the environment comes first", ownerGroup, QString(29, QLatin1Char('W')), secret, false, 0,
         "OK   database       connected to", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pesagemdif.conf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One value is quoted and one is bare, with a comment line and an empty line around them,
        // so the command must read both forms. Passing both values to one arg call keeps a percent
        // sign in the first from being taken for a placeholder.
        file.write(QStringLiteral("# written by the test\n[database]\nconninfo = \"%1\"\nrole_password=%2\n\n"
                                  "[workstation]\nclient_name=DEMO-DIF\n")
                       .arg(tdb.conninfo(), c.fileSecret)
                       .toUtf8());
        file.close();
        ASSERT_TRUE(QFile::setPermissions(path, c.mode));
        // Works on a copy of the environment, so the test process keeps its own. The variables are
        // removed because the command could otherwise get its connection, workstation name or
        // secret from them, and the file would not be tested.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KARVO_SETTINGS_FILE"), path);
        env.remove(QStringLiteral("KARVO_CONNINFO"));
        env.remove(QStringLiteral("ClientName"));
        if (c.envSecret.isEmpty())
            env.remove(QStringLiteral("KARVO_ROLE_PASSWORD"));
        else
            env.insert(QStringLiteral("KARVO_ROLE_PASSWORD"), c.envSecret);
        const QStringList args = c.withConninfoOption ? QStringList{QStringLiteral("--conninfo"), tdb.conninfo()} : QStringList{};
        const CommandResult r = runCommand(QStringLiteral(KARVO_CHECK_PATH), args, env);
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(r.out) << qPrintable(r.err);
        EXPECT_TRUE(lineOf(r, QStringLiteral("database")).contains(QString::fromUtf8(c.databaseLine))) << qPrintable(r.out);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.stderrHolds))) << qPrintable(r.err);
        if (c.exitCode == 0) { // the workstation's name came from the file
            EXPECT_TRUE(lineOf(r, QStringLiteral("workstation")).contains(QStringLiteral("\"DEMO-DIF\""))) << qPrintable(r.out);
        }
        EXPECT_FALSE(r.out.contains(secret) || r.err.contains(secret));
    }
}

} // namespace
