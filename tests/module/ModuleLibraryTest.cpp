// The module as a host sees it: loaded with dlopen, driven through its three entry points.

#include "support/TestDatabase.h"
#include "support/TestPrinters.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>

#include <libpq-fe.h>

namespace {

using DBSyncFn = void (*)(void *, void *, void *);
using ExFormFn = void (*)(void *, unsigned char);
using LibExitFn = void (*)();

// Returns the first column of the first row as text. No rows gives an empty string, and so does an
// SQL null, because libpq hands a null over as empty text. EXPECT is used so that the result is
// still cleared after a mismatch.
QString scalar(PGconn *conn, const char *sql)
{
    PGresult *r = PQexec(conn, sql);
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
    const QString v = PQntuples(r) ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
    PQclear(r);
    return v;
}

// For statements that return no rows: a SELECT would end in PGRES_TUPLES_OK and fail the check.
void run(PGconn *conn, const char *sql)
{
    PGresult *r = PQexec(conn, sql);
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
    PQclear(r);
}

// Finds the station by its title, since the tests know nothing of the window's class. Hidden
// windows are found too, so callers check visibility separately; null means that no such window
// exists.
QWidget *stationWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QLatin1String("Pesagem DIF"))
            return w;
    return nullptr;
}

// Plays the host: loads the library, looks up the entry points by name and owns the database
// connection that it hands over.
class ModuleLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW makes an unresolved symbol fail right here instead of at some later call.
        // RTLD_LOCAL keeps the module's symbols out of the global scope, so dlsym is the way in.
        library = dlopen(KARVO_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        // The compiler can't check these casts. The function pointer types have to match the
        // module's exported signatures by hand.
        dbSync = reinterpret_cast<DBSyncFn>(dlsym(library, "DBSync"));
        exForm = reinterpret_cast<ExFormFn>(dlsym(library, "Ex_F_PesagemDIF"));
        libExit = reinterpret_cast<LibExitFn>(dlsym(library, "LibExit"));
        ASSERT_TRUE(dbSync && exForm && libExit);
        conn = tdb.connectRaw();
    }

    // The order matters: LibExit has to run while the library's code is still mapped, and before
    // the connection it was given is closed. The checks are needed because TearDown also runs
    // after SetUp stopped at a failed ASSERT.
    void TearDown() override
    {
        if (libExit)
            libExit();
        if (library)
            dlclose(library);
        if (conn)
            PQfinish(conn);
    }

    // Sets this session's clock hours ahead of the workstation's.
    void shiftServerClock(int hours)
    {
        // Only the session's time zone changes, so the server's local time moves while the instant
        // stays the same. On a workstation at UTC-3, hours = 2 gives -180 + 120 = -60 minutes,
        // written as -01:00, and hours = -5 gives -08:00.
        const int offsetMinutes = QDateTime::currentDateTime().offsetFromUtc() / 60 + hours * 60;
        // The sign is written apart from the absolute values because an offset of -30 minutes has
        // zero hours and would otherwise lose its minus.
        const QByteArray sql = QStringLiteral("SET TIME ZONE INTERVAL '%1%2:%3' HOUR TO MINUTE")
                                   .arg(offsetMinutes < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                                   .arg(qAbs(offsetMinutes) / 60, 2, 10, QLatin1Char('0'))
                                   .arg(qAbs(offsetMinutes) % 60, 2, 10, QLatin1Char('0'))
                                   .toUtf8();
        run(conn, sql.constData());
    }

    karvo::test::TestDatabase tdb;
    void *library = nullptr;
    DBSyncFn dbSync = nullptr;
    ExFormFn exForm = nullptr;
    LibExitFn libExit = nullptr;
    PGconn *conn = nullptr;
};

// Reads the dynamic symbol table, which is what a host can link to or look up. One more exported
// symbol fails this test just as a missing one does.
TEST(ModuleExports, ExactlyTheThreeEntryPoints)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--extern-only"), QStringLiteral("--defined-only"), QStringLiteral(KARVO_MODULE_PATH)});
    ASSERT_TRUE(nm.waitForFinished(30000));
    QStringList symbols;
    // The name is the last field of a line from nm, after the address and the type letter. Sorting
    // then makes the comparison independent of the order of the listing.
    for (const QString &line : QString::fromLatin1(nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        symbols << line.section(QLatin1Char(' '), -1);
    symbols.sort();
    EXPECT_EQ(symbols, (QStringList{QStringLiteral("DBSync"), QStringLiteral("Ex_F_PesagemDIF"), QStringLiteral("LibExit")}));
}

TEST_F(ModuleLibrary, SyncConsumesTheHostSessionRowsOnly)
{
    run(conn, "insert into karvo.karvo_session (name, n_value, c_value) values"
              " ('*BDE*LANGUAGE', 1, '3'), ('*BDE*DEFAULT COMPANY', 2, '1'), ('OTHER', 3, 'x')");
    // A second session with a language row of its own shows whose rows are consumed. Each
    // connection counts just its own: the host goes from three rows to one, the row named OTHER,
    // and this one keeps its single row.
    PGconn *other = tdb.connectRaw();
    run(other, "insert into karvo.karvo_session (name, n_value, c_value) values ('*BDE*LANGUAGE', 1, '2')");

    dbSync(nullptr, conn, nullptr);
    EXPECT_EQ(scalar(conn, "select count(*) from karvo.karvo_session where name like '*BDE*%'"), QStringLiteral("0"));
    EXPECT_EQ(scalar(conn, "select count(*) from karvo.karvo_session"), QStringLiteral("1"));
    EXPECT_EQ(scalar(other, "select count(*) from karvo.karvo_session"), QStringLiteral("1"));
    PQfinish(other);

    // The module works on the host's session and leaves it open.
    libExit();
    EXPECT_EQ(PQstatus(conn), CONNECTION_OK);
    EXPECT_EQ(scalar(conn, "select 1"), QStringLiteral("1"));
}

TEST_F(ModuleLibrary, ModelessStationStaysOpenUntilLibExit)
{
    dbSync(nullptr, conn, nullptr);
    // With 0 the station is modeless: the call returns at once and the window stays up, owned by
    // the module until LibExit.
    exForm(nullptr, 0);
    QWidget *station = stationWindow();
    ASSERT_NE(station, nullptr);
    EXPECT_TRUE(station->isVisible());
    libExit();
    EXPECT_EQ(stationWindow(), nullptr);
    libExit(); // a second release frees nothing
}

TEST_F(ModuleLibrary, ModalStationOpensWhenTheClocksAgreeAndIsFreedAfterwards)
{
    // Two hours is inside the three that the clock rule permits, so the station has to open.
    shiftServerClock(2);
    dbSync(nullptr, conn, nullptr);
    bool sawStation = false;
    // Queued before the call because a modal exForm blocks. The timer fires inside the modal loop,
    // checks the station and closes it, which lets exForm return.
    QTimer::singleShot(0, qApp, [&] {
        QWidget *station = stationWindow();
        sawStation = station && station->isVisible() && station->isModal();
        if (station)
            station->close();
    });
    exForm(nullptr, 1);
    EXPECT_TRUE(sawStation);
    EXPECT_EQ(stationWindow(), nullptr);
}

TEST_F(ModuleLibrary, ModalStationRefusedWhenTheServerClockIsFarOff)
{
    // Five hours behind is beyond the limit of three, so a warning takes the place of the station.
    shiftServerClock(-5);
    dbSync(nullptr, conn, nullptr);
    QString warning;
    bool stationShown = false;
    QTimer::singleShot(0, qApp, [&] {
        stationShown = stationWindow() && stationWindow()->isVisible();
        // The cast gives null for anything but a message box, so the warning text stays empty and
        // the comparison below fails if something else came up.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            warning = box->text();
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            box->accept();
        }
    });
    exForm(nullptr, 1);
    EXPECT_EQ(warning, QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
    EXPECT_FALSE(stationShown);
    EXPECT_EQ(stationWindow(), nullptr);
}

// Closes whatever modal window comes up (error boxes, the modal station) and keeps its text.
class ModalCloser
{
public:
    // Create it before the blocking call. Modal loops still deliver timer events on this thread,
    // so the poll runs inside them and unblocks the caller. The timer is both sender and context,
    // so the connection ends with this object.
    ModalCloser()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w)
                return;
            // A message box is accepted and its text kept; another window is closed and its title
            // kept. One window is handled per tick, so a box that appears after another is caught
            // on a later tick.
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                seen << box->text();
                box->accept();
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

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// The failure text is a dynamic property on the application object, so a host can read it without
// linking to the module. A property that was never set reads as an empty string.
QString moduleFailure()
{
    return qApp->property("_karvo_module_failure").toString();
}

TEST_F(ModuleLibrary, AnEntryPointCalledOutOfOrderReturnsAndReportsItsFailure)
{
    // Without the host's session the station cannot open: the call returns, says why, and
    // the operator is told.
    ModalCloser closer;
    // DBSync is skipped on purpose, so the module has no session to work with.
    exForm(nullptr, 1);
    EXPECT_TRUE(moduleFailure().startsWith(QStringLiteral("O módulo não está conectado ao banco de dados do sistema")))
        << moduleFailure().toStdString();
    EXPECT_FALSE(closer.seen.isEmpty());
    EXPECT_EQ(stationWindow(), nullptr);
}

// The host's database failing at each step of the entry points: every call returns, the
// failure is readable by the host, the station refuses to open, and after LibExit nothing of
// the module is left loaded or running.
TEST(ModuleEdge, ADatabaseFailingAtEachStepNeverBreaksTheEntryPoints)
{
    using Step = std::function<void(karvo::test::TestDatabase &, PGconn *&)>;
    // Ends the sessions of this role from the server's side. The host's pointer stays non-null but
    // dead, unlike the case where no connection is handed over.
    const Step dropSession = [](karvo::test::TestDatabase &db, PGconn *&) {
        db.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                               " WHERE datname = current_database() AND usename = 'karvo_op'"));
    };
    const struct
    {
        const char *name;
        // Takes the connection by reference because one case finishes it and sets it to null,
        // which also keeps the cleanup at the end from finishing it twice.
        Step arrange; // before DBSync
        bool syncFails;
        Step between; // after DBSync, before the station
        const char *failureContains;
    } cases[] = {
        {"no connection handed over", [](karvo::test::TestDatabase &, PGconn *&c) { PQfinish(c); c = nullptr; }, true, {},
         "não informou a conexão"},
        {"connection lost", dropSession, true, {}, ""},
        {"session table unreadable",
         [](karvo::test::TestDatabase &db, PGconn *&) { db.exec(QStringLiteral("ALTER TABLE karvo.karvo_session RENAME TO karvo_session_x")); },
         true, {}, "karvo_session"},
        {"company lookup fails",
         [](karvo::test::TestDatabase &db, PGconn *&) { db.exec(QStringLiteral("DROP FUNCTION pkg_karvo.get_empresa()")); }, true,
         {}, "get_empresa"},
        {"server gone before the station opens", {}, false, dropSession, ""},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        // A fresh database per case, since some of them rename a table or drop a function and
        // would spoil the ones that follow.
        karvo::test::TestDatabase db;
        PGconn *conn = db.connectRaw();
        // Counted before the library is loaded, so threads started by loading it are also expected
        // to be gone at the end.
        const int threadsBefore = threadCount();
        void *lib = dlopen(KARVO_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        auto sync = reinterpret_cast<DBSyncFn>(dlsym(lib, "DBSync"));
        auto form = reinterpret_cast<ExFormFn>(dlsym(lib, "Ex_F_PesagemDIF"));
        auto release = reinterpret_cast<LibExitFn>(dlsym(lib, "LibExit"));
        {
            ModalCloser closer;
            if (tc.arrange)
                tc.arrange(db, conn);
            sync(nullptr, conn, nullptr);
            // The failure has to be empty exactly when the sync is expected to succeed. In the
            // last case it is empty here, and the text appears only once the station is asked for.
            EXPECT_EQ(moduleFailure().isEmpty(), !tc.syncFails) << moduleFailure().toStdString();
            EXPECT_TRUE(moduleFailure().contains(QString::fromUtf8(tc.failureContains))) << moduleFailure().toStdString();
            if (tc.between)
                tc.between(db, conn);
            form(nullptr, 1);
            EXPECT_FALSE(moduleFailure().isEmpty());
            EXPECT_EQ(stationWindow(), nullptr);
            EXPECT_FALSE(closer.seen.isEmpty()); // the operator was told
            // Releasing also clears the failure text, so a host doesn't read an old error after
            // LibExit.
            release();
            EXPECT_EQ(moduleFailure(), QString());
        }
        dlclose(lib);
        // With RTLD_NOLOAD, dlopen returns a handle only for a library that is already in memory.
        // Null therefore proves that dlclose really unloaded it.
        EXPECT_EQ(dlopen(KARVO_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module is still loaded";
        EXPECT_EQ(threadCount(), threadsBefore);
        if (conn)
            PQfinish(conn);
    }
}

TEST_F(ModuleLibrary, AWorkstationNameLongerThanTheDatabaseKeepsTheStationClosed)
{
    // 61 characters is one more than the 60 accepted, the smallest length that is refused.
    const QByteArray longName(61, 'W');
    // Set before DBSync and removed right after the station call, so the long name covers both
    // entry points but doesn't reach later tests.
    qputenv("ClientName", longName);
    dbSync(nullptr, conn, nullptr);
    ModalCloser closer;
    exForm(nullptr, 1);
    qunsetenv("ClientName");
    EXPECT_EQ(stationWindow(), nullptr);
    const QString expected = QStringLiteral("O nome desta estação (\"%1\", 61 caracteres) passa dos 60 caracteres")
                                 .arg(QString::fromLatin1(longName));
    EXPECT_TRUE(moduleFailure().startsWith(expected)) << moduleFailure().toStdString();
}

} // namespace
