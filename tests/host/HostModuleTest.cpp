// karvo-host's side of the module's edge: the exit code it answers for each outcome, and the
// options it refuses.

#include "HostModule.h"
#include "HostOptions.h"
#include "StartFailure.h"

#include "platform/ui/ScriptedDialogs.h"

#include "support/TestDatabase.h"
#include "support/TestPrinters.h"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Closes whatever modal window comes up (error boxes, the modal station) and keeps its text.
class ModalCloser
{
public:
    ModalCloser()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w)
                return;
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                seen << box->text();
                box->accept();
            } else if (auto *memo = w->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))) {
                seen << memo->toPlainText(); // the module's error dialog: what the operator reads
                w->close();
            } else {
                seen << w->windowTitle();
                w->close();
            }
        });
        m_timer.start();
    }
    QStringList seen;

private:
    QTimer m_timer;
};

TEST(HostModule, ExitCodeFollowsWhatTheModuleReports)
{
    const struct
    {
        const char *name;
        const char *arrange; // statement run as the superuser first, or nullptr
        const char *library;
        int exitCode;
        const char *errorContains;
        const char *boxContains; // what the operator reads in the error box
    } cases[] = {
        {"station opened and closed", nullptr, KARVO_MODULE_PATH, ExitOk, "", ""},
        {"session cannot be taken", "DROP FUNCTION pkg_karvo.get_empresa()", KARVO_MODULE_PATH, ExitModuleFailed,
         "could not take the database session", "get_empresa"},
        {"plant schema older than the module needs", "DELETE FROM karvo.schema_version WHERE version > 1", KARVO_MODULE_PATH,
         ExitModuleFailed, "karvo-db-upgrade", "upgrade it with karvo-db-upgrade"},
        {"no module there", nullptr, KARVO_MODULE_PATH ".missing", ExitLoad, "no such file", ""},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        karvo::test::TestDatabase db;
        if (tc.arrange)
            db.exec(QString::fromUtf8(tc.arrange));
        PGconn *conn = db.connectRaw();
        ModalCloser closer;
        QString error;
        EXPECT_EQ(runModule(QString::fromUtf8(tc.library), conn, true, error), tc.exitCode) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(tc.errorContains))) << error.toStdString();
        if (tc.exitCode == ExitModuleFailed) {
            // The operator read what failed, not an empty box.
            ASSERT_EQ(closer.seen.size(), 1) << closer.seen.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(closer.seen[0].contains(QString::fromUtf8(tc.boxContains))) << closer.seen[0].toStdString();
        }
        // Whatever happened, the module is unloaded and the host's session still works.
        EXPECT_EQ(dlopen(KARVO_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
        EXPECT_EQ(PQstatus(conn), CONNECTION_OK);
        PQfinish(conn);
    }
}

TEST(HostOptions, APasswordOnTheCommandLineIsRefused)
{
    const struct
    {
        const char *conninfo;
        bool accepted;
    } cases[] = {
        {"host=db.plant dbname=karvo user=op1", true},
        {"host=db.plant user=op1 password=segredo", false},
        {"host=db.plant user=op1 password='com espaço'", false},
        {"postgresql://op1:segredo@db.plant/karvo", false},
        {"postgresql://op1@db.plant/karvo", true},
    };
    for (const auto &tc : cases) {
        HostOptions options;
        QString error;
        EXPECT_EQ(parseHostOptions({QStringLiteral("karvo-host"), QStringLiteral("--conninfo"), QString::fromUtf8(tc.conninfo)},
                                   options, error),
                  tc.accepted)
            << tc.conninfo;
        if (!tc.accepted) {
            EXPECT_TRUE(error.contains(QStringLiteral("~/.pgpass")) && error.contains(QStringLiteral("PGPASSFILE")) &&
                        error.contains(QStringLiteral("PGPASSWORD")))
                << error.toStdString();
        }
    }

    // The program itself stops there, before any connection, with its usage exit code.
    QProcess host;
    host.start(QStringLiteral(KARVO_HOST_PATH), {QStringLiteral("--conninfo"), QStringLiteral("host=127.0.0.1 port=1 password=segredo")});
    ASSERT_TRUE(host.waitForFinished(30000));
    EXPECT_EQ(host.exitCode(), ExitUsage);
    const QString err = QString::fromUtf8(host.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("~/.pgpass"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("segredo")));
}

// A workstation configured with a secret the database does not know never loads the module.
TEST(HostProgram, AWrongApplicationSecretStopsItWithTheDatabaseExitCode)
{
    karvo::test::TestDatabase db;
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KARVO_ROLE_PASSWORD"), QString(29, QLatin1Char('W')));
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(KARVO_HOST_PATH), {QStringLiteral("--conninfo"), db.conninfo()});
    ASSERT_TRUE(host.waitForFinished(30000));
    EXPECT_EQ(host.exitCode(), ExitDatabase);
    const QString err = QString::fromUtf8(host.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("cannot set the session up")) && err.contains(QStringLiteral("inválida")))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QString(29, QLatin1Char('W'))));
}

// A database address that takes the connection and never answers (a server stuck, or a
// firewall that swallows the traffic) stops the host within its connect time-out instead of
// holding it without end.
TEST(HostProgram, ADatabaseThatNeverAnswersStopsItWithinTheConnectTimeout)
{
    QTcpServer mudo; // listens, and the kernel takes the connection; nobody ever answers it
    ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost));
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KARVO_DB_CONNECT_TIMEOUT"), QStringLiteral("2"));
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(KARVO_HOST_PATH),
               {QStringLiteral("--conninfo"),
                QStringLiteral("host=127.0.0.1 port=%1 dbname=karvo user=karvo_op sslmode=disable").arg(mudo.serverPort())});
    ASSERT_TRUE(host.waitForFinished(30000)) << "the host waited without end for a silent database";
    EXPECT_EQ(host.exitCode(), ExitDatabase);
    const QString err = QString::fromUtf8(host.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("cannot connect to the database")) && err.contains(QStringLiteral("timeout")))
        << err.toStdString();
}

// A station that cannot start before the module ran (started from the desktop menu without a
// connection, say) tells the operator in an error box, in the session's language, what failed
// and what to do; the technical text is in it too.
TEST(HostProgram, AFailureToStartIsShownWithWhatToDoInTheSessionsLanguage)
{
    const struct
    {
        int exitCode;
        int language;
        const char *headline;
        const char *whatToDo;
    } cases[] = {
        {ExitDatabase, 1, "A estação de pesagem não pôde ser iniciada.", "conninfo em [database] de /etc/xdg/karvo/pesagemdif.conf"},
        {ExitModuleFailed, 3, "The weighing station could not be started.", "upgraded with karvo-db-upgrade"},
        {ExitLoad, 2, "No se pudo iniciar la estación de pesaje.", "reinstale el paquete karvo-pesagemdif"},
        {ExitUsage, 9, "A estação de pesagem não pôde ser iniciada.", "Opções inválidas"},
    };
    EXPECT_FALSE(onOperatorsDisplay()) << "the tests run offscreen, where nobody would see a dialog";
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.exitCode);
        karvo::ui::ScriptedDialogs dialogs;
        showStartFailure(tc.exitCode, QStringLiteral("cannot connect to the database: no such socket"), tc.language);
        ASSERT_EQ(dialogs.shown().size(), 1);
        const auto shown = dialogs.shown()[0];
        EXPECT_EQ(shown.icon, karvo::ui::Icon::Error);
        EXPECT_TRUE(shown.text.startsWith(QString::fromUtf8(tc.headline))) << shown.text.toStdString();
        EXPECT_TRUE(shown.text.contains(QString::fromUtf8(tc.whatToDo))) << shown.text.toStdString();
        EXPECT_TRUE(shown.text.endsWith(QStringLiteral("cannot connect to the database: no such socket"))) << shown.text.toStdString();
    }
}

// Every command of the package answers --help and --version with exit code 0 (its manual page
// is made from them).
TEST(HostProgram, AnswersHelpAndVersion)
{
    for (const char *option : {"--help", "--version"}) {
        QProcess host;
        host.start(QStringLiteral(KARVO_HOST_PATH), {QString::fromLatin1(option)});
        ASSERT_TRUE(host.waitForFinished(30000));
        EXPECT_EQ(host.exitCode(), 0) << option;
        const QString out = QString::fromUtf8(host.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QLatin1String(qstrcmp(option, "--help") == 0 ? "--conninfo" : "karvo-host 1."))) << out.toStdString();
    }
}

} // namespace
