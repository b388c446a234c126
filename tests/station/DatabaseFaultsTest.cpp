// The station under database faults: a failed statement inside the transaction it keeps open,
// a row another session holds past the lock limit, a server process that stops answering, and
// a database server restart. Each time the operator is told, nothing is written twice, and
// the next half weighs without reopening the station.

#include "StationFixture.h"

#include "platform/db/ConnectionLimits.h"
#include "forms/ModuleSounds.h"
#include "platform/ui/EventWait.h"
#include "support/ManualRetryClock.h"
#include "support/TcpRelay.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <QEvent>

#include <csignal>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include <libpq-fe.h>

using karvo::db::ConnectionLimits;

namespace {

// Halves of the demo day: record 100200 ("1200...") and 100201 ("1201...").
const char *const kPesadas =
    "select count(*) from karvo_pec.registro_abate where id_registro_abate = %1 and data_pesagem_banda_%2 is not null";

// A session of the cluster's superuser that holds locks until it ends its transaction.
class Bloqueio
{
public:
    explicit Bloqueio(const QString &conninfo) : m_conn(PQconnectdb(conninfo.toUtf8().constData())) {}
    ~Bloqueio() { PQfinish(m_conn); }
    void exec(const QString &sql)
    {
        PGresult *r = PQexec(m_conn, sql.toUtf8().constData());
        const auto status = PQresultStatus(r);
        EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << PQresultErrorMessage(r);
        PQclear(r);
    }
    // Opens a transaction that holds the slaughter record's row.
    void travaRegistro(int registro)
    {
        exec(QStringLiteral("begin"));
        exec(QStringLiteral("select 1 from karvo_pec.registro_abate where id_registro_abate = %1 for update").arg(registro));
    }

private:
    PGconn *m_conn;
};

class DatabaseFaults : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        relogio.emplace();
        ConnectionLimits limits;
        limits.statementTimeoutMs = 1500;
        limits.lockTimeoutMs = 300;
        db->setLimits(limits);
    }
    void TearDown() override
    {
        StationFixture::TearDown();
        relogio.reset();
    }

    int pesadas(int registro, const char *banda) const
    {
        return sql(QString::fromLatin1(kPesadas).arg(registro).arg(QString::fromLatin1(banda))).toInt();
    }

    // Reads the code and weighs it; fails the test when any message shows.
    void pesaNormalmente(const QString &codigo, double peso)
    {
        const qsizetype antes = dialogs->shown().size();
        le(codigo);
        ASSERT_EQ(dialogs->shown().size(), antes) << ultimaMensagem().toStdString();
        registra(peso);
        ASSERT_EQ(dialogs->shown().size(), antes) << ultimaMensagem().toStdString();
    }

    // Lets each wait before connecting again pass at once, until the station is connected.
    bool esperaReconexao()
    {
        return karvo::ui::processEventsUntil(
            [&] {
                relogio->passAll();
                return tela->esperaReconexaoBancoMs() == 0 && db->isConnected();
            },
            60000);
    }

    // The waits before connecting again pass when the test says so.
    std::optional<karvo::test::ManualRetryClock> relogio;
};

// Each statement that runs inside the open transaction between accepting a code and
// registering it fails once; the station says so and the next code weighs normally in the
// same transaction.
TEST_F(DatabaseFaults, AFailedStepInsideTheOpenTransactionLeavesItUsable)
{
    const struct
    {
        const char *passo;
        const char *tabela;
        int registro; // the half weighed after the failure, record 100000 + its badge's sequence
        bool mostrada; // the failure is the operator's message (the weighing parameters fall back to none)
    } casos[] = {
        {"badge lookup", "karvo_pec.registro_abate", 100202, true},
        {"weighing parameters", "karvo_pec.parametro_pesagem", 100203, false},
        {"the half's DIF row", "karvo_pec.registro_abate_dif", 100204, true},
    };
    abreTela();
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.passo);
        const QString codigo = QStringLiteral("%1XXXXXXXXA").arg(caso.registro - 100000 + 1000);
        // A code accepted and not yet weighed keeps the transaction open.
        le(QStringLiteral("1201XXXXXXXXA"));
        ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem().toStdString();
        ASSERT_TRUE(db->inTransaction());

        // The step's statement fails on the server (its table is closed to the application role).
        const QString tabela = QString::fromLatin1(caso.tabela);
        tdb->exec(QStringLiteral("revoke select on %1 from karvo_user").arg(tabela));
        le(codigo);
        tdb->exec(QStringLiteral("grant select on %1 to karvo_user").arg(tabela));
        if (caso.mostrada) {
            ASSERT_FALSE(dialogs->shown().isEmpty()) << "the failure was not shown";
            EXPECT_TRUE(ultimaMensagem().contains(QStringLiteral("permission denied"))) << ultimaMensagem().toStdString();
        }
        EXPECT_FALSE(db->transactionFailed());
        EXPECT_TRUE(db->inTransaction()) << "only the failed step is undone, not the open transaction";
        dialogs->clear();

        pesaNormalmente(codigo, 150.5);
        EXPECT_EQ(pesadas(caso.registro, "a"), 1);
        EXPECT_EQ(pesadas(100201, "a"), 0) << "the code read before the failure was weighed";
        EXPECT_FALSE(db->inTransaction());
    }
}

TEST_F(DatabaseFaults, ARowHeldByAnotherSessionIsRefusedWithAMessageAndWeighsAfterwards)
{
    abreTela();
    le(QStringLiteral("1200XXXXXXXXA"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem().toStdString();
    {
        Bloqueio outra(tdb->adminConninfo());
        outra.travaRegistro(100200);
        registra(150.5);
        ASSERT_EQ(dialogs->shown().size(), 1);
        EXPECT_TRUE(ultimaMensagem().contains(QStringLiteral("em uso por outra estação"))) << ultimaMensagem().toStdString();
        EXPECT_EQ(pesadas(100200, "a"), 0);
        outra.exec(QStringLiteral("rollback"));
    }
    dialogs->clear();
    pesaNormalmente(QStringLiteral("1200XXXXXXXXA"), 150.5);
    EXPECT_EQ(pesadas(100200, "a"), 1);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from karvo_pec.registro_abate_dif where id_registro_abate = 100200")).toInt(), 1);
}

// The station's server process stops in the middle of the registration: the station gives the
// connection up after the statement limit, says so, reconnects on its own, tells the operator
// the half was not recorded, and records it once when weighed again.
TEST_F(DatabaseFaults, AStoppedServerProcessIsGivenUpAndTheHalfIsRecordedOnce)
{
    abreTela();
    le(QStringLiteral("1200XXXXXXXXA"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem().toStdString();
    const int pid = PQbackendPID(host);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    registra(150.5);
    ::kill(pid, SIGCONT);
    ASSERT_FALSE(dialogs->shown().isEmpty());
    EXPECT_TRUE(dialogs->shown().first().text.contains(QStringLiteral("Conexão com o banco de dados perdida")))
        << dialogs->shown().first().text.toStdString();

    ASSERT_TRUE(esperaReconexao()) << tela->lblEstadoBanco->text().toStdString();
    ASSERT_TRUE(karvo::ui::processEventsUntil([&] { return ultimaMensagem().contains(QStringLiteral("NÃO foi registrada")); }, 10000))
        << ultimaMensagem().toStdString();
    EXPECT_EQ(pesadas(100200, "a"), 0);
    EXPECT_TRUE(tela->edtEtiqueta->text().isEmpty()) << "the code of the lost session must be read again";

    dialogs->clear();
    pesaNormalmente(QStringLiteral("1200XXXXXXXXA"), 150.5);
    EXPECT_EQ(pesadas(100200, "a"), 1);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from karvo_pec.registro_abate_dif where id_registro_abate = 100200")).toInt(), 1);
}

// A registration waiting on a row another session holds runs off the screen's thread: the
// screen keeps running and shows "Confirmando Pesagem..", a badge read meanwhile is taken once
// the registration ended, and a screen closed during a registration waits for its commit.
TEST_F(DatabaseFaults, TheScreenRunsWhileARegistrationWaitsAndTakesTheCodeReadMeanwhileAfterIt)
{
    ConnectionLimits limits;
    limits.statementTimeoutMs = 8000;
    limits.lockTimeoutMs = 6000;
    db->setLimits(limits);
    abreTela();
    le(QStringLiteral("1200XXXXXXXXA"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem().toStdString();
    {
        Bloqueio outra(tdb->adminConninfo());
        outra.travaRegistro(100200);
        tela->RegistraPesagemDIF(150.5);
        EXPECT_TRUE(tela->registroEmCurso());
        EXPECT_EQ(tela->lblMensagem->text(), QStringLiteral("Confirmando Pesagem.."));

        int batidas = 0;
        QTimer batida;
        QObject::connect(&batida, &QTimer::timeout, &batida, [&batidas] { ++batidas; });
        batida.start(10);
        tela->ComDataPacketLeitorPacket(QStringLiteral("1201XXXXXXXXA"));
        // No scale reading is evaluated meanwhile: the confirmed weight stays shown, and no
        // reading can start a second registration.
        const quint64 avaliadas = tela->avaliador->leiturasAvaliadas();
        tela->leituraDaBalanca(QStringLiteral("\x02S0001700\x03"));
        karvo::ui::processEventsUntil([] { return false; }, 400);
        EXPECT_EQ(tela->avaliador->leiturasAvaliadas(), avaliadas);
        EXPECT_GE(batidas, 5) << "the screen's thread waited for the database";
        EXPECT_TRUE(tela->registroEmCurso()) << "the registration did not wait for the held row";
        EXPECT_EQ(tela->edtEtiqueta->text(), QStringLiteral("1200XXXXXXXXA")) << "the code read meanwhile came in before its turn";
        EXPECT_EQ(pesadas(100200, "a"), 0);
        outra.exec(QStringLiteral("rollback"));
    }
    ASSERT_TRUE(esperaFimDoRegistro(*tela));
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem().toStdString();
    EXPECT_EQ(pesadas(100200, "a"), 1);
    EXPECT_EQ(tela->edtEtiqueta->text(), QStringLiteral("1201XXXXXXXXA"));
    EXPECT_FALSE(tela->avaliador->pausa_leitura) << "the code read meanwhile was not accepted";

    // Closed while its registration waits: the screen closes once the half is recorded.
    Bloqueio outra(tdb->adminConninfo());
    outra.travaRegistro(100201);
    tela->RegistraPesagemDIF(140);
    ASSERT_TRUE(tela->registroEmCurso());
    // A code typed meanwhile replaces the one being registered, which stays until then.
    tela->activateWindow();
    tela->edtEtiqueta->setFocus();
    ASSERT_TRUE(karvo::ui::processEventsUntil([&] { return tela->edtEtiqueta->hasFocus(); }, 5000));
    ASSERT_EQ(tela->edtEtiqueta->text(), QStringLiteral("1201XXXXXXXXA"));
    QTest::keyClicks(tela->edtEtiqueta, QStringLiteral("1202XXXXXXXXA"));
    EXPECT_EQ(tela->edtEtiqueta->text(), QStringLiteral("1202XXXXXXXXA"));
    // The row is let go only once the screen has begun to close, so the close finds the
    // registration still waiting and must wait for its commit.
    class AoFechar : public QObject
    {
    public:
        std::promise<void> fechando;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Close)
                fechando.set_value();
            return false;
        }
    } aoFechar;
    tela->installEventFilter(&aoFechar);
    std::thread solta([&outra, fechando = aoFechar.fechando.get_future()] {
        EXPECT_EQ(fechando.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        outra.exec(QStringLiteral("rollback"));
    });
    ASSERT_TRUE(tela->registroEmCurso());
    tela->close();
    solta.join();
    tela->removeEventFilter(&aoFechar);
    EXPECT_FALSE(tela->registroEmCurso());
    EXPECT_EQ(pesadas(100201, "a"), 1);
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem().toStdString();
    EXPECT_EQ(tela->edtEtiqueta->text(), QStringLiteral("1202XXXXXXXXA")) << "the registration cleared the code typed meanwhile";
}

// The station's link to the server is cut and the server then takes new connections without
// answering: each attempt to connect again waits for the connect time-out off the screen's
// thread, and once the server answers again the station reconnects and weighs on.
TEST_F(DatabaseFaults, ReconnectingToAServerThatDoesNotAnswerLeavesTheScreenRunning)
{
    karvo::test::TcpRelay relay(socketDoServidor());
    conectaPeloRele(relay);
    abreTela();

    relay.silence();
    ASSERT_TRUE(karvo::ui::processEventsUntil(
        [&] {
            relogio->passAll();
            return tela->reconexaoEmCurso();
        },
        20000))
        << "no reconnection was tried";
    int batidas = 0;
    QTimer batida;
    QObject::connect(&batida, &QTimer::timeout, &batida, [&batidas] { ++batidas; });
    batida.start(10);
    karvo::ui::processEventsUntil([&] { return !tela->reconexaoEmCurso(); }, 20000);
    batida.stop();
    EXPECT_GE(batidas, 20) << "the screen's thread waited for the connect";
    EXPECT_NE(tela->esperaReconexaoBancoMs(), 0) << "a server that never answered counted as connected";

    relay.relay();
    ASSERT_TRUE(esperaReconexao()) << tela->lblEstadoBanco->text().toStdString();
    dialogs->clear();
    pesaNormalmente(QStringLiteral("1200XXXXXXXXA"), 150.5);
    EXPECT_EQ(pesadas(100200, "a"), 1);
}

} // namespace

namespace {

class SonsPedidos : public karvo::forms::SoundSink
{
public:
    SonsPedidos() { install(this); }
    ~SonsPedidos() override { install(nullptr); }
    void play(karvo::forms::Sound sound) override { pedidos << sound; }
    QList<karvo::forms::Sound> pedidos;
};

} // namespace

// A commit the server refuses (a deferred check fails only then) records nothing and sounds the
// error alone; the next half is confirmed with the success sound.
TEST_F(DatabaseFaults, ACommitTheServerRefusesSoundsOnlyTheError)
{
    using karvo::forms::Sound;
    tdb->exec(QStringLiteral(
        "create function karvo_pec.recusa_no_commit() returns trigger language plpgsql as $$"
        " begin if new.id_registro_abate = 100202 then raise exception 'recusado no commit'; end if; return new; end $$;"
        " create constraint trigger recusa_no_commit after insert on karvo_pec.registro_abate_dif"
        " deferrable initially deferred for each row execute function karvo_pec.recusa_no_commit()"));
    abreTela();
    SonsPedidos sons;
    le(QStringLiteral("1202XXXXXXXXA"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem().toStdString();
    registra(150.5);
    ASSERT_FALSE(dialogs->shown().isEmpty()) << "the refused commit was not shown";
    EXPECT_TRUE(ultimaMensagem().contains(QStringLiteral("recusado no commit"))) << ultimaMensagem().toStdString();
    EXPECT_EQ(pesadas(100202, "a"), 0);
    EXPECT_EQ(sons.pedidos, QList<Sound>{Sound::Error});
    dialogs->clear();
    sons.pedidos.clear();

    pesaNormalmente(QStringLiteral("1203XXXXXXXXA"), 150.5);
    EXPECT_EQ(pesadas(100203, "a"), 1);
    EXPECT_EQ(sons.pedidos, QList<Sound>{Sound::Ok});
}

// The station's session is taken from a screen in the middle of a registration (the screen
// closed, or the host synchronising the module again): the registration's end is taken at
// once, and what its transaction showed on the way is shown before that end, never after it
// on a screen that has moved on. The event loop runs afterwards as a host's does.
TEST_F(DatabaseFaults, ARegistrationsEndTakenAtOnceShowsNothingAfterIt)
{
    ConnectionLimits limits;
    limits.statementTimeoutMs = 8000;
    limits.lockTimeoutMs = 6000;
    db->setLimits(limits);
    abreTela();

    const struct
    {
        const char *caso;
        int registro;
        const char *codigo;
        std::function<void(TF_PesagemDIF &)> tomaSessao;
    } casos[] = {
        {"closed", 100200, "1200XXXXXXXXA", [](TF_PesagemDIF &t) { t.close(); }},
        {"synchronised again", 100201, "1201XXXXXXXXA", [](TF_PesagemDIF &t) { t.terminaTrabalhoNoBanco(); }},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.caso);
        if (!tela->isVisible())
            abreTela();
        le(QString::fromLatin1(caso.codigo));
        ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem().toStdString();
        QString mostradaNoFim;
        bool terminou = false;
        QObject::connect(tela.get(), &TF_PesagemDIF::registroConcluido, tela.get(), [&] {
            terminou = true;
            mostradaNoFim = tela->lblMensagem->text();
        });
        Bloqueio outra(tdb->adminConninfo());
        outra.travaRegistro(caso.registro);
        tela->RegistraPesagemDIF(150.5);
        ASSERT_TRUE(tela->registroEmCurso());
        // Let go once the transaction waits on the row, so its steps are queued while the
        // screen's thread takes the end.
        std::thread solta([&outra] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            outra.exec(QStringLiteral("rollback"));
        });
        caso.tomaSessao(*tela);
        solta.join();
        ASSERT_TRUE(terminou);
        EXPECT_EQ(pesadas(caso.registro, "a"), 1);
        karvo::ui::processEventsUntil([] { return false; }, 300);
        EXPECT_EQ(tela->lblMensagem->text(), mostradaNoFim) << "a step of the registration was shown after its end";
        EXPECT_TRUE(tela->edtEtiqueta->text().isEmpty());
        EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem().toStdString();
        QObject::disconnect(tela.get(), &TF_PesagemDIF::registroConcluido, nullptr, nullptr);
    }
}

// A code's lookup waits for a table another session holds: the screen's thread goes on (a
// timer keeps firing), the message line names the step being waited for and, after a second,
// the database; once the table is let go the code is accepted as usual.
TEST_F(DatabaseFaults, ACodeWhoseLookupWaitsLeavesTheScreenRunningAndSaysWhatItWaitsFor)
{
    ConnectionLimits limits;
    limits.statementTimeoutMs = 8000;
    limits.lockTimeoutMs = 6000;
    db->setLimits(limits);
    abreTela();
    Bloqueio outra(tdb->adminConninfo());
    outra.exec(QStringLiteral("begin"));
    outra.exec(QStringLiteral("lock table karvo_pec.registro_abate in access exclusive mode"));
    QStringList linhas;
    int batidas = 0;
    QTimer batida;
    QObject::connect(&batida, &QTimer::timeout, &batida, [&] {
        ++batidas;
        if (linhas.isEmpty() || linhas.last() != tela->lblMensagem->text())
            linhas << tela->lblMensagem->text();
    });
    batida.start(10);
    tela->edtEtiqueta->setText(QStringLiteral("1200XXXXXXXXA"));
    tela->edtEtiquetaExit();
    EXPECT_TRUE(tela->aceitacaoEmCurso());
    karvo::ui::processEventsUntil([] { return false; }, 1300);
    EXPECT_GE(batidas, 60) << "the screen's thread waited for the database";
    EXPECT_TRUE(tela->aceitacaoEmCurso());
    EXPECT_TRUE(linhas.contains(QStringLiteral("Localizando a etiqueta.."))) << linhas.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(tela->lblMensagem->text(), QStringLiteral("Aguardando o banco de dados.."));
    outra.exec(QStringLiteral("rollback"));
    ASSERT_TRUE(esperaAceitacao(*tela));
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem().toStdString();
    EXPECT_FALSE(tela->avaliador->pausa_leitura);
    EXPECT_EQ(tela->lblMensagem->text(), QStringLiteral("Aguardando Pesagem .. "));
}
