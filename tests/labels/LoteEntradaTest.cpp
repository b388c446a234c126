// The box records of production labels, through the real label thread against the demo
// production day: the entry lot and its companions, the slaughter lots of the first box, the
// shelf slot of both shelf kinds, the undo of a failed record with its reason, and two
// workstations placing boxes at once.

#include "CaixaDemo.h"
#include "LabelDbFixture.h"
#include "LoopbackPrinter.h"
#include "RecordingRunContext.h"

#include "labels/ErroEtiqueta.h"
#include "labels/LoteEntrada.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "support/ApplicationSession.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using karvo::test::LoopbackPrinter;

namespace {

// Boxes of the demo day have ids up to this one; the runs' boxes come after it.
constexpr int kUltimaCaixaDemo = 90103;

// Adds a printer of its own and short readers for the box tables to the label database fixture.
// GoogleTest builds a new fixture object for each test, so the printer's job count starts at zero
// and only grows within one test, also across several runs.
class LoteEntradaTest : public karvo::test::LabelDbTest
{
protected:
    // Today as the database sees it. The expected dates are built from it, so they agree with
    // current_date in the statements even when the server and the test process use different time
    // zones.
    QDate hoje() { return QDate::fromString(tdb.scalar(QStringLiteral("select current_date::text")).toString(), Qt::ISODate); }

    // A picanha box of deboning order 5001 on line 20, printed with the box layout.
    TEtiqueta caixa()
    {
        TEtiqueta e = karvo::test::caixaPicanhaDemo(printer.destination());
        e.geraLoteEntrada = true;
        e.qtdEtiquetas = 1;
        e.pesoLiquido = 14.5L;
        // The time of day is deliberately not midnight: the row tests expect 00:00:00 in
        // data_producao, data_impressa and data_validade, which shows that only the date is
        // stored.
        e.dataProducao = QDateTime(hoje(), QTime(10, 30, 15));
        e.dataImpressa = e.dataProducao;
        e.dataValidade = QDateTime(hoje().addDays(20), QTime(23, 59));
        e.idIdioma = 1.0;
        e.tipoMovimento = 1;
        e.especieMovimento = QStringLiteral("E");
        e.nomeTerminal = QStringLiteral("DEMO-DESOSSA");
        return e;
    }

    // A NULL result reads as an empty text. string_agg over no rows gives NULL, so comparing with
    // an empty QString means "no such rows".
    QString texto(const QString &sql) { return tdb.scalar(sql).toString(); }
    int numero(const QString &sql) { return tdb.scalar(sql).toInt(); }
    int caixasNovas() { return numero(QStringLiteral("select count(*) from karvo_pcp.lote_entrada where id_lote_entrada > %1").arg(kUltimaCaixaDemo)); }
    QString primeiraCaixaNova()
    {
        // Ids come from a rising sequence, so the lowest new id is the first box of the run. Later
        // boxes are found relative to it.
        return texto(QStringLiteral("select min(id_lote_entrada) from karvo_pcp.lote_entrada where id_lote_entrada > %1").arg(kUltimaCaixaDemo));
    }

    LoopbackPrinter printer;
};

} // namespace

TEST_F(LoteEntradaTest, ThreeBoxesFromOneRequestWithTheSlaughterLotsOnTheFirst)
{
    TEtiqueta etq = caixa();
    etq.qtdEtiquetas = 3;
    etq.atualizaLoteAbate = 1;
    // Lot 801 is listed twice, with 4 and 2 pieces, so three entries give two rows: 801 with 6 and
    // 802 with 3. The quantities differ so that neither overwriting (2) nor ignoring the repeat
    // (4) could pass.
    etq.listaLoteAbate = {{801.0, 4.0}, {802.0, 3.0}, {801.0, 2.0}};
    const auto a = run(etq);
    EXPECT_EQ(messages(), QStringList());
    EXPECT_TRUE(a->retornoValidacaoTesteira);
    ASSERT_TRUE(printer.waitForJobs(3, 5000));

    EXPECT_EQ(numero(QStringLiteral("select count(distinct id_lote_entrada) from karvo_pcp.lote_entrada where id_lote_entrada > %1")
                         .arg(kUltimaCaixaDemo)),
              3);
    EXPECT_EQ(numero(QStringLiteral("select count(distinct numero_caixa) from karvo_pcp.lote_entrada where id_lote_entrada > %1")
                         .arg(kUltimaCaixaDemo)),
              3);
    const QString primeira = primeiraCaixaNova();
    EXPECT_EQ(texto(QStringLiteral("select string_agg(id_lote_entrada || ':' || id_lote_abate || '=' || quantidade_peca, ' ' "
                                   "order by id_lote_abate) from karvo_pcp.lote_entrada_lote_abate")),
              QStringLiteral("%1:801=6 %1:802=3").arg(primeira))
        << "a lot listed twice adds up; only the first box of the run has lots";
    EXPECT_EQ(texto(QStringLiteral("select last_value from karvo_pcp.sq_lote_entrada_lote_abate")), QStringLiteral("3"))
        << "an id is drawn for every entry, also for the one that added to an existing row";
    // Each printed label carries its own box number.
    for (const QByteArray &job : printer.jobs()) {
        // Takes the text between the barcode command of the box number and the next ^FS. If the
        // label had no such barcode the result would be empty, no row would match and the count
        // below would fail.
        const QString numeroCaixa = QString::fromLatin1(job).section(QStringLiteral("^BCN,120,Y,N,N^FD"), 1).section(QStringLiteral("^FS"), 0, 0);
        EXPECT_EQ(numero(QStringLiteral("select count(*) from karvo_pcp.lote_entrada where numero_caixa = '%1'").arg(numeroCaixa)), 1)
            << qPrintable(numeroCaixa);
    }
}

namespace {

// One request and the row it must leave. preenche changes the request made by caixa(), so a case
// sets only what it is about; the expected texts may hold {hoje} and {validade}, which are
// replaced when the test runs because those dates move with the day.
struct ColunasCaso
{
    const char *nome;
    std::function<void(TEtiqueta &)> preenche;
    std::vector<std::pair<const char *, const char *>> colunas; // column, value as text ("NULL")
};
// GoogleTest finds this function by the argument's type and uses it to print the parameter.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const ColunasCaso &caso, std::ostream *os)
{
    *os << caso.nome;
}

class LoteEntradaColunasTest : public LoteEntradaTest, public ::testing::WithParamInterface<ColunasCaso>
{
};

} // namespace

TEST_P(LoteEntradaColunasTest, TheBoxRowHoldsTheRequest)
{
    TEtiqueta etq = caixa();
    GetParam().preenche(etq);
    run(etq);
    EXPECT_EQ(messages(), QStringList());
    QStringList colunas;
    // Each column is cast to text and NULL is turned into the word NULL. array_to_string leaves
    // NULL elements out, so without coalesce one missing value would shift all the following ones
    // to the wrong column.
    for (const auto &[coluna, valor] : GetParam().colunas)
        colunas << QStringLiteral("coalesce(%1::text, 'NULL')").arg(QLatin1String(coluna));
    // The whole row comes back as one text, separated by '|', and is split again. An expected
    // value must therefore not contain a '|' itself. The request makes a single box, so the id
    // filter finds one row.
    const QStringList lidos = texto(QStringLiteral("select array_to_string(array[%1], '|') from karvo_pcp.lote_entrada "
                                                   "where id_lote_entrada > %2")
                                        .arg(colunas.join(QStringLiteral(", ")))
                                        .arg(kUltimaCaixaDemo))
                                  .split(QLatin1Char('|'));
    // This has to be an ASSERT: the loop below indexes lidos by the position of the expected
    // column, and a shorter list would be read past its end.
    ASSERT_EQ(lidos.size(), qsizetype(GetParam().colunas.size()));
    const QString data = hoje().toString(Qt::ISODate);
    for (size_t i = 0; i < GetParam().colunas.size(); ++i) {
        QString esperado = QString::fromUtf8(GetParam().colunas[i].second);
        esperado.replace(QStringLiteral("{hoje}"), data).replace(QStringLiteral("{validade}"), hoje().addDays(20).toString(Qt::ISODate));
        EXPECT_EQ(lidos.at(qsizetype(i)), esperado) << GetParam().colunas[i].first;
    }
}

// The last argument builds the test names from nome. GoogleTest accepts only letters, digits and
// underscores there, and each name must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Casos, LoteEntradaColunasTest,
    ::testing::Values(
        ColunasCaso{"Filled",
                    [](TEtiqueta &e) {
                        e.numeroCaixa = QStringLiteral("CX-77");
                        e.tipoEmbalagem = 3.0;
                        e.reimpressao = 1;
                        e.taraEmbalagem = 0.2L;
                        // tara_total has no field of its own in this case; it comes out as the sum
                        // of the two tares, 0.2 + 1.0 = 1.2.
                        e.taraCaixa = 1.0L;
                        e.dataAbate = QDate(2026, 12, 30);
                        // A previous box is named without asking for reprocessing: the new row
                        // keeps the link in id_lote_anterior while its reprocessamento stays 0.
                        e.idLoteAnteriorRep = 90001.0;
                        // The time is dropped here too: 08:00 on 31 December is expected as
                        // 2026-12-31 00:00:00.
                        e.dataCongelamento = QDateTime(QDate(2026, 12, 31), QTime(8, 0));
                        e.sexo = QStringLiteral("M");
                        e.codigoSif = QStringLiteral("SIF 1234");
                        e.idLocalProducao = 2.0;
                        e.idOrdemVenda = 55.0;
                        e.sequencialPedido = 3.0;
                        e.idPallet = 808.0;
                        e.pesoPadraoReal = 15;
                        e.idProcesso = 4;
                        e.agruparProcesso = QStringLiteral("GRP");
                        e.utilizaProcessoProducao = true;
                        e.qtdeVara = 6;
                        e.idRecipienteIndustrial = 12;
                        e.taraTotalVara = 2.5;
                        e.pesoRecipiente = 0.75;
                        e.idRecepcaoOrigem = 6101.0;
                        e.idRastreioOrigem = 6201.0;
                    },
                    {{"numero_caixa", "CX-77"},
                     {"data_producao", "{hoje} 00:00:00"},
                     {"sequencial_produto", "4001"},
                     {"peso", "14.5"},
                     {"tipo_movimento", "1"},
                     {"especie_movimento", "E"},
                     {"id_parametro_lote", "3001"},
                     {"data_validade", "{validade} 00:00:00"},
                     {"quantidade", "2"},
                     {"tipo_embalagem", "3"},
                     {"tara_total", "1.2"},
                     {"reimpressao", "1"},
                     {"producao", "1"},
                     {"reprocessamento", "0"},
                     {"tara_embalagem", "0.2"},
                     {"tara_caixa", "1"},
                     {"id_tabela_pcp", "5001"},
                     {"id_idioma", "1"},
                     {"id_item_tabela_pcp", "50011"},
                     {"data_impressa", "{hoje} 00:00:00"},
                     {"data_abate", "2026-12-30 00:00:00"},
                     {"id_lote_anterior", "90001"},
                     {"data_congelamento", "2026-12-31 00:00:00"},
                     {"sexo", "M"},
                     {"codigo_sif", "SIF 1234"},
                     {"id_local_producao", "2"},
                     {"id_linha_producao", "20"},
                     {"id_ordem_venda", "55"},
                     {"sequencial_pedido", "3"},
                     {"id_pallet", "808"},
                     {"nome_terminal", "DEMO-DESOSSA"},
                     {"peso_padrao_real", "15"},
                     {"id_processo", "4"},
                     {"agruparprocesso", "GRP"},
                     {"utiliza_processo_producao", "1"},
                     {"qtde_vara", "6"},
                     {"id_recipiente_industrial", "12"},
                     {"tara_total_vara", "2.5"},
                     {"peso_recipiente", "0.75"},
                     {"id_recepcao_origem", "6101"},
                     {"id_rastreio_origem", "6201"}}},
        // Zero means none for these columns; empty texts and missing values stay null.
        ColunasCaso{"ZeroAndEmpty",
                    [](TEtiqueta &e) {
                        e.numeroCaixa = QStringLiteral("CX-78");
                        e.especieMovimento.clear();
                        // Three ways of saying "no value" meet here, and each must end as NULL: an
                        // invalid QVariant, the number 0 in an id column and an invalid QDateTime.
                        // The rule goes by column: qtde_vara and utiliza_processo_producao are
                        // expected as 0, not as NULL.
                        e.idIdioma = QVariant();
                        e.idRecepcaoOrigem = 0.0;
                        e.dataImpressa = QDateTime();
                    },
                    {{"especie_movimento", "NULL"},
                     {"id_idioma", "NULL"},
                     {"data_impressa", "NULL"},
                     {"data_abate", "NULL"},
                     {"sexo", "NULL"},
                     {"tipo_embalagem", "NULL"},
                     {"id_ordem_venda", "NULL"},
                     {"peso_padrao_real", "NULL"},
                     {"id_processo", "NULL"},
                     {"id_recipiente_industrial", "NULL"},
                     {"id_recepcao_origem", "NULL"},
                     {"id_rastreio_origem", "NULL"},
                     {"utiliza_processo_producao", "0"},
                     {"qtde_vara", "0"},
                     {"id_linha_producao", "20"}}}),
    [](const auto &caso) { return std::string(caso.param.nome); });

TEST_F(LoteEntradaTest, ReprocessingCancelsThePreviousBoxAndBooksItsWayOut)
{
    // A box without a store of its own is booked in its product material's store.
    tdb.exec(QStringLiteral("update karvo_pcp.lote_entrada set codigo_almoxarifado = NULL where id_lote_entrada = 90102"));
    TEtiqueta etq = caixa();
    etq.reprocessamento = 1;
    etq.idLoteAnteriorRep = 90102.0;
    run(etq);
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(texto(QStringLiteral("select reprocessamento || '/' || cancelado from karvo_pcp.lote_entrada where id_lote_entrada = 90102")),
              QStringLiteral("1/1"));
    // concat_ws leaves NULL values out. Seventeen columns are listed and eleven values expected,
    // so the order, sales order, pallet and remark columns must be NULL; if one were filled, the
    // text would get longer and the comparison fail. The date is yesterday because the movement
    // carries the old box's production date, not today's.
    EXPECT_EQ(texto(QStringLiteral("select concat_ws('|', id_lote_entrada, id_tabela_pcp, id_item_tabela_pcp, id_ordem_venda, "
                                   "sequencial_pedido, id_pallet, sequencial_produto, codigo_almoxarifado, numero_caixa, data_producao, "
                                   "peso, id_lote_origem, tipo_movimento, especie_movimento, observacao, entrada_saida, estorno) "
                                   "from karvo_pcp.conta_corrente_lote")),
              QStringLiteral("90102|4010|20|00090102|%1 00:00:00|60|90102|1|E|S|0").arg(hoje().addDays(-1).toString(Qt::ISODate)));
    // The new box carries the other half of the link: its own reprocessing flag and the id of the
    // box it came from.
    EXPECT_EQ(texto(QStringLiteral("select reprocessamento || '/' || id_lote_anterior from karvo_pcp.lote_entrada where id_lote_entrada > %1")
                        .arg(kUltimaCaixaDemo)),
              QStringLiteral("1/90102"));
}

TEST_F(LoteEntradaTest, InternalLabelsGoIntoTheBoxAndTheCallersListIsReopened)
{
    // The caller's list, on the caller's own connection.
    karvo::db::Database tela{QString()};
    // The list lives on a second connection, as on a caller's screen, apart from the one that
    // records the box. internas is declared after tela, so it is destroyed first, while its
    // database still exists.
    karvo::test::openAsStation(tela, tdb);
    // The filter takes only packs that are not yet in a box. Once the first box has received the
    // three packs, reopening this same statement returns nothing. "ID" is quoted because
    // PostgreSQL folds unquoted names to lower case.
    karvo::db::Query internas(&tela, QStringLiteral("select id_etiqueta_interna as \"ID\" from karvo_pcp.etiqueta_interna "
                                                    "where id_lote_entrada is null order by 1"));
    internas.open();
    ASSERT_EQ(internas.recordCount(), 3);
    int aberturas = 0;
    // Connected after the first open, so only the reopenings are counted: two boxes, two
    // reopenings.
    QObject::connect(&internas, &karvo::db::Query::opened, &internas, [&aberturas] { ++aberturas; });

    TEtiqueta etq = caixa();
    etq.qtdEtiquetas = 2;
    // The request holds only a pointer to the query, so the query has to outlive the run.
    etq.Q_EtiquetaInterna = &internas;
    run(etq);
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(texto(QStringLiteral("select string_agg(id_etiqueta_interna || '>' || id_lote_entrada, ' ' order by 1) "
                                   "from karvo_pcp.etiqueta_interna")),
              QStringLiteral("95001>%1 95002>%1 95003>%1").arg(primeiraCaixaNova()))
        << "the packs go into the first box; the reopened list is empty for the second";
    EXPECT_TRUE(internas.isActive());
    EXPECT_EQ(internas.recordCount(), 0);
    EXPECT_EQ(aberturas, 2) << "reopened after each box";
}

TEST_F(LoteEntradaTest, AutomaticProductionRowsCarryThePreLabelReading)
{
    TEtiqueta etq = caixa();
    etq.qtdEtiquetas = 2;
    etq.geraProducaoAutomatica = true;
    etq.PreEtiquetaID = 777;
    etq.PreEtiquetaQtdePecas = 5;
    // The expected PLC text is put together from the reading, the pieces in two digits and the
    // weight in grams: PLC0042, 5 and 12.345 kg give PLC0042%05%12345g.
    etq.PreEtiquetasLeitura = QStringLiteral("PLC0042");
    etq.pesoLiquido = 12.345L;
    run(etq);
    EXPECT_EQ(messages(), QStringList());
    const QString primeira = primeiraCaixaNova();
    // The box id is selected as its distance from the first new box, so the expected rows can
    // simply say 0 and 1. In the expected text one arg() call fills only the lowest-numbered
    // marker, %1, and leaves the percent signs of the PLC text alone; a second arg() on that
    // string would damage them.
    EXPECT_EQ(texto(QStringLiteral("select string_agg(concat_ws('|', id_linha_producao, id_pre_etiqueta, id_lote_entrada - %1, "
                                   "data_producao, data_criacao::date = current_date, usuario_criacao, string_plc, mensagem_erro, "
                                   "id_tabela_pcp, origem_automatica), ' ; ' order by id_producao_automatica) "
                                   "from karvo_pcp.producao_automatica")
                        .arg(primeira)),
              QStringLiteral("20|777|0|%1 00:00:00|t|karvo_op|PLC0042%05%12345g|Gerado Lote Entrada (Saída de Produção)|5001|0 ; "
                             "20|777|1|%1 00:00:00|t|karvo_op|PLC0042%05%12345g|Gerado Lote Entrada (Saída de Produção)|5001|0")
                  .arg(hoje().toString(Qt::ISODate)))
        << "the second box's PLC text is built from the reading, not from a statement";
}

namespace {

// One arrangement of the shelves and the slot the new box must get. tipo goes into the request as
// tipoPrateleira: P for the shelves of a product, A for the shared ones.
struct PrateleiraCaso
{
    const char *nome;
    const char *arranjo; // statements run before the label
    const char *tipo;
    const char *slot;    // the slot that receives the box ("" = none)
};
void PrintTo(const PrateleiraCaso &caso, std::ostream *os)
{
    *os << caso.nome;
}

class PrateleiraTest : public LoteEntradaTest, public ::testing::WithParamInterface<PrateleiraCaso>
{
};

} // namespace

TEST_P(PrateleiraTest, TheBoxGoesToItsSlot)
{
    if (*GetParam().arranjo)
        tdb.exec(QString::fromUtf8(GetParam().arranjo));
    // A picture of the slots before the run, such as "3012=90002 3014=-", where "=-" marks a free
    // slot. The check at the end takes all '=' minus all "=-" to get the number of slots that were
    // taken.
    const QString antes = texto(QStringLiteral("select string_agg(id_item_prateleira || '=' || coalesce(id_lote_entrada::text, '-'), ' ' "
                                               "order by 1) from karvo_pcp.item_prateleira"));
    TEtiqueta etq = caixa();
    etq.atualizaPrateleira = true;
    etq.tipoPrateleira = QString::fromLatin1(GetParam().tipo);
    const auto a = run(etq);
    EXPECT_EQ(messages(), QStringList());
    EXPECT_TRUE(a->etiquetaImpressa);
    const QString caixaNova = primeiraCaixaNova();
    // All slots that hold the new box are listed, not just one, so a box placed twice would show
    // as two ids and fail. For a shelf kind that places nothing the list is NULL and compares
    // equal to the empty text.
    EXPECT_EQ(texto(QStringLiteral("select string_agg(id_item_prateleira::text, ' ') from karvo_pcp.item_prateleira "
                                   "where id_lote_entrada = %1")
                        .arg(caixaNova)),
              QString::fromLatin1(GetParam().slot).isEmpty() ? QString() : QString::fromLatin1(GetParam().slot));
    EXPECT_EQ(numero(QStringLiteral("select count(*) from karvo_pcp.item_prateleira where id_lote_entrada is not null "
                                    "and id_lote_entrada <> %1")
                         .arg(caixaNova)),
              antes.count(QLatin1Char('=')) - antes.count(QStringLiteral("=-")))
        << "no other slot changed";
}

// Two rules are told apart here. While the end of a shelf is free, the slot after the highest
// taken one is used: with 3111 and 3113 free and 3112 taken, 3113 is expected although 3111 is
// lower. Once the shelf is taken to its last slot, the lowest gap counts: with 3013 and 3014
// taken, the box goes to 3022 on the other shelf.
INSTANTIATE_TEST_SUITE_P(
    Casos, PrateleiraTest,
    ::testing::Values(
        // The demo's picanha shelves: slots 1-2 of shelf 1 and 1 of shelf 2 taken, last slots free.
        PrateleiraCaso{"ProductShelvesNotFull", "", "P", "3013"},
        // Shelf 1 taken to its last slot: the lowest free slot of each shelf, shelf 2 first free.
        PrateleiraCaso{"ProductShelvesFull", "update karvo_pcp.item_prateleira set id_lote_entrada = 90007 where id_item_prateleira in (3013, 3014)",
                       "P", "3022"},
        // The demo's shared shelves: shelf 11 full, so shelf 12 gets its lowest free slot.
        PrateleiraCaso{"SharedShelvesFull", "", "A", "3122"},
        // Shelf 11 emptied at both ends: the slot after the highest taken one.
        PrateleiraCaso{"SharedShelvesNotFull",
                       "update karvo_pcp.item_prateleira set id_lote_entrada = NULL where id_item_prateleira in (3111, 3113)", "A", "3113"},
        PrateleiraCaso{"OtherShelfTypePlacesNothing", "", "X", ""}),
    [](const auto &caso) { return std::string(caso.param.nome); });

namespace {

// One way to make a box record fail: arranjo is a statement run on the database beforehand, pede
// changes the request. impressa tells whether a label must still reach the printer.
struct FalhaCaso
{
    const char *nome;
    const char *arranjo;
    std::function<void(TEtiqueta &)> pede;
    const char *mensagem; // what the operator is shown, or its beginning when it ends in "*"; "" = nothing
    const char *motivo;   // the reason the removed box was recorded with, or its beginning ("*"); "" = no box was left to remove
    bool impressa;
};
void PrintTo(const FalhaCaso &caso, std::ostream *os)
{
    *os << caso.nome;
}

class FalhaTest : public LoteEntradaTest, public ::testing::WithParamInterface<FalhaCaso>
{
};

// Compares exactly, or only the beginning when the expected text ends in "*"; the star itself is
// cut off first. Cases use the star where the rest of the message is not pinned down, as with an
// error raised by the database.
bool confere(const QString &lido, const char *esperado)
{
    const QString e = QString::fromUtf8(esperado);
    return e.endsWith(QLatin1Char('*')) ? lido.startsWith(e.chopped(1)) : lido == e;
}

} // namespace

TEST_P(FalhaTest, AFailedRecordUndoesTheBoxWithItsReason)
{
    const FalhaCaso &caso = GetParam();
    if (*caso.arranjo)
        tdb.exec(QString::fromUtf8(caso.arranjo));
    TEtiqueta etq = caixa();
    // Two labels are asked for so that an iteracaoEtiquetas of 1 shows the run stopping at the
    // failed box; with one label both outcomes would look the same.
    etq.qtdEtiquetas = 2;
    caso.pede(etq);
    const auto a = run(etq);

    const QStringList vistos = messages();
    if (*caso.mensagem) {
        ASSERT_EQ(vistos.size(), 1) << qPrintable(vistos.join(QStringLiteral(" / ")));
        EXPECT_TRUE(confere(vistos.at(0), caso.mensagem)) << qPrintable(vistos.at(0));
        EXPECT_EQ(a->iteracaoEtiquetas, 1) << "the run ends at the failed box";
        EXPECT_FALSE(a->retornoValidacaoTesteira);
        EXPECT_EQ(a->etiquetasImpressas, 0);
    } else {
        EXPECT_EQ(vistos, QStringList());
    }
    // All reasons are joined, so a box removed twice would show as two reasons with " / " between
    // them. No removal at all gives an empty text.
    const QString motivos = texto(QStringLiteral("select string_agg(motivo, ' / ') from karvo_pcp.lote_entrada_exclusao"));
    if (*caso.motivo) {
        EXPECT_TRUE(confere(motivos, caso.motivo)) << qPrintable(motivos);
        if (*caso.mensagem) {
            // The reason is two digits and a dash followed by the message; mid(3) drops "05-" and
            // leaves the text that was shown.
            EXPECT_EQ(motivos.mid(3), vistos.value(0)) << "the reason carries the message shown";
        }
    } else {
        EXPECT_EQ(motivos, QString());
    }
    EXPECT_EQ(caixasNovas(), 0) << "no box of the failed label is left";
    EXPECT_EQ(numero(QStringLiteral("select count(*) from karvo_pcp.lote_entrada_lote_abate")), 0);
    EXPECT_EQ(numero(QStringLiteral("select count(*) from karvo_pcp.producao_automatica")), 0);
    EXPECT_EQ(numero(QStringLiteral("select count(*) from karvo_pcp.conta_corrente_lote")), 0);
    EXPECT_EQ(numero(QStringLiteral("select count(*) from karvo_pcp.etiqueta_interna where id_lote_entrada is not null")), 0);
    // Box 90101 is the one that the reprocessing case names as its previous box. Its flags must be
    // back at 0/0, which shows that the undo covers changes to other boxes, not only the new row.
    EXPECT_EQ(texto(QStringLiteral("select reprocessamento || '/' || cancelado from karvo_pcp.lote_entrada where id_lote_entrada = 90101")),
              QStringLiteral("0/0"));
    // Seven slots are taken in the demo data, and no case's arrangement changes that number, so
    // the same check serves all of them.
    EXPECT_EQ(numero(QStringLiteral("select count(*) from karvo_pcp.item_prateleira where id_lote_entrada is not null")), 7)
        << "the shelves are as they were";
    // When no label is expected, the call has to wait its whole time before it can answer false,
    // so that wait is kept short.
    EXPECT_EQ(printer.waitForJobs(1, caso.impressa ? 5000 : 100), caso.impressa);
}

// Where motivo is empty the request fails before a box row exists, so there is nothing to remove
// and no reason is recorded. Positions in the control-character messages count from 1: in "PIC001"
// plus NUL the NUL is character 7, and in "CX-1\nCX-2" the line end is character 5.
INSTANTIATE_TEST_SUITE_P(
    Casos, FalhaTest,
    ::testing::Values(
        // The automatic-production row fails after the box row: the reprocessing written with it
        // is taken back too, and the box is removed with the message as its reason.
        FalhaCaso{"AutomaticProductionFails", "drop sequence karvo_pcp.sq_producao_automatica",
                  [](TEtiqueta &e) {
                      // The request reprocesses box 90101 and also asks for the
                      // automatic-production row, whose sequence has been dropped. The failure
                      // thus comes when the old box has already been cancelled, and there is
                      // something to take back.
                      e.reprocessamento = 1;
                      e.idLoteAnteriorRep = 90101.0;
                      e.geraProducaoAutomatica = true;
                  },
                  "Problemas ao gerar Etiqueta Testeira! \rSequence karvo_pcp.sq_producao_automatica não existe!",
                  "05-Problemas ao gerar Etiqueta Testeira! \rSequence karvo_pcp.sq_producao_automatica não existe!", false},
        // The box row itself is refused: nothing was written.
        FalhaCaso{"BoxRowRefused", "", [](TEtiqueta &e) { e.sexo = QStringLiteral("MACHO"); }, "Problemas ao gerar Etiqueta Testeira! \r*",
                  "", false},
        FalhaCaso{"OrderThatIsNoNumber", "", [](TEtiqueta &e) { e.idTabelaPcp = QStringLiteral("OP-12"); },
                  "Problemas ao gerar Etiqueta Testeira! \rValor inválido para id_tabela_pcp: OP-12", "", false},
        FalhaCaso{"WeightThatIsNoNumber", "", [](TEtiqueta &e) { e.pesoLiquido = std::numeric_limits<long double>::quiet_NaN(); },
                  "Problemas ao gerar Etiqueta Testeira! \rValor inválido para peso: nan", "", false},
        // A slaughter lot without an id: the lots written before it go with the box.
        FalhaCaso{"SlaughterLotWithoutId", "",
                  [](TEtiqueta &e) {
                      e.atualizaLoteAbate = 1;
                      // The first entry is valid and gets written, the second has no id and fails.
                      // The order matters: with the bad entry first there would be no written lot
                      // to undo.
                      e.listaLoteAbate = {{801.0, 4.0}, {QVariant(), 1.0}};
                  },
                  "Problemas ao gerar Etiqueta Testeira! \r*", "06-Problemas ao gerar Etiqueta Testeira! \r*", false},
        // The slot refuses the box: the box is removed, and its label is not printed.
        FalhaCaso{"ShelfPlacementFails",
                  "alter table karvo_pcp.item_prateleira add constraint caixas_do_dia check (id_lote_entrada <= 90103)",
                  [](TEtiqueta &e) {
                      // The check constraint allows ids up to 90103. The demo boxes already on
                      // shelves satisfy it and free slots pass because a CHECK accepts NULL, so
                      // the constraint can be added; the first new box, 90104, is then refused by
                      // the slot after its own row was written.
                      e.atualizaPrateleira = true;
                      e.tipoPrateleira = QStringLiteral("P");
                  },
                  "Problemas ao gerar Etiqueta Testeira! \r*", "01-Problemas ao gerar Etiqueta Testeira! \r*", false},
        // A text with a control character would reach the database cut or changed.
        FalhaCaso{"NulInTheProductCode", "",
                  [](TEtiqueta &e) { e.codigoProduto = QStringLiteral("PIC001") + QChar(0) + QStringLiteral("ZZZ"); },
                  "Problemas ao gerar Etiqueta Testeira! \rValor inválido para codigoProduto: caractere de controle U+0000 na posição 7.",
                  "", false},
        FalhaCaso{"LineEndInTheBoxNumber", "", [](TEtiqueta &e) { e.numeroCaixa = QStringLiteral("CX-1\nCX-2"); },
                  "Problemas ao gerar Etiqueta Testeira! \rValor inválido para numeroCaixa: caractere de controle U+000a na posição 5.",
                  "", false}),
    [](const auto &caso) { return std::string(caso.param.nome); });

// The box records need no label thread either: on a context of the test's own a box is
// recorded on its connection, and a failed record shows its message once and asks the run to
// undo the box it drew an id for (not the one before it) with the reason code and that message.
TEST_F(LoteEntradaTest, BoxRecordsRunOnAContextWithoutALabelThread)
{
    // This context keeps what it is asked to show and to undo in lists instead of doing it, so the
    // test can look at the requests themselves.
    karvo::test::RecordingRunContext contexto(connect());
    TEtiqueta e = caixa();
    ReprocessoExecucao reprocesso;
    gravaLoteEntrada(contexto, e, reprocesso);
    EXPECT_EQ(e.idLoteEntradaGerado.toInt(), kUltimaCaixaDemo + 1);
    EXPECT_EQ(caixasNovas(), 1);
    EXPECT_TRUE(contexto.shown.empty());

    // Set to true by hand, so that the check for false further down proves that the failed record
    // cleared it.
    e.retornoValidacaoTesteira = true;
    e.sexo = QStringLiteral("MACHO"); // longer than the box row takes
    // The exception is what ends a run. Before it is thrown, the message has been shown and the
    // undo requested, both exactly once.
    EXPECT_THROW(gravaLoteEntrada(contexto, e, reprocesso), AbortaExecucaoEtiqueta);
    ASSERT_EQ(contexto.shown.size(), 1u);
    EXPECT_TRUE(contexto.shown.at(0).text.startsWith(QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r")))
        << qPrintable(contexto.shown.at(0).text);
    EXPECT_EQ(contexto.shown.at(0).size, 12);
    EXPECT_EQ(contexto.undone, QStringList{QStringLiteral("05-") + contexto.shown.at(0).text});
    // The id is drawn before the row is written, so the request already names 90105 although that
    // row was refused. An undo therefore aims at 90105 and not at 90104, the good box recorded
    // before it.
    EXPECT_EQ(e.idLoteEntradaGerado.toInt(), kUltimaCaixaDemo + 2);
    EXPECT_FALSE(e.retornoValidacaoTesteira);
    EXPECT_EQ(caixasNovas(), 1);
    // The failure went through the context's own list; nothing may arrive by the way the fixture
    // collects messages from a label thread.
    EXPECT_EQ(messages(), QStringList());
}

// The second box of a run cannot get its id: the run stops there, and the first box, already
// printed and on its shelf, stays.
TEST_F(LoteEntradaTest, ABoxThatGetsNoIdLeavesThePreviousBoxOfTheRun)
{
    // The sequence may give out one more id, 90104. The first box takes it, and the next draw
    // fails because PostgreSQL refuses to go past the maximum.
    tdb.exec(QStringLiteral("alter sequence karvo_pcp.sq_lote_entrada maxvalue %1").arg(kUltimaCaixaDemo + 1));
    TEtiqueta etq = caixa();
    etq.qtdEtiquetas = 2;
    etq.atualizaPrateleira = true;
    etq.tipoPrateleira = QStringLiteral("P");
    run(etq);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Problemas ao gerar Etiqueta Testeira! \rSequence karvo_pcp.sq_lote_entrada não existe!")});
    EXPECT_EQ(caixasNovas(), 1);
    EXPECT_EQ(texto(QStringLiteral("select id_item_prateleira from karvo_pcp.item_prateleira where id_lote_entrada = %1").arg(kUltimaCaixaDemo + 1)),
              QStringLiteral("3013"));
    // No id was drawn for the second box, so there is nothing to undo. An undo using the id left
    // from the first box would remove a box that is already printed and on slot 3013.
    EXPECT_EQ(numero(QStringLiteral("select count(*) from karvo_pcp.lote_entrada_exclusao")), 0);
    EXPECT_TRUE(printer.waitForJobs(1, 5000));
}

// A box undone twice (its old-style layout is inactive, then its label file cannot be printed)
// takes back its own reprocessing once: the older movement of the previous box stays.
TEST_F(LoteEntradaTest, ABoxUndoneTwiceTakesBackItsReprocessingOnce)
{
    // An entry movement of the same previous box, older than the run. It is there to show whether
    // the undo takes back only the movement its own run wrote.
    tdb.exec(QStringLiteral("insert into karvo_pcp.conta_corrente_lote (id_conta_corrente_lote, id_lote_entrada, entrada_saida) "
                            "values (nextval('karvo_pcp.sq_conta_corrente_lote'), 90101, 'E')"));
    addLayout(920, QStringLiteral("select 'Maria' AS \"NOME\" where :CRACHA <> 'nada'"), QString(), 0, 0);
    TEtiqueta etq = caixa();
    etq.idLayoutImpressao = 920;
    etq.cracha = QStringLiteral("0042");
    etq.reprocessamento = 1;
    etq.idLoteAnteriorRep = 90101.0;
    run(etq);
    const QStringList vistos = messages();
    // Two messages, one for each failure that undoes the box; the first comes from the inactive
    // layout.
    ASSERT_EQ(vistos.size(), 2) << qPrintable(vistos.join(QStringLiteral(" / ")));
    EXPECT_EQ(vistos.at(0), QStringLiteral("O Layout Informado(920) encontra-se inativo! Por favor, verifique!"));
    EXPECT_EQ(caixasNovas(), 0);
    // Only the first undo leaves a reason. Had the second one recorded a removal as well, a
    // further code would follow after " / ".
    EXPECT_EQ(texto(QStringLiteral("select string_agg(left(motivo, 3), ' / ') from karvo_pcp.lote_entrada_exclusao")), QStringLiteral("03-"));
    EXPECT_EQ(texto(QStringLiteral("select reprocessamento || '/' || cancelado from karvo_pcp.lote_entrada where id_lote_entrada = 90101")),
              QStringLiteral("0/0"));
    // The run's own way out (S) is gone and the older entry (E) remains. Deleting all movements of
    // box 90101 would have emptied the table.
    EXPECT_EQ(texto(QStringLiteral("select string_agg(entrada_saida, ' ') from karvo_pcp.conta_corrente_lote")), QStringLiteral("E"));
    EXPECT_FALSE(printer.waitForJobs(1, 200));
}

// A box is reprocessed once: the boxes of one run all come out of it with one way out of
// stock, and a later run that asks again is refused.
TEST_F(LoteEntradaTest, APreviousBoxIsReprocessedOnce)
{
    // Counts the ways out of stock of the previous box; it is read after each run, and must stay 1
    // both times.
    const QString saidas = QStringLiteral("select count(*) from karvo_pcp.conta_corrente_lote where id_lote_entrada = 90002 and entrada_saida = 'S'");
    TEtiqueta etq = caixa();
    etq.qtdEtiquetas = 3;
    etq.reprocessamento = 1;
    etq.idLoteAnteriorRep = 90002.0;
    const auto a = run(etq);
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(a->iteracaoEtiquetas, 3);
    ASSERT_TRUE(printer.waitForJobs(3, 5000));
    EXPECT_EQ(caixasNovas(), 3);
    // Three boxes came out of box 90002, but it left the stock once. Booking it for each new box
    // would give 3.
    EXPECT_EQ(numero(saidas), 1);

    // The same request again, now for one label. The flags that the first run left on box 90002
    // are what makes it fail.
    etq.qtdEtiquetas = 1;
    run(etq);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Problemas ao gerar Etiqueta Testeira! \rA caixa 00090002 (lote 90002) já foi "
                                                     "reprocessada ou cancelada e não pode ser reprocessada de novo.")});
    EXPECT_EQ(numero(saidas), 1);
    EXPECT_EQ(caixasNovas(), 3) << "the refused box is removed";
    EXPECT_TRUE(texto(QStringLiteral("select motivo from karvo_pcp.lote_entrada_exclusao")).startsWith(QStringLiteral("05-")));
    // The undo of the refused box must not reset these flags: they belong to the first run, whose
    // three boxes still stand.
    EXPECT_EQ(texto(QStringLiteral("select reprocessamento || '/' || cancelado from karvo_pcp.lote_entrada where id_lote_entrada = 90002")),
              QStringLiteral("1/1"));
    // Jobs add up over both runs, so three are already there and a fourth would be the label of
    // the refused box.
    EXPECT_FALSE(printer.waitForJobs(4, 300));
}

// Box numbers repeat: each box goes to a slot of its own, and a label of a box already on a
// shelf (a reprint, no new box) leaves it on its slot.
TEST_F(LoteEntradaTest, EachBoxIsPlacedByItsIdAndKeepsItsSlot)
{
    const QString ocupacao = QStringLiteral("select string_agg(id_item_prateleira || '=' || coalesce(id_lote_entrada::text, '-'), ' ' "
                                         "order by 1) from karvo_pcp.item_prateleira");
    TEtiqueta etq = caixa();
    // Both runs use the same box number, so a placement that looked the box up by its number could
    // not tell them apart. The first box gets 3122 and the second 3123.
    etq.numeroCaixa = QStringLiteral("TESTE-0001");
    etq.atualizaPrateleira = true;
    etq.tipoPrateleira = QStringLiteral("A");
    run(etq);
    run(etq);
    EXPECT_EQ(messages(), QStringList());
    ASSERT_TRUE(printer.waitForJobs(2, 5000));
    EXPECT_EQ(caixasNovas(), 2);
    EXPECT_EQ(numero(QStringLiteral("select count(*) from karvo_pcp.lote_entrada_exclusao")), 0);
    EXPECT_EQ(texto(QStringLiteral("select string_agg(id_item_prateleira::text, ' ' order by 1) from karvo_pcp.item_prateleira "
                                   "where id_lote_entrada > %1")
                        .arg(kUltimaCaixaDemo)),
              QStringLiteral("3122 3123"));

    // Taken after the two runs above, so it includes their boxes. The reprint must leave every
    // slot exactly like this.
    const QString antes = texto(ocupacao);
    TEtiqueta reimpressao = caixa();
    // No box record is made, so there is no new id; the request knows the box only by its number.
    // The label is still printed, which is the third job of this test.
    reimpressao.geraLoteEntrada = false;
    reimpressao.numeroCaixa = QStringLiteral("00090003"); // on slot 3021
    reimpressao.atualizaPrateleira = true;
    reimpressao.tipoPrateleira = QStringLiteral("P");
    run(reimpressao);
    EXPECT_EQ(messages(), QStringList());
    EXPECT_TRUE(printer.waitForJobs(3, 5000));
    EXPECT_EQ(texto(ocupacao), antes);
}

// Two workstations record and place boxes on the same shelves at the same time, each in its
// own process: every box gets a slot of its own.
TEST_F(LoteEntradaTest, TwoWorkstationsPlacingAtOnceGetOneSlotPerBox)
{
    constexpr int kCaixasPorEstacao = 20;
    // Room for every box on the picanha shelves: slots 5 to 25 on both.
    tdb.exec(QStringLiteral("insert into karvo_pcp.item_prateleira (id_item_prateleira, id_prateleira, ordem) "
                            "select p * 100 + o, p, o from generate_series(301, 302) p, generate_series(5, 25) o"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString inicio = dir.filePath(QStringLiteral("start"));
    // A QProcess can be neither copied nor moved, so the vector holds pointers. Each process is
    // stored only once it has started.
    std::vector<std::unique_ptr<QProcess>> estacoes;
    for (int i = 0; i < 2; ++i) {
        auto p = std::make_unique<QProcess>();
        // Passes the error output of the child processes on to that of the test, so a failing
        // station can be read in the test's log.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(KARVO_SHELF_RACER),
                 {tdb.conninfo(), QStringLiteral("4001"), QStringLiteral("P"), QString::number(kCaixasPorEstacao), inicio});
        ASSERT_TRUE(p->waitForStarted(5000));
        estacoes.push_back(std::move(p));
    }
    // The file is created only when both processes are running, and its path is the last argument
    // each of them was given: it is the common signal to begin, so that neither station is done
    // before the other starts.
    QFile(inicio).open(QIODevice::WriteOnly);
    for (auto &p : estacoes) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }
    // Two different terminal names show that both stations recorded boxes, and not one of them
    // all.
    EXPECT_EQ(numero(QStringLiteral("select count(distinct nome_terminal) from karvo_pcp.lote_entrada where id_lote_entrada > %1")
                         .arg(kUltimaCaixaDemo)),
              2);
    EXPECT_EQ(caixasNovas(), 2 * kCaixasPorEstacao);
    // Counts the new boxes that are not on exactly one slot. A slot holds a single id, so if two
    // stations took the same slot, the box that was overwritten would be on none and be counted
    // here.
    EXPECT_EQ(numero(QStringLiteral("select count(*) from karvo_pcp.lote_entrada le where id_lote_entrada > %1 and "
                                    "(select count(*) from karvo_pcp.item_prateleira ip where ip.id_lote_entrada = le.id_lote_entrada) <> 1")
                         .arg(kUltimaCaixaDemo)),
              0)
        << "every box is on exactly one slot";
    // The demo data has three of these slots taken, two on the first shelf and one on the second.
    // With 40 new boxes the total is 43; a lower number would mean that a box had pushed out
    // another.
    EXPECT_EQ(numero(QStringLiteral("select count(*) from karvo_pcp.item_prateleira p join karvo_pcp.prateleira s using (id_prateleira) "
                                    "where s.sequencial_produto = 4001 and p.id_lote_entrada is not null")),
              3 + 2 * kCaixasPorEstacao);
}
