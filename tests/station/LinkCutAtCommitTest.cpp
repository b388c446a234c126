// The station's link to the database is cut while a registration commits: before the COMMIT
// reaches the server (the half is not recorded) or once the server has committed it (the half
// is recorded, and the station never hears so). For each half, with the other half of the
// carcass weighed or not: what the operator is told once the station is connected again, what
// the database holds, and what reading the code again then does.

#include "StationFixture.h"

#include "platform/ui/EventWait.h"
#include "support/ManualRetryClock.h"
#include "support/TcpRelay.h"

#include <QLabel>
#include <QLineEdit>

#include "platform/db/ConnectionLimits.h"

#include <csignal>
#include <optional>
#include <ostream>

namespace {

using Corte = karvo::test::TcpRelay::CommitCut;

// Record 100240: badge "1240", nothing weighed yet.
const int kRegistro = 100240;

struct Caso
{
    const char *nome;
    const char *banda; // the half registered when the link is cut
    bool outraPesada;  // the other half was weighed before it
    Corte corte;
    // The record as "A=<weight or -> B=<weight or -> saida=<DIF exit weight of A>/<of B>",
    // before the registration and once the half is recorded.
    const char *antes;
    const char *gravada;
    // The badge check's refusal when a recorded half is read again.
    const char *recusaAoReler;
};

void PrintTo(const Caso &c, std::ostream *os)
{
    *os << c.nome;
}

// The message tells whether the half cut off was recorded.
bool contaODesfecho(const QString &mensagem)
{
    return mensagem.contains(QStringLiteral("FOI registrada")) ||
           mensagem.contains(QStringLiteral("NÃO foi registrada"));
}

// What happened to the registration, as the operator was told it and as the database holds it.
struct Desfecho
{
    QStringList mensagens; // every box shown from the registration on, in order
    QString registro;      // the record, in the form of Caso::antes
    bool corteFeito = false;
    bool terminou = false; // the station is connected again and told the outcome
};

class LinkCutAtCommit : public StationFixture, public ::testing::WithParamInterface<Caso>
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        relogio.emplace();
        relay = std::make_unique<karvo::test::TcpRelay>(socketDoServidor());
        conectaPeloRele(*relay);
    }
    void TearDown() override
    {
        StationFixture::TearDown();
        relay.reset();
        relogio.reset();
    }

    static QString codigo(const char *banda) { return QStringLiteral("1240XXXXXXXX") + QLatin1String(banda); }
    static double peso(const char *banda) { return *banda == 'A' ? 150.5 : 140; }

    QString registro() const
    {
        return sql(QStringLiteral(
                       "select 'A=' || case when r.data_pesagem_banda_a is null then '-'"
                       " else cp.peso1::text end || ' B=' ||"
                       " case when r.data_pesagem_banda_b is null then '-' else cp.peso2::text end ||"
                       " ' saida=' || coalesce(d.peso_banda1_saida::text, '-') || '/' ||"
                       " coalesce(d.peso_banda2_saida::text, '-')"
                       " from karvo_pec.registro_abate r"
                       " left join karvo_pec.carcaca_pesagem cp"
                       " on cp.id_carcaca_pesagem = r.id_carcaca_pesagem"
                       " left join karvo_pec.registro_abate_dif d"
                       " on d.id_registro_abate = r.id_registro_abate"
                       " where r.id_registro_abate = %1")
                       .arg(kRegistro))
            .toString();
    }

    // The half weighed on the link as it is; false when the station showed a message.
    bool pesa(const char *banda)
    {
        dialogs->clear();
        le(codigo(banda));
        registra(peso(banda));
        return dialogs->shown().isEmpty();
    }

    // Reads the half's code and registers it with the link cut at its commit as told, then lets
    // the station connect again and waits until it has told the operator the outcome.
    Desfecho registraCortando(const char *banda, Corte corte)
    {
        Desfecho d;
        dialogs->clear();
        le(codigo(banda));
        if (!dialogs->shown().isEmpty()) {
            d.mensagens = dialogs->texts();
            return d;
        }
        relay->cutAtNextCommit(corte);
        tela->RegistraPesagemDIF(peso(banda));
        d.terminou = karvo::ui::processEventsUntil(
            [&] {
                relogio->passAll();
                return !tela->registroEmCurso() && !tela->reconexaoEmCurso() &&
                       tela->esperaReconexaoBancoMs() == 0 && contaODesfecho(ultimaMensagem());
            },
            60000);
        d.corteFeito = relay->commitCut();
        d.mensagens = dialogs->texts();
        d.registro = registro();
        return d;
    }

    std::optional<karvo::test::ManualRetryClock> relogio;
    std::unique_ptr<karvo::test::TcpRelay> relay;
};

using LinkCutAtCommitStall = LinkCutAtCommit;

TEST_P(LinkCutAtCommit, TheOperatorIsToldWhetherTheHalfWasRecordedAndTheDatabaseAgrees)
{
    const Caso &c = GetParam();
    const bool gravada = c.corte == Corte::AfterTheServerCommitted;
    abreTela();
    if (c.outraPesada) {
        ASSERT_TRUE(pesa(*c.banda == 'A' ? "B" : "A")) << ultimaMensagem();
    }
    ASSERT_EQ(registro(), QString::fromLatin1(c.antes));

    const Desfecho d = registraCortando(c.banda, c.corte);
    ASSERT_TRUE(d.corteFeito) << d.mensagens.join(QLatin1Char('|'));
    ASSERT_TRUE(d.terminou) << d.mensagens.join(QLatin1Char('|'));
    const QString pesoTexto =
        QString::number(peso(c.banda), 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
    const QString desfecho = gravada ? QStringLiteral("A conexão com o banco de dados caiu durante o "
                                                      "registro, mas a pesagem da banda %1 (%2 kg) FOI "
                                                      "registrada. Não pese esta banda novamente.")
                                     : QStringLiteral("A conexão com o banco de dados caiu durante o "
                                                      "registro e a pesagem da banda %1 (%2 kg) NÃO foi "
                                                      "registrada. Leia o código e pese novamente.");
    EXPECT_EQ(d.mensagens,
              (QStringList{
                  QStringLiteral(
                      "Conexão com o banco de dados perdida. Aguarde a reconexão (linha de estado) e leia o "
                      "código novamente."),
                  desfecho.arg(QString::fromLatin1(c.banda), pesoTexto)}));
    EXPECT_EQ(d.registro, QString::fromLatin1(gravada ? c.gravada : c.antes));
    EXPECT_EQ(tela->lblMensagem->text(), gravada ? QStringLiteral("Aguardando Leitura Crachá.. ")
                                                 : QStringLiteral("Erro ao Registrar Pesagem"));
    EXPECT_TRUE(tela->edtEtiqueta->text().isEmpty()) << "the code of the lost session must be read again";

    // The operator does as told: a recorded half read again is refused, one not recorded is
    // weighed again and recorded once.
    dialogs->clear();
    if (gravada) {
        le(codigo(c.banda));
        EXPECT_EQ(dialogs->texts(), QStringList{QString::fromUtf8(c.recusaAoReler)});
    } else {
        EXPECT_TRUE(pesa(c.banda)) << ultimaMensagem();
    }
    EXPECT_EQ(registro(), QString::fromLatin1(c.gravada));
    EXPECT_EQ(
        sql(QStringLiteral("select count(*) from karvo_pec.registro_abate_dif where id_registro_abate = %1")
                .arg(kRegistro))
            .toInt(),
        1);
}

// The server's process stops with the COMMIT in hand and goes on only once the station has
// given the connection up and connected again: the station does not say "NÃO foi registrada"
// while the lost session may still commit; it says that it does not know yet, looks again,
// and tells the outcome once the lost session has ended.
TEST_F(LinkCutAtCommitStall, AServerThatHoldsTheCommitIsWaitedForBeforeTheOperatorIsTold)
{
    karvo::db::ConnectionLimits limits;
    limits.statementTimeoutMs = 1500;
    limits.lockTimeoutMs = 300;
    db->setLimits(limits);
    abreTela();
    const int pid = PQbackendPID(host);
    dialogs->clear();
    le(codigo("A"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    relay->onNextCommit([pid] { ::kill(pid, SIGSTOP); });
    tela->RegistraPesagemDIF(peso("A"));
    const QString naoSabe =
        QStringLiteral(
            "A conexão com o banco de dados caiu durante o registro da pesagem da banda A (150%1 kg) e o "
            "banco de dados ainda não terminou esse registro. Não pese esta banda até o aviso de que ela "
            "foi ou não registrada.")
            .arg(QStringLiteral(",5"));
    const bool avisou = karvo::ui::processEventsUntil(
        [&] {
            relogio->passAll();
            return ultimaMensagem() == naoSabe || contaODesfecho(ultimaMensagem());
        },
        60000);
    // The lost session ends: it commits the half it holds.
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(avisou) << dialogs->texts().join(QLatin1Char('|'));
    EXPECT_EQ(ultimaMensagem(), naoSabe);
    ASSERT_TRUE(karvo::ui::processEventsUntil([&] { return contaODesfecho(ultimaMensagem()); }, 30000))
        << dialogs->texts().join(QLatin1Char('|'));
    EXPECT_EQ(
        dialogs->texts(),
        (QStringList{
            QStringLiteral(
                "Conexão com o banco de dados perdida. Aguarde a reconexão (linha de estado) e leia o "
                "código novamente."),
            naoSabe,
            QStringLiteral(
                "A conexão com o banco de dados caiu durante o registro, mas a pesagem da banda A (150%1 kg) "
                "FOI registrada. Não pese esta banda novamente.")
                .arg(QStringLiteral(",5"))}));
    EXPECT_EQ(registro(), QStringLiteral("A=150.5 B=- saida=150.5/-"));
}

const char *const kRecusaA = "OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada.";
const char *const kRecusaB = "OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada no DIF para Banda B.";

INSTANTIATE_TEST_SUITE_P(
    EachHalf, LinkCutAtCommit,
    ::testing::Values(Caso{"AAloneNotRecorded", "A", false, Corte::BeforeTheServer, "A=- B=- saida=-/-",
                           "A=150.5 B=- saida=150.5/-", kRecusaA},
                      Caso{"AAloneRecorded", "A", false, Corte::AfterTheServerCommitted, "A=- B=- saida=-/-",
                           "A=150.5 B=- saida=150.5/-", kRecusaA},
                      Caso{"AAfterBNotRecorded", "A", true, Corte::BeforeTheServer, "A=- B=140 saida=-/140",
                           "A=150.5 B=140 saida=150.5/-", kRecusaA},
                      Caso{"AAfterBRecorded", "A", true, Corte::AfterTheServerCommitted,
                           "A=- B=140 saida=-/140", "A=150.5 B=140 saida=150.5/-", kRecusaA},
                      Caso{"BAloneNotRecorded", "B", false, Corte::BeforeTheServer, "A=- B=- saida=-/-",
                           "A=- B=140 saida=-/140", kRecusaB},
                      Caso{"BAloneRecorded", "B", false, Corte::AfterTheServerCommitted, "A=- B=- saida=-/-",
                           "A=- B=140 saida=-/140", kRecusaB},
                      Caso{"BAfterANotRecorded", "B", true, Corte::BeforeTheServer,
                           "A=150.5 B=- saida=150.5/-", "A=150.5 B=140 saida=-/140", kRecusaB},
                      Caso{"BAfterARecorded", "B", true, Corte::AfterTheServerCommitted,
                           "A=150.5 B=- saida=150.5/-", "A=150.5 B=140 saida=-/140", kRecusaB}),
    [](const ::testing::TestParamInfo<Caso> &caso) { return std::string(caso.param.nome); });

} // namespace
