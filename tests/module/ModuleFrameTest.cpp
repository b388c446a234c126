// The module's frame linked directly: language and parameters from the host's session,
// the clock rule, the module's own connections and the grid localizer.

#include "module/DataModuleLibrary.h"
#include "module/GridLocalizer.h"
#include "module/ModuleGlobals.h"
#include "module/ModuleLifecycle.h"

#include "common/RotinasBanco.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/lang/LanguageDispatcher.h"

#include "integration/Integracao.h"
#include "integration/TraceabilityWorker.h"
#include "integration/UMetodosECOTRACE.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/print/Deadlines.h"
#include "platform/ui/EventWait.h"
#include "platform/ui/ScriptedDialogs.h"

#include "Datasets.h"
#include "PrinterSimulator.h"
#include "ServiceSim.h"
#include "support/TestDatabase.h"
#include "support/TestPrinters.h"

#include <QCloseEvent>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <functional>
#include <optional>

namespace {

// Runs the module inside the test process against a test database, with a raw libpq connection
// playing the host's session. Tests write session rows, call ModuleLifecycle::sincroniza to hand
// them to the module, and then look at its language, parameters, connections and running jobs. The
// tests of the clock rule, the grid localizer and the modal loop need no database. The role's
// secret travels in an environment variable, so the fixture saves and restores it; demoSetting
// reads the same secret from the demo settings file and gives an empty text when the file or the
// key is missing.
QString demoSetting(const QString &key)
{
    QFile file(qEnvironmentVariable("KARVO_SOURCE_ROOT") + QStringLiteral("/db/demo-settings.env"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Comparing with the equals sign included keeps a key from matching a longer one that starts
    // the same way. Only the first equals sign separates, so the value may contain more of them;
    // trimming also drops a CR at the line's end.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

// Each test gets a loaded module, an open host connection and an unchanged secret. A test may
// release the module itself, because TearDown's second release is harmless.
class ModuleFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come first: it creates the DataModule_Library that the tests use directly.
        ModuleLifecycle::ensureLoaded();
        ASSERT_TRUE(DataModule_Library);
        conn = tdb.connectRaw();
        // Kept before a test can overwrite the variable with a wrong secret.
        secret = qgetenv("KARVO_ROLE_PASSWORD");
    }

    void TearDown() override
    {
        // The module goes before the connection it was synchronised with, so that it never holds a
        // handle PQfinish has already freed.
        ModuleLifecycle::releaseAll();
        PQfinish(conn);
        qputenv("KARVO_ROLE_PASSWORD", secret);
    }

    // Takes the text of a VALUES list: name, order number, value. The rows go in through the
    // host's own connection, the one passed to sincroniza. A sync uses them up, so the next one
    // without new rows finds none.
    void sessionRows(const char *values)
    {
        const QByteArray sql = QByteArray("insert into karvo.karvo_session (name, n_value, c_value) values ") + values;
        PGresult *r = PQexec(conn, sql.constData());
        ASSERT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
        PQclear(r);
    }

    int language() const { return DataModule_Library->siLangDispatcher_Main->activeLanguage(); }

    karvo::test::TestDatabase tdb;
    // Owned by the fixture. PQfinish accepts null, so TearDown also works when SetUp stopped
    // before connecting.
    PGconn *conn = nullptr;
    QByteArray secret; // the deployment's, as the test run configured it
};

// A value that is no number, or no row at all, gives language 1. Blanks around the number are
// ignored.
TEST_F(ModuleFrame, LanguageComesFromTheSessionRows)
{
    const struct
    {
        const char *rows;
        int language;
    } cases[] = {
        {"('*BDE*LANGUAGE', 1, '3')", 3},
        {"('*BDE*LANGUAGE', 1, 'x')", 1},
        {"('*BDE*LANGUAGE', 2, '3'), ('*BDE*LANGUAGE', 1, '2')", 2}, // n_value order; the first line wins
        {"('*BDE*LANGUAGE', 1, ' 3 ')", 3},
        {nullptr, 1},
    };
    for (const auto &c : cases) {
        // Starts from 3 so that an expected 1 or 2 has to come from the sync and cannot be left
        // over from the case before.
        DataModule_Library->siLangDispatcher_Main->setActiveLanguage(3);
        if (c.rows)
            sessionRows(c.rows);
        ModuleLifecycle::sincroniza(conn);
        EXPECT_EQ(language(), c.language) << (c.rows ? c.rows : "no rows");
        // The earlier cases did write rows, so an empty list here shows that nothing of them
        // survives into this sync.
        if (!c.rows) {
            EXPECT_TRUE(DataModule_Library->Database1->params().isEmpty());
        }
    }
}

TEST_F(ModuleFrame, SyncAgainReplacesTheParameterList)
{
    // The *BDE* prefix is dropped and the rest becomes NAME=value, in the order of the numbers:
    // SERVER NAME=a, then DEFAULT COMPANY=1.
    sessionRows("('*BDE*SERVER NAME', 1, 'a'), ('*BDE*DEFAULT COMPANY', 2, '1')");
    ModuleLifecycle::sincroniza(conn);
    EXPECT_EQ(DataModule_Library->Database1->params(),
              (QStringList{QStringLiteral("SERVER NAME=a"), QStringLiteral("DEFAULT COMPANY=1")}));
    // Opened by database name, the way a dataset of the module finds its connection.
    karvo::db::Query q;
    q.setDatabaseName(QStringLiteral("DATA_BASE"));
    q.setSql(QStringLiteral("select 1 as one"));
    q.open();
    // No rows were added since the first sync, so the new parameter list is empty instead of
    // keeping the old entries.
    ModuleLifecycle::sincroniza(conn);
    EXPECT_FALSE(q.isActive()) << "a new sync closes the module's datasets";
    EXPECT_TRUE(DataModule_Library->Database1->params().isEmpty());
}

// The limit itself is allowed: 10800 seconds pass and 10801 do not, whichever of the two clocks is
// ahead.
TEST(ClockRule, ThreeHoursEitherWayPassesOneSecondMoreDoesNot)
{
    const QDateTime local(QDate(2026, 12, 15), QTime(12, 0, 0));
    EXPECT_FALSE(ModuleLifecycle::relogioDivergente(local.addSecs(3 * 3600), local));
    EXPECT_TRUE(ModuleLifecycle::relogioDivergente(local.addSecs(3 * 3600 + 1), local));
    EXPECT_FALSE(ModuleLifecycle::relogioDivergente(local.addSecs(-3 * 3600), local));
    EXPECT_TRUE(ModuleLifecycle::relogioDivergente(local.addSecs(-3 * 3600 - 1), local));
    EXPECT_FALSE(ModuleLifecycle::relogioDivergente(local, local));
}

TEST_F(ModuleFrame, OwnConnectionEnablesTheRoleAndSetsTheDefaultCompany)
{
    // Read from the settings file, so this test does not depend on the secret the test run was
    // started with.
    const QString password = demoSetting(QStringLiteral("KARVO_ROLE_PASSWORD"));
    ASSERT_FALSE(password.isEmpty());
    // Must be set before open(), which takes the secret from the environment to enable the role.
    qputenv("KARVO_ROLE_PASSWORD", password.toUtf8());
    karvo::db::Database *db = DataModule_Library->Database1;
    db->params() = QStringList{QStringLiteral("DEFAULT COMPANY=2")};
    db->open(tdb.conninfo());
    karvo::db::Query q(db, QStringLiteral("select current_user::text as who"));
    q.open();
    // current_user is the role in force, so this shows that open() switched to it and did not just
    // log in.
    EXPECT_EQ(q.fieldByName(QStringLiteral("who")).asString(), QStringLiteral("karvo_user"));
    EXPECT_EQ(EmpresaSessao(db).toLongLong(), 2);

    // A worker connection works for the session's company, whatever the parameters say.
    DataModule_Library->SetEmpresa(5);
    // The parameters still say company 2, while the session was just set to 5; the worker has to
    // follow the session.
    auto worker = DataModule_Library->AbreConexaoTrabalho();
    EXPECT_EQ(EmpresaSessao(worker.get()).toLongLong(), 5);

    // The refusal comes from open() itself, and the connection must end up closed, not open
    // without its role. TearDown puts the right secret back.
    qputenv("KARVO_ROLE_PASSWORD", "WRONGPASSWORD0000000000000000");
    EXPECT_THROW(db->open(tdb.conninfo()), karvo::db::DatabaseError);
    EXPECT_FALSE(db->isConnected());
}

// Index 1 is the second section as the file lists it. Spanish stands before Portuguese, so sorting
// the names would select Spanish instead.
TEST(GridLocalizerFile, SelectsTheSecondLanguageOfTheFileInFileOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("traducaodevexpress.ini"));
    GridLocalizer localizer;
    // A missing file is reported by the return value, and text() then answers with the default it
    // is given.
    EXPECT_FALSE(localizer.loadFromFile(path, 1));
    EXPECT_EQ(localizer.text(QStringLiteral("scxGridNoDataInfoText"), QStringLiteral("<No data to display>")),
              QStringLiteral("<No data to display>"));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Spanish]\nscxGridNoDataInfoText=<Sin datos>\n[Portuguese (Brazil)]\nscxGridNoDataInfoText=<Sem dados para exibir>\n");
    file.close();
    ASSERT_TRUE(localizer.loadFromFile(path, 1));
    EXPECT_EQ(localizer.selectedLanguage(), QStringLiteral("Portuguese (Brazil)"));
    EXPECT_EQ(localizer.text(QStringLiteral("scxGridNoDataInfoText"), {}), QStringLiteral("<Sem dados para exibir>"));

    // Truncate removes the two earlier sections. With a single language left, index 1 lies past
    // the end and that one language is used.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[English]\nscxGridNoDataInfoText=<None>\n");
    file.close();
    ASSERT_TRUE(localizer.loadFromFile(path, 1));
    EXPECT_EQ(localizer.selectedLanguage(), QStringLiteral("English"));
}

// Linux lists one directory per thread of the process here, so this counts threads whoever started
// them.
int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// A report the service holds for a minute and a label run on a printer that never takes its
// bytes: LibExit cancels both, joins them, frees the module and leaves no thread behind.
TEST_F(ModuleFrame, LibExitEndsASlowReportAndASilentPrinterAndLeavesNoThread)
{
    sessionRows("('*BDE*DEFAULT COMPANY', 1, '1')");
    ModuleLifecycle::sincroniza(conn);
    karvo::test::ServiceSim sim;
    sim.script(R"({"path": "EnviaClassificacaoAbate", "delay_ms": 60000, "times": -1})");
    // Points the configured service at the simulator, so the report goes there with a demo login.
    tdb.exec(QStringLiteral("UPDATE karvo_mat.integracao_api SET url = '%1', usuario = 'dif@frigorifico.example',"
                            " senha = 'senha-demo' WHERE id_integracao_api IN (1, 2)")
                 .arg(sim.baseUrl()));
    karvo::test::PrinterSimulator silent({QStringLiteral("--silent")});
    ASSERT_TRUE(silent.started());
    // The deadlines are shared by the whole process; they are kept here and put back as soon as
    // the module is released.
    const karvo::print::Deadlines standard = karvo::print::Deadlines::standard();
    karvo::print::Deadlines::setStandard({60000, 60000, 60000}); // only the cancellation can end the send
    sim.requests(); // any thread the control calls leave is part of the baseline
    // Taken after both simulators are up and before the two jobs start, so only the jobs' threads
    // can raise the count.
    const int threadsBefore = threadCount();

    QObject owner;
    using karvo::integration::TraceabilityWorker;
    // The job gets a database name, not the station's connection, and looks up its own connection
    // with it.
    TraceabilityWorker::start(DataModule_Library->Database1, [](const QString &dbName) {
        karvo::integration::TFMXEcoTrace client(QString(), 0);
        // The last two limits are longer than the 60000 the service holds its answer, so no
        // timeout ends the report before the release does.
        client.setTimeouts(3000, 90000, 120000);
        client.setCodigoEmpresaAutenticacao(1);
        client.setDataBaseNameLog(dbName);
        karvo::db::Query ds;
        ds.setDatabase(karvo::db::Database::find(dbName));
        ds.setSql(QString::fromUtf8(karvo::test::kClassificacao));
        ds.open();
        return client.EnviaClassificaoAbateEcotraceMETODO(&ds) ? QStringLiteral("sent") : QStringLiteral("not sent");
    }, &owner);

    TEtiqueta etq;
    etq.imprimeTesteira = true;
    etq.qtdEtiquetas = 1;
    etq.numeroCaixa = QStringLiteral("ISENTO");
    etq.idCarcacaPesagem = 200001.0;
    // Asks the database for today's date, so the label matches the server's day even if the local
    // clock differs.
    etq.dataAbate = QDate::fromString(tdb.scalar(QStringLiteral("select current_date::text")).toString(), Qt::ISODate);
    etq.idLayoutImpressao = tdb.scalar(QStringLiteral("select id_layout_etq_abate from karvo_pec.parametros where codigo_empresa = 1")).toDouble();
    etq.portaImpressora = silent.destination();
    etq.banda = 1;
    const auto label = TGeraEtiquetaTesteira::CriarEtq(etq, false);
    ASSERT_TRUE(label);

    // Both are under way: the service holds the report, the printer is connected and silent.
    ASSERT_TRUE(karvo::ui::processEventsUntil([&] {
        for (const auto &r : sim.requests())
            if (r.path.endsWith(QLatin1String("EnviaClassificacaoAbate")))
                return true;
        return false;
    }, 30000));
    // The condition is never true, so this simply handles events for half a second and gives the
    // label run time to reach its printer.
    karvo::ui::processEventsUntil([] { return false; }, 500);
    // Without these two checks the test could pass with nothing left to cancel.
    ASSERT_EQ(TraceabilityWorker::running(), 1);
    ASSERT_EQ(TGeraEtiquetaTesteira::ExecucoesAtivas(), 1);

    // Returns only once both jobs have ended, which is why the counters are read straight
    // afterwards.
    EXPECT_NO_THROW(ModuleLifecycle::releaseAll());
    karvo::print::Deadlines::setStandard(standard);
    EXPECT_FALSE(DataModule_Library);
    EXPECT_EQ(TraceabilityWorker::running(), 0);
    EXPECT_EQ(TGeraEtiquetaTesteira::ExecucoesAtivas(), 0);
    // The run's object outlives the module, so its result can still be read: not printed, with a
    // reason given.
    EXPECT_FALSE(label->etiquetaImpressa);
    EXPECT_FALSE(label->falha().isEmpty());
    // None of the jobs' threads is left (a helper thread of the control calls may have ended too).
    EXPECT_TRUE(karvo::ui::processEventsUntil([&] { return threadCount() <= threadsBefore; }, 2000))
        << threadCount() << " threads, " << threadsBefore << " before";
}

// What a connection of the module may do: its role, its login and whether a plant table answers.
QString rightsOf(karvo::db::Database &db)
{
    // Gives the role in force, the login and the number of rows found, such as "karvo_user
    // karvo_op 1". Without rights on the table the query throws, so a missing right never looks
    // like a count of 0.
    karvo::db::Query q(&db, QStringLiteral("select current_user::text || ' ' || session_user::text || ' ' || count(*) as r"
                                           " from karvo_pec.registro_abate where id_registro_abate = 100139"));
    q.open();
    return q.fieldByName(QStringLiteral("r")).asString();
}

// A database error carries its text in message(); any other exception falls back to what().
QString errorOf(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const karvo::db::DatabaseError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

// Each kind of connection the module makes from the host's session (a screen's worker, a
// traceability report's, a label run's, the station's reconnection) reaches the plant's tables
// through the module's session set-up with the deployment's secret, and in no other way: with a
// wrong secret or none configured, every one of them is refused.
TEST_F(ModuleFrame, EveryConnectionOfTheModuleGetsTheApplicationRightsOnlyThroughTheSetUp)
{
    const QByteArray configured = secret;
    // The wrong secret further down is also 29 characters long, so it is refused for its content
    // and not for its length.
    ASSERT_EQ(configured.size(), 29) << "the tests run with the demo deployment's secret";
    sessionRows("('*BDE*DEFAULT COMPANY', 1, '1')");
    ModuleLifecycle::sincroniza(conn);
    karvo::db::Database *station = DataModule_Library->Database1;
    // The starting point: after the sync Database1 works on the host's session, which already has
    // the rights. The kinds below each have to earn them again.
    ASSERT_EQ(rightsOf(*station), QStringLiteral("karvo_user karvo_op 1")) << "the host enabled its own session";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    karvo::ui::ScriptedDialogs dialogs; // a label run that fails tells the operator

    using Kind = std::function<QString()>;
    // Each entry makes its connection anew on every call and returns a text to compare, or throws.
    // With three settings each kind therefore runs three times.
    const std::vector<std::pair<const char *, Kind>> kinds = {
        {"worker", [] { return rightsOf(*DataModule_Library->AbreConexaoTrabalho()); }},
        {"traceability report", [] {
             QObject owner;
             // Stays empty until the worker reports, so a worker that never finishes gives "no
             // outcome" instead of an empty text.
             std::optional<QString> outcome;
             auto *worker = karvo::integration::TraceabilityWorker::start(
                 DataModule_Library->Database1,
                 [](const QString &dbName) { return rightsOf(*karvo::integration::ScopedDatabaseName::resolve(dbName)); }, &owner);
             // Success and failure end in the same text, so the caller compares a refusal just
             // like a result.
             QObject::connect(worker, &karvo::integration::TraceabilityWorker::finished, &owner,
                              [&](bool ok, const QString &result, const QString &error) { outcome = ok ? result : error; });
             karvo::ui::processEventsUntil([&] { return outcome.has_value(); }, 30000);
             return outcome.value_or(QStringLiteral("no outcome"));
         }},
        {"label run", [this, &dir] {
             TEtiqueta etq;
             etq.imprimeTesteira = true;
             etq.qtdEtiquetas = 1;
             etq.numeroCaixa = QStringLiteral("ISENTO");
             etq.idCarcacaPesagem = 200001.0;
             etq.dataAbate = QDate::fromString(tdb.scalar(QStringLiteral("select current_date::text")).toString(), Qt::ISODate);
             etq.idLayoutImpressao =
                 tdb.scalar(QStringLiteral("select id_layout_etq_abate from karvo_pec.parametros where codigo_empresa = 1")).toDouble();
             // A file as destination needs no printer, so a failed run can only come from its
             // connection or its data.
             etq.portaImpressora = dir.filePath(QStringLiteral("etiqueta.zpl"));
             etq.banda = 1;
             const auto run = TGeraEtiquetaTesteira::CriarEtq(etq, false);
             if (!run)
                 return QStringLiteral("no run");
             // The run works in the background; its result may be read only after it says it has
             // ended.
             karvo::ui::processEventsUntil([&] { return run->processoTerminado.load(); }, 30000);
             return run->etiquetaImpressa ? QStringLiteral("printed") : run->falha();
         }},
        {"reconnection", [this, station] {
             // Ends the station's server process from outside, so reconnect() has to build a new
             // session. Otherwise the rights would come from the session the host enabled.
             tdb.exec(QStringLiteral("select pg_terminate_backend(%1)").arg(PQbackendPID(station->handle())));
             // The client notices the loss only when it checks, so this repeats the check until it
             // fails.
             karvo::ui::processEventsUntil([&] { return !station->checkConnection(); }, 30000);
             station->reconnect();
             return rightsOf(*station);
         }},
    };
    const struct
    {
        const char *setting;
        QByteArray secret;
    } settings[] = {{"the deployment's secret", configured}, {"a wrong secret", QByteArray(29, 'W')}, {"no secret", {}}};
    for (const auto &setting : settings) {
        // No secret means that the variable is absent, which differs from one that is set but
        // empty.
        if (setting.secret.isEmpty())
            qunsetenv("KARVO_ROLE_PASSWORD");
        else
            qputenv("KARVO_ROLE_PASSWORD", setting.secret);
        const bool right = setting.secret == configured;
        for (const auto &[kind, make] : kinds) {
            QString outcome;
            try {
                outcome = make();
            } catch (const std::exception &e) {
                outcome = errorOf(e);
            }
            // The label run reports whether it printed and not its rights, so it has its own
            // expected text. string_view compares the characters, not the pointers.
            const QString expected = std::string_view(kind) == "label run" ? QStringLiteral("printed")
                                                                            : QStringLiteral("karvo_user karvo_op 1");
            if (right) {
                EXPECT_EQ(outcome, expected) << kind;
                continue;
            }
            // The refusal names what the server refused: the secret, or the missing rights.
            EXPECT_NE(outcome, expected) << kind << " with " << setting.setting;
            EXPECT_TRUE(outcome.contains(QStringLiteral("inválida")) || outcome.contains(QStringLiteral("permission denied")))
                << kind << " with " << setting.setting << ": " << qPrintable(outcome);
        }
    }
}

// A window whose close handler may refuse.
class ClosableForm : public QWidget
{
public:
    // Starts by refusing, so the first close() in the test must leave the window open.
    bool refuse = true;

protected:
    // Ignoring the event makes Qt keep the window; accepting it lets the window close.
    void closeEvent(QCloseEvent *e) override { refuse ? e->ignore() : e->accept(); }
};

TEST(ModalStation, OnlyARealCloseEndsTheModalLoop)
{
    ClosableForm form;
    QStringList steps;
    // All four steps are scheduled before runModal, which blocks: they can run only inside its
    // event loop. The gaps of 250 ms keep them in order.
    QTimer::singleShot(50, &form, [&] {
        form.showMinimized();
        steps << QStringLiteral("minimised");
    });
    QTimer::singleShot(300, &form, [&] {
        form.showNormal();
        steps << QStringLiteral("restored");
    });
    QTimer::singleShot(550, &form, [&] {
        form.close();
        steps << QStringLiteral("close refused");
    });
    QTimer::singleShot(800, &form, [&] {
        // Recorded before the real close: it shows that minimising, restoring and a refused close
        // all left the window open.
        steps << (form.isVisible() ? QStringLiteral("still open") : QStringLiteral("gone"));
        form.refuse = false;
        form.close();
    });
    ModuleLifecycle::runModal(&form);
    // The fourth entry is there only if the loop was still running at 800 ms; a loop that ended
    // earlier would give a shorter list.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("minimised"), QStringLiteral("restored"), QStringLiteral("close refused"),
                                  QStringLiteral("still open")}));
    EXPECT_FALSE(form.isVisible());
}

} // namespace
