// karvo-label against the demo production day: one box label request from a JSON file and
// options, printed to the label printer simulator named by the workstation's configuration;
// what a run of several labels and a run out of time report; two workstations taking from one
// balance at the same moment.

#include "PrinterSimulator.h"

#include "support/TestDatabase.h"

#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using karvo::test::PrinterSimulator;
using karvo::test::TestDatabase;

namespace {

struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

class LabelCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(printer.started());
        tdb.exec(QStringLiteral("update karvo_pcp.parametro_balanca set porta_impressora_1 = '%1' where estacao = 'DEMO-DESOSSA'")
                     .arg(printer.destination()));
        hoje = QDate::fromString(tdb.scalar(QStringLiteral("select current_date::text")).toString(), Qt::ISODate);
        // A box of two picanha pieces for today's deboning order, checked as a production
        // screen would ask for it.
        const QJsonObject request{
            {QStringLiteral("validaTesteira"), true},
            {QStringLiteral("imprimeTesteira"), true},
            {QStringLiteral("numeroCaixa"), QStringLiteral("CLI-0001")},
            {QStringLiteral("idLayoutImpressao"), 600},
            {QStringLiteral("origemProcessoLinha"), QStringLiteral("D")},
            {QStringLiteral("idLinhaProducao"), 20},
            {QStringLiteral("idTabelaPcp"), 5001},
            {QStringLiteral("idItemTabelaPcp"), 50011},
            {QStringLiteral("numeroLote"), 7001},
            {QStringLiteral("sequencialProduto"), 4001},
            {QStringLiteral("codigoProduto"), QStringLiteral("PIC001")},
            {QStringLiteral("unidadeMedidaProduto"), QStringLiteral("KG")},
            {QStringLiteral("qtdPC"), 2},
            {QStringLiteral("pesoLiquido"), 14.2},
            {QStringLiteral("tara"), 1.2},
            {QStringLiteral("validaPeso"), true},
            {QStringLiteral("validaTara"), true},
            {QStringLiteral("validaPcPrdRastreabilidade"), true},
            {QStringLiteral("dataProducao"), hoje.toString(Qt::ISODate)},
            {QStringLiteral("dataValidade"), hoje.addDays(20).toString(Qt::ISODate)},
            {QStringLiteral("idIdioma"), 1},
        };
        QFile f(folder.filePath(QStringLiteral("caixa.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(request).toJson());
        requestFile = f.fileName();
    }

    // karvo-label with the request file and extra options; its lock waits are long enough for
    // a test to hold it up.
    std::unique_ptr<QProcess> start(const QStringList &extra)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KARVO_DB_LOCK_TIMEOUT"), QStringLiteral("30000"));
        env.insert(QStringLiteral("KARVO_DB_STATEMENT_TIMEOUT"), QStringLiteral("60000"));
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(KARVO_LABEL_PATH), QStringList{QStringLiteral("--conninfo"), tdb.conninfo(), QStringLiteral("--workstation"),
                                                               QStringLiteral("demo-desossa"), QStringLiteral("--timeout"), QStringLiteral("30"),
                                                               QStringLiteral("--request"), requestFile} +
                                                       extra);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    static Outcome finish(QProcess &p)
    {
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    Outcome label(const QStringList &extra) { return finish(*start(extra)); }

    // Sessions of this database waiting for a lock.
    int waiting() const
    {
        return tdb.scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = '%1' and wait_event_type = 'Lock'").arg(tdb.name()))
            .toInt();
    }

    QByteArray golden() const
    {
        QFile f(QStringLiteral(KARVO_LABELS_TEST_DATA "/box_PIC001.zpl"));
        QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing golden file)");
        bytes.replace("{PRODUCAO}", hoje.toString(QStringLiteral("dd/MM/yyyy")).toUtf8());
        bytes.replace("{VALIDADE}", hoje.addDays(20).toString(QStringLiteral("dd/MM/yyyy")).toUtf8());
        return bytes;
    }

    TestDatabase tdb;
    PrinterSimulator printer;
    QTemporaryDir folder;
    QString requestFile;
    QDate hoje;
};

// Holds every session that touches a table until it is opened: the labels held there go on
// at the same moment.
class TableGate
{
public:
    TableGate(const TestDatabase &tdb, const QString &table) : m_conn(PQconnectdb(qPrintable(tdb.adminConninfo())))
    {
        PGresult *r = PQexec(m_conn, qPrintable(QStringLiteral("begin; lock table %1 in access exclusive mode").arg(table)));
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(m_conn);
        PQclear(r);
    }
    ~TableGate()
    {
        open();
        PQfinish(m_conn);
    }
    void open()
    {
        PQclear(PQexec(m_conn, "commit"));
    }

private:
    PGconn *m_conn;
};

} // namespace

TEST_F(LabelCommandTest, AcceptedRequestPrintsTheBoxLabelAtTheWorkstationsPrinter)
{
    const Outcome r = label({QStringLiteral("--request"), requestFile});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
    EXPECT_TRUE(r.out.contains(QStringLiteral("printer ") + printer.destination())) << qPrintable(r.out);
    EXPECT_TRUE(r.out.contains(QStringLiteral("label 1 of 1"))) << qPrintable(r.out);
    EXPECT_FALSE(r.out.contains(QStringLiteral("message"))) << qPrintable(r.out);
    ASSERT_TRUE(printer.waitForJobs(1, 5000));
    EXPECT_EQ(printer.jobs(), QList<QByteArray>{golden()});
}

TEST_F(LabelCommandTest, RefusedRequestShowsTheOperatorsMessageAndPrintsNothing)
{
    // An option overrides the file: six pieces, one more than the traced raw material allows.
    const Outcome r = label({QStringLiteral("--request"), requestFile, QStringLiteral("--field"), QStringLiteral("qtdPC=6")});
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.out + r.err);
    EXPECT_TRUE(r.out.contains(QStringLiteral("message (size 18):\nRastreabilidade Ativada para esta OP!\n\nQuantidade de Peças informada (6) "
                                              "ultrapassou a quantidade restante possível(5)")))
        << qPrintable(r.out);
    EXPECT_TRUE(r.out.contains(QStringLiteral("not printed"))) << qPrintable(r.out);
    EXPECT_FALSE(printer.waitForJobs(1, 500));
}

TEST_F(LabelCommandTest, UnusableRequestsAndWorkstations)
{
    const Outcome unknown = label({QStringLiteral("--request"), requestFile, QStringLiteral("--field"), QStringLiteral("pesoLiquidoo=1")});
    EXPECT_EQ(unknown.exitCode, 64);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("pesoLiquidoo: no such request field"))) << qPrintable(unknown.err);
    const Outcome badNumber = label({QStringLiteral("--request"), requestFile, QStringLiteral("--field"), QStringLiteral("qtdPC=duas")});
    EXPECT_EQ(badNumber.exitCode, 64);
    EXPECT_TRUE(badNumber.err.contains(QStringLiteral("qtdPC: \"duas\" is not a whole number"))) << qPrintable(badNumber.err);

    tdb.exec(QStringLiteral("update karvo_pcp.parametro_balanca set porta_impressora_1 = NULL where estacao = 'DEMO-DESOSSA'"));
    const Outcome noPrinter = label({QStringLiteral("--request"), requestFile});
    EXPECT_EQ(noPrinter.exitCode, 2);
    EXPECT_TRUE(noPrinter.err.contains(QStringLiteral("has no label printer: set porta_impressora_1"))) << qPrintable(noPrinter.err);
    EXPECT_FALSE(printer.waitForJobs(1, 200));
}

TEST_F(LabelCommandTest, ALabelThePrinterHoldsIsSentAndNotConfirmed)
{
    tdb.exec(QStringLiteral("update karvo_pcp.parametro_balanca set porta_impressora_1 = porta_impressora_1 || ';status=zpl' "
                            "where estacao = 'DEMO-DESOSSA'"));
    ASSERT_EQ(printer.command(QStringLiteral("paused")), QStringLiteral("ok"));
    const Outcome r = label({QStringLiteral("--request"), requestFile});
    EXPECT_EQ(r.exitCode, 4) << qPrintable(r.out + r.err);
    EXPECT_TRUE(r.out.contains(QStringLiteral("sent, not confirmed by the printer: Etiqueta enviada sem confirmação (a impressora está "
                                              "em pausa): pode estar faltando.")))
        << qPrintable(r.out);
    EXPECT_FALSE(r.out.contains(QStringLiteral("message"))) << qPrintable(r.out);
    ASSERT_EQ(printer.command(QStringLiteral("ok")), QStringLiteral("ok"));
    ASSERT_TRUE(printer.waitForJobs(1, 5000)) << "the printer prints what it held once it resumes";
    EXPECT_EQ(printer.jobs(), QList<QByteArray>{golden()});
}

// A run of three labels whose third is refused (the generic item is closed by the second)
// reports that two were printed, and is not a printed run.
TEST_F(LabelCommandTest, ARunIsPrintedOnlyWhenEveryLabelWasPrinted)
{
    const Outcome r = label({QStringLiteral("--field"), QStringLiteral("qtdEtiquetas=3"), QStringLiteral("--field"), QStringLiteral("geraLoteEntrada=true"),
                             QStringLiteral("--field"), QStringLiteral("validaPcPrdRastreabilidade=false"), QStringLiteral("--field"),
                             QStringLiteral("OrdemProducaoGenerica=true"), QStringLiteral("--field"), QStringLiteral("origemProcessoLinha=A"),
                             QStringLiteral("--field"), QStringLiteral("idTabelaPcp=5002"), QStringLiteral("--field"), QStringLiteral("idItemTabelaPcp=50021"),
                             QStringLiteral("--field"), QStringLiteral("codigoProduto=ALC001"), QStringLiteral("--field"), QStringLiteral("sequencialProduto=4002"),
                             QStringLiteral("--field"), QStringLiteral("pesoLiquido=3")});
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.out + r.err);
    EXPECT_TRUE(r.out.contains(QStringLiteral("message (size 35):\nItem já concluído!"))) << qPrintable(r.out);
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("not printed: 2 of 3 labels printed\n"))) << qPrintable(r.out);
    ASSERT_TRUE(printer.waitForJobs(2, 5000));
    EXPECT_FALSE(printer.waitForJobs(3, 300));

    const Outcome one = label({});
    EXPECT_EQ(one.exitCode, 0) << qPrintable(one.out + one.err);
    EXPECT_TRUE(one.out.endsWith(QStringLiteral("printed: 1 of 1 label\n"))) << qPrintable(one.out);
}

// A run that outlasts --timeout is broken off and says so, not as a module being closed.
TEST_F(LabelCommandTest, ARunPastItsTimeoutIsBrokenOffWithItsOwnMessage)
{
    TableGate gate(tdb, QStringLiteral("karvo_pcp.item_tabela_pcp"));
    const Outcome r = label({QStringLiteral("--timeout"), QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 3) << qPrintable(r.out + r.err);
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("the run did not end within 1 s and was broken off: 0 of 1 label printed\n"))) << qPrintable(r.out);
    EXPECT_TRUE(r.err.contains(QStringLiteral("o tempo dado ao karvo-label (--timeout 1 s) acabou"))) << qPrintable(r.err);
    EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("módulo de pesagem"))) << qPrintable(r.out + r.err);
    gate.open();
    EXPECT_FALSE(printer.waitForJobs(1, 300));
}

namespace {

struct SaldoCaso
{
    const char *nome;
    const char *portao;  // the table the balance's statement reads first
    const char *arranjo; // statements run before the labels
    std::vector<const char *> campos;
    const char *recusa;  // what the second workstation is shown
};

void PrintTo(const SaldoCaso &c, std::ostream *os)
{
    *os << c.nome;
}

class SaldoDisputado : public LabelCommandTest, public ::testing::WithParamInterface<SaldoCaso>
{
};

const SaldoCaso kSaldos[] = {
    // Five traced pieces left for the picanha item: three and three do not fit.
    {"TracedPiecesOfTheOrder", "karvo_pcp.item_tabela_pcp", "", {"qtdPC=3"},
     "Quantidade de Peças informada (3) ultrapassou a quantidade restante possível(2)"},
    // 7 kg left of the traced received item: 5 kg and 5 kg do not fit.
    {"TracedReceivedItem", "karvo_mat.recepcao_item_rastreado", "", {"validaPcPrdRastreabilidade=false", "idRastreioOrigem=6201", "pesoLiquido=5"},
     "Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: 120,00 Kg, Quantidade Produzida 118,00 Kg."},
    // 18 kg of 22 kg boxed: the first 5 kg box closes the item, the second finds it closed.
    {"GenericOrderItemTarget", "karvo_pcp.item_tabela_pcp", "",
     {"validaPcPrdRastreabilidade=false", "OrdemProducaoGenerica=true", "origemProcessoLinha=A", "idTabelaPcp=5002", "idItemTabelaPcp=50021",
      "codigoProduto=ALC001", "sequencialProduto=4002", "pesoLiquido=5"},
     "Item já concluído!"},
    // 27.5 kg returnable from deboning order 7001 and 20 kg from 7002; the plant books each
    // return box against 7001 as it is recorded: 25 kg and 25 kg do not fit.
    {"RawMaterialReturn", "karvo_pcp.entrada_desossa_retorno",
     "create sequence karvo_pcp.sq_retorno_teste start 100;"
     "create function karvo_pcp.registra_retorno_teste() returns trigger language plpgsql security definer as $$ begin "
     "insert into karvo_pcp.entrada_desossa_retorno (id_entrada_desossa_retorno, id_ordem_producao, peso_retorno, data) "
     "values (nextval('karvo_pcp.sq_retorno_teste'), 7001, new.peso, localtimestamp(0)); return new; end $$;"
     "create trigger registra_retorno_teste after insert on karvo_pcp.lote_entrada for each row "
     "when (new.sequencial_produto = 4010) execute function karvo_pcp.registra_retorno_teste()",
     {"validaPcPrdRastreabilidade=false", "operacaoProcessoTela=RE", "etiquetaRetornoMateriaPrima=true", "sequencialProduto=4010",
      "pesoLiquido=25", "pesoRetornoMateriaPrima=25"},
     "Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é necessário que exista ao menos 5,000Kg"},
};

} // namespace

// Two workstations label from one balance at the same moment (both held at the statement that
// reads it, then let go together): the balance admits one box, the other label is refused as
// it would be one after the other.
TEST_P(SaldoDisputado, TwoWorkstationsAtOnceTakeNoMoreThanTheBalance)
{
    const SaldoCaso &caso = GetParam();
    if (*caso.arranjo)
        tdb.exec(QString::fromUtf8(caso.arranjo));
    QStringList campos{QStringLiteral("--field"), QStringLiteral("geraLoteEntrada=true")};
    for (const char *c : caso.campos)
        campos << QStringLiteral("--field") << QString::fromUtf8(c);

    TableGate gate(tdb, QString::fromUtf8(caso.portao));
    std::vector<std::unique_ptr<QProcess>> estacoes;
    for (int i = 0; i < 2; ++i)
        estacoes.push_back(start(campos));
    const QDeadlineTimer prazo(30000);
    while (waiting() < 2 && !prazo.hasExpired())
        QThread::msleep(20);
    ASSERT_EQ(waiting(), 2) << "both labels are held";
    gate.open();

    std::vector<Outcome> fins;
    for (auto &p : estacoes)
        fins.push_back(finish(*p));
    const int impressas = int(std::count_if(fins.begin(), fins.end(), [](const Outcome &o) { return o.exitCode == 0; }));
    EXPECT_EQ(impressas, 1) << qPrintable(fins[0].out + fins[0].err + QStringLiteral("\n----\n") + fins[1].out + fins[1].err);
    const auto recusada = std::find_if(fins.begin(), fins.end(), [](const Outcome &o) { return o.exitCode == 1; });
    ASSERT_NE(recusada, fins.end());
    EXPECT_TRUE(recusada->out.contains(QString::fromUtf8(caso.recusa))) << qPrintable(recusada->out);
    EXPECT_EQ(tdb.scalar(QStringLiteral("select count(*) from karvo_pcp.lote_entrada where id_lote_entrada > 90103")).toInt(), 1);
    EXPECT_TRUE(printer.waitForJobs(1, 5000));
    EXPECT_FALSE(printer.waitForJobs(2, 300));
}

INSTANTIATE_TEST_SUITE_P(DemoProductionDay, SaldoDisputado, ::testing::ValuesIn(kSaldos),
                         [](const auto &caso) { return std::string(caso.param.nome); });
