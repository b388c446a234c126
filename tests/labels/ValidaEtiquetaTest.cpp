// The checks before a production box label, through the real label thread on the demo
// production day: what the operator is shown (text and size), whether the label is printed to
// a loopback printer, and the order item the generic-order check closes.

#include "CaixaDemo.h"
#include "LabelDbFixture.h"
#include "LoopbackPrinter.h"
#include "RecordingRunContext.h"

#include "labels/MensagemEtiqueta.h"
#include "labels/ValidaEtiqueta.h"

#include "platform/db/ConnectionLimits.h"

#include <QDate>
#include <QMutex>

#include <functional>

using karvo::test::LoopbackPrinter;

namespace {

// One message as the operator gets it. Equality compares the text and the size, so a right text
// shown in the wrong size still fails a test.
struct Mensagem
{
    QString texto;
    int fonte = 0;
    bool operator==(const Mensagem &o) const { return texto == o.texto && fonte == o.fonte; }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Mensagem. Without it a failed comparison would print raw bytes instead of the text and size.
void PrintTo(const Mensagem &m, std::ostream *os)
{
    *os << '"' << m.texto.toStdString() << "\" (" << m.fonte << ')';
}

// Each test gets a new fixture object, so the printer and the message list start empty. Within one
// test both accumulate over several runs: a later assertion counts the earlier messages and jobs
// too.
class ValidaEtiquetaTest : public karvo::test::LabelDbTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because the query for today's date below already needs tdb.
        LabelDbTest::SetUp();
        DefineExibeMensagemEtiqueta([this](const QString &texto, int fonte, bool som) {
            QMutexLocker lock(&m_mutex);
            m_mensagens.push_back({texto, fonte});
            EXPECT_TRUE(som) << "a refused label plays the error sound";
        });
        // Today comes from the database and not from the local clock, because the SQL side works
        // with current_date. Around midnight or with another time zone the two could differ by a
        // day, and the horizon and expiry cases would be off by one.
        hoje = QDate::fromString(tdb.scalar(QStringLiteral("select current_date::text")).toString(), Qt::ISODate);
    }
    void TearDown() override
    {
        // The handler captures this and locks m_mutex, so it must be gone before the fixture is
        // destroyed. It stays installed while the base class tears down, and is replaced by an
        // empty one afterwards.
        LabelDbTest::TearDown();
        DefineExibeMensagemEtiqueta({});
    }

    // Returns a copy made under the lock, so a caller can index and compare it while the handler
    // may still append. The list is not cleared by reading it.
    std::vector<Mensagem> mensagens()
    {
        QMutexLocker lock(&m_mutex);
        return m_mensagens;
    }

    // A box of two picanha pieces, 14.2 kg, for item 50011 of today's deboning order on the
    // deboning line, with layout 600 to the loopback printer. Every check is switched on and
    // passes.
    TEtiqueta caixa() const
    {
        // The limits set below leave room on both sides of 2 pieces and 14.2 kg (1 to 10 pieces,
        // 10 to 20 kg). A case can therefore break one check by moving one value: a pesoMinimo of
        // 15 is enough to refuse 14.2 kg.
        TEtiqueta e = karvo::test::caixaPicanhaDemo(printer.destination());
        e.validaTesteira = true;
        e.qtdEtiquetas = 1;
        e.numeroCaixa = QStringLiteral("TESTE-0001");
        e.origemProcessoLinha = QStringLiteral("D");
        e.unidadeMedidaProduto = QStringLiteral("KG");
        e.pesoLiquido = 14.2L;
        e.pesoBruto = 15.4L;
        e.dataProducao = QDateTime(hoje, QTime(0, 0));
        // The date is copied here, so a case that later changes dataProducao leaves dataImpressa
        // at today.
        e.dataImpressa = e.dataProducao;
        e.dataValidade = QDateTime(hoje.addDays(20), QTime(0, 0));
        e.idIdioma = 3.0;
        e.validaPcPrdRastreabilidade = true;
        e.validaTara = true;
        e.validaPeso = true;
        e.validaQtdMinima = true;
        e.qtdPcMinima = 1;
        e.validaQtdMaxima = true;
        e.qtdPcMaxima = 10;
        e.validaPesoMinimoMaximo = true;
        e.pesoMinimo = 10;
        e.pesoMaximo = 20;
        e.validaIdiomaProduto = true;
        e.validarDataValidade = true;
        e.utilizaRendimento = true;
        e.producao = 1;
        return e;
    }

    // An alcatra box for item 50021 of the generic finishing order (18 kg boxed of 22 kg).
    TEtiqueta alcatraGenerica() const
    {
        TEtiqueta e = caixa();
        // The traced-piece check is off, so the tests built on this box depend on the order item's
        // target and not on the pieces left to trace.
        e.validaPcPrdRastreabilidade = false;
        e.OrdemProducaoGenerica = true;
        // The order's started or paused state is checked on lines of origin "D"; with "A" it does
        // not affect these tests.
        e.origemProcessoLinha = QStringLiteral("A");
        e.idTabelaPcp = 5002.0;
        e.idItemTabelaPcp = 50021.0;
        e.codigoProduto = QStringLiteral("ALC001");
        e.sequencialProduto = 4002;
        return e;
    }

    // A raw-material return of 5 kg of traseiro from today's deboning order.
    TEtiqueta retorno() const
    {
        TEtiqueta e = caixa();
        // The screen code and the return flag are separate inputs. Some cases below set just one
        // of them: the "RE" screen without the flag, or the flag on an ordinary box.
        e.operacaoProcessoTela = QStringLiteral("RE");
        e.etiquetaRetornoMateriaPrima = true;
        e.sequencialProduto = 4010;
        // 5 kg is below the minimum of 10 kg inherited from caixa(), and ReturnWithinTheBalance
        // still expects a print. Applying the box's weight range to returns would break the return
        // cases.
        e.pesoLiquido = 5;
        e.pesoRetornoMateriaPrima = 5;
        return e;
    }

    // "{HOJE+n}" and "{HOJE-n}" in an expected text stand for dates around today.
    QString comDatas(QString texto) const
    {
        // Markers from -5 to +30 days are replaced; one outside that range would stay in the text
        // and fail the comparison. Today itself is written {HOJE+0}. The closing brace belongs to
        // the marker, so {HOJE+3} cannot match the start of {HOJE+30}.
        for (int d = -5; d <= 30; ++d) {
            const QString marca = QStringLiteral("{HOJE%1%2}").arg(d < 0 ? QStringLiteral("-") : QStringLiteral("+")).arg(qAbs(d));
            texto.replace(marca, hoje.addDays(d).toString(QStringLiteral("dd/MM/yyyy")));
        }
        return texto;
    }

    // A printed label arrives within a few seconds; a refused one never.
    bool impressa(int esperaMs = 3000) { return printer.waitForJobs(1, esperaMs); }

    // Its job count runs on through a test, so a test that prints several labels waits for the
    // total (2, 3, 4) and not for one more.
    LoopbackPrinter printer;
    QDate hoje;

private:
    QMutex m_mutex;
    // Filled by the message handler and guarded by m_mutex; read it through mensagens().
    std::vector<Mensagem> m_mensagens;
};

// One row of the table: a request that passes every check, the change made to it, and the messages
// that must follow, in order.
struct Caso
{
    // Becomes part of the GoogleTest test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *nome;
    bool doRetorno; // starts from the return request instead of the box
    // Receives today's date as an argument because the table is built at program start, before
    // SetUp has read the date.
    std::function<void(TEtiqueta &, const QDate &hoje)> ajusta;
    std::vector<Mensagem> esperadas; // none: the label is printed
};

// %1 is the number of pieces asked for and %2 the number still possible. These strings must stay
// above kCasos: objects at namespace scope in one source file are initialised in order of
// definition, and the table copies them.
const QString kRastreabilidade = QStringLiteral(
    "Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (%1) ultrapassou a quantidade restante possível(%2) em "
    "Relação a Matéria Prima que Entrou na Produção!");
const QString kNaoIniciada = QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!");
const QString kSemOrdem = QStringLiteral("Ordem de Produção não informada!\rÉ necessário Informar!");

// Where a change would also trip a check other than the one a row is about, the row switches that
// check off or moves its limit. Keep this up when adding rows, or the expected message may be
// displaced by another one.
const Caso kCasos[] = {
    {"EveryCheckPasses", false, [](TEtiqueta &, const QDate &) {}, {}},
    {"AllFiveTracedPiecesLeftFitInTheBox", false, [](TEtiqueta &e, const QDate &) { e.qtdPC = 5; }, {}},
    {"MoreTracedPiecesThanEnteredProduction", false, [](TEtiqueta &e, const QDate &) { e.qtdPC = 6; },
     {{kRastreabilidade.arg(6).arg(5), 18}}},
    {"TracedPiecesOfAnItemThatIsNotThatProduct", false, [](TEtiqueta &e, const QDate &) { e.codigoProduto = QStringLiteral("ALC001"); },
     {{kRastreabilidade.arg(2).arg(0), 18}}},
    {"ReturnLabelsCountTheLabelsAndSkipThePieceTest", true,
     [](TEtiqueta &e, const QDate &) {
         // Labels and pieces differ on purpose: the expected text says 6 of 5, so the number
         // compared for a return is the label count and not the 9 pieces.
         e.qtdEtiquetas = 6;
         e.qtdPC = 9;
         e.sequencialProduto = 4010;
     },
     {{kRastreabilidade.arg(6).arg(5), 18}}},
    {"FactoryCodeLineWithoutCode", false,
     [](TEtiqueta &e, const QDate &) {
         e.origemProcessoLinha = QStringLiteral("T");
         e.idLinhaProducao = 22;
         e.numeroCaixa.clear(); // drawing the box number reads the line's factory code
         e.imprimeCodigoFabricaCodBar = true;
     },
     {{QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! Linha código => 22"), 20}}},
    {"FactoryCodeLineSkipsTheOrderChecks", false,
     [](TEtiqueta &e, const QDate &) {
         e.origemProcessoLinha = QStringLiteral("T");
         e.idLinhaProducao = 23;
         e.numeroCaixa.clear();
         e.imprimeCodigoFabricaCodBar = true;
         e.validaPcPrdRastreabilidade = false;
         // The missing order, lot 0, empty product, zero pieces, zero weight, negative tare and
         // language 9 are each refused in another row. Here the label must print in spite of all
         // of them.
         e.idTabelaPcp = QVariant();
         e.idItemTabelaPcp = QVariant();
         e.numeroLote = 0;
         e.codigoProduto.clear();
         e.qtdPC = 0;
         e.pesoLiquido = 0;
         e.tara = -1;
         e.idIdioma = 9.0;
         // Yield and expiry are switched off by their own flags, so this row says nothing about
         // whether such a line skips them.
         e.utilizaRendimento = false;
         e.validarDataValidade = false;
     },
     {}},
    {"NoOrder", false, [](TEtiqueta &e, const QDate &) { e.idTabelaPcp = QVariant(); }, {{kSemOrdem, 24}}},
    {"UnknownOrder", false, [](TEtiqueta &e, const QDate &) { e.idTabelaPcp = 999.0; }, {{kSemOrdem, 24}}},
    {"OrderThatIsNotANumber", false, [](TEtiqueta &e, const QDate &) { e.idTabelaPcp = QStringLiteral("5001; drop table x"); },
     {{kSemOrdem, 24}}},
    {"NoLot", false, [](TEtiqueta &e, const QDate &) { e.numeroLote = 0; }, {{QStringLiteral("Informe o Lote!"), 35}}},
    {"NoProduct", false,
     [](TEtiqueta &e, const QDate &) {
         // The traced-piece check finds 0 pieces for a product code that is not the item's, as the
         // ALC001 row above shows, so it would have a reason of its own to refuse this box.
         e.validaPcPrdRastreabilidade = false;
         // Two spaces and not an empty string: a blank code has to count as no product.
         e.codigoProduto = QStringLiteral("  ");
     },
     {{QStringLiteral("Informe o Produto!"), 35}}},
    {"NoPieces", false,
     [](TEtiqueta &e, const QDate &) {
         e.qtdPC = 0;
         e.tara = -1;     // later checks would fail too:
         e.pesoLiquido = 0; // the operator still reads one message
     },
     {{QStringLiteral("Informe a Quantidade de Peças!"), 35}}},
    {"NegativePieces", false, [](TEtiqueta &e, const QDate &) { e.qtdPC = -3; }, {{QStringLiteral("Informe a Quantidade de Peças!"), 35}}},
    {"NegativeTare", false, [](TEtiqueta &e, const QDate &) { e.tara = -0.5L; }, {{QStringLiteral("Tara inválida, não pode ser negativa!"), 30}}},
    {"ZeroWeight", false, [](TEtiqueta &e, const QDate &) { e.pesoLiquido = 0; }, {{QStringLiteral("Peso inválido!\rPeso 0(zerado)!"), 30}}},
    {"NineOfAMinimumOfTen", false,
     [](TEtiqueta &e, const QDate &) {
         // Nine pieces are more than the five left to trace, so with tracing on this box would
         // also break the traced-piece limit. The same holds for the next row.
         e.validaPcPrdRastreabilidade = false;
         e.qtdPcMinima = 10;
         e.qtdPC = 9;
     },
     {{QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!\r( Mínimo: 10 )"), 20}}},
    {"NineOfAMaximumOfEight", false,
     [](TEtiqueta &e, const QDate &) {
         e.validaPcPrdRastreabilidade = false;
         e.qtdPcMaxima = 8;
         e.qtdPC = 9;
     },
     {{QStringLiteral("Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: 8 )"), 20}}},
    {"PausedItem", false,
     [](TEtiqueta &e, const QDate &) {
         // The rows for the paused, concluded and manually produced items change the item and its
         // product code together. Tracing is off so that the state of the item decides the result.
         e.validaPcPrdRastreabilidade = false;
         e.idItemTabelaPcp = 50012.0;
         e.codigoProduto = QStringLiteral("ALC001");
     },
     {{QStringLiteral("Item em Pausa!"), 35}}},
    {"ConcludedItem", false,
     [](TEtiqueta &e, const QDate &) {
         e.validaPcPrdRastreabilidade = false;
         e.idItemTabelaPcp = 50013.0;
         e.codigoProduto = QStringLiteral("MAM001");
     },
     {{QStringLiteral("Item já concluído!"), 35}}},
    {"ItemWithManualProduction", false,
     [](TEtiqueta &e, const QDate &) {
         e.validaPcPrdRastreabilidade = false;
         e.idItemTabelaPcp = 50014.0;
         e.codigoProduto = QStringLiteral("CTF001");
     },
     {{QStringLiteral("Operação não permitida! Já existe lançamento de produção manual para este produto CTF001 e OP 5001 !"), 18}}},
    {"LanguageWithoutDescription", false, [](TEtiqueta &e, const QDate &) { e.idIdioma = 9.0; },
     {{QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20}}},
    {"NoLanguage", false, [](TEtiqueta &e, const QDate &) { e.idIdioma = QVariant(); },
     {{QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20}}},
    {"WeightBelowTheRange", false, [](TEtiqueta &e, const QDate &) { e.pesoMinimo = 15; },
     {{QStringLiteral("Peso inválido!\rDeve estar entre 15,000 Kg e 20,000 Kg"), 23}}},
    {"WeightAboveTheRange", false, [](TEtiqueta &e, const QDate &) { e.pesoMaximo = 12.5L; },
     {{QStringLiteral("Peso inválido!\rDeve estar entre 10,000 Kg e 12,500 Kg"), 23}}},
    {"ProductionOnTheLastDayOfTheStockHorizon", false,
     [](TEtiqueta &e, const QDate &hoje) { e.dataProducao = QDateTime(hoje.addDays(3), QTime(23, 0)); }, {}},
    {"ProductionPastTheStockHorizon", false, [](TEtiqueta &e, const QDate &hoje) { e.dataProducao = QDateTime(hoje.addDays(4), QTime(0, 0)); },
     {{QStringLiteral("Data de Produção({HOJE+4}) inválida!!\rA maior data possível setada nos parâmetros de Materiais (parâmetro "
                      "\"Dias Futuro Estoque\") é {HOJE+3}.\rAltere o parâmetro ou modifique a data de produção na Ordem de Produção."),
       20}}},
    {"ExpiredYesterday", false, [](TEtiqueta &e, const QDate &hoje) { e.dataValidade = QDateTime(hoje.addDays(-1), QTime(12, 0)); },
     {{QStringLiteral("Data de Validade({HOJE-1}) inválida!!"), 20}}},
    {"ExpiryTodayAtMidnight", false, [](TEtiqueta &e, const QDate &hoje) { e.dataValidade = QDateTime(hoje, QTime(0, 0)); },
     {{QStringLiteral("Data de Validade({HOJE+0}) inválida!!"), 20}}},
    {"NoExpiryDate", false, [](TEtiqueta &e, const QDate &) { e.dataValidade = QDateTime(); }, {{QStringLiteral("Data de Validade() inválida!!"), 20}}},
    {"ReturnScreenSkipsTheOrderChecksButNotTheExpiry", false,
     [](TEtiqueta &e, const QDate &hoje) {
         // The order was never started, the lot is 0 and there are no pieces, yet the expiry text
         // is the one message expected.
         e.operacaoProcessoTela = QStringLiteral("RE");
         e.validaPcPrdRastreabilidade = false;
         e.idTabelaPcp = 5003.0;
         e.numeroLote = 0;
         e.qtdPC = 0;
         e.dataValidade = QDateTime(hoje.addDays(-1), QTime(0, 0));
     },
     {{QStringLiteral("Data de Validade({HOJE-1}) inválida!!"), 20}}},
    {"ReprocessingScreenSkipsTheOrderChecks", false,
     [](TEtiqueta &e, const QDate &) {
         e.operacaoProcessoTela = QStringLiteral("RP");
         e.validaPcPrdRastreabilidade = false;
         e.numeroLote = 0;
         e.qtdPC = 0;
         // Language 9 has no description for this product and is refused on the box screen, but
         // must not stop a reprocessing label.
         e.idIdioma = 9.0;
     },
     {}},
    {"OrderNeverStarted", false,
     [](TEtiqueta &e, const QDate &) {
         e.validaPcPrdRastreabilidade = false;
         // The item moves along with the order, since 50031 belongs to 5003. The next row does the
         // same with 5004 and 50041, and shows that a paused order gives the same message as one
         // never started.
         e.idTabelaPcp = 5003.0;
         e.idItemTabelaPcp = 50031.0;
     },
     {{kNaoIniciada, 25}}},
    {"OrderPaused", false,
     [](TEtiqueta &e, const QDate &) {
         e.validaPcPrdRastreabilidade = false;
         e.idTabelaPcp = 5004.0;
         e.idItemTabelaPcp = 50041.0;
     },
     {{kNaoIniciada, 25}}},
    {"OrderStateIsOnlyCheckedOnDeboningLines", false,
     [](TEtiqueta &e, const QDate &) {
         e.validaPcPrdRastreabilidade = false;
         // The same order and item as in OrderNeverStarted; the origin "A" instead of "D" is what
         // lets the label print.
         e.origemProcessoLinha = QStringLiteral("A");
         e.idTabelaPcp = 5003.0;
         e.idItemTabelaPcp = 50031.0;
     },
     {}},
    {"ProductWithoutYieldParameter", false,
     [](TEtiqueta &e, const QDate &) {
         e.validaPcPrdRastreabilidade = false;
         e.idItemTabelaPcp = 50015.0;
         e.codigoProduto = QStringLiteral("ACM001");
         e.sequencialProduto = 4005;
         // Descriptions are looked up per product and language, so the language is changed along
         // with the product. A missing description would give the language message instead of the
         // yield one.
         e.idIdioma = 1.0;
     },
     {{QStringLiteral("Rendimento ativado!!!\rProduto ACM001 não possui \"parâmetro de rendimento\" cadastrado.\rProcesso abortado!"), 25}}},
    {"TracedItemWithExactlyItsBalance", false, [](TEtiqueta &e, const QDate &) {
         // 120 kg received less 113 kg produced leaves 7 kg. A box of exactly 7 kg is accepted,
         // and the 7.5 kg of the next row is refused.
         e.idRastreioOrigem = 6201.0;
         e.pesoLiquido = 7;
         // 7 kg would fall below the usual minimum of 10 kg, so the range is widened to keep the
         // weight check quiet. The next row needs the same.
         e.pesoMinimo = 5;
     },
     {}},
    {"TracedItemShortOfBalance", false, [](TEtiqueta &e, const QDate &) {
         e.idRastreioOrigem = 6201.0;
         e.pesoLiquido = 7.5L;
         e.pesoMinimo = 5;
     },
     {{QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: 120,00 Kg, Quantidade Produzida 113,00 Kg. Ordem "
                      "de Recebimento 6101 de {HOJE-1} ID. Rastreio: 6201"),
       18}}},
    {"TracedItemCountedInUnitsNeverRunsShort", false, [](TEtiqueta &e, const QDate &) { e.idRastreioOrigem = 6202.0; }, {}},
    {"TracedItemIgnoredByTheReception", false, [](TEtiqueta &e, const QDate &) { e.idRastreioOrigem = 6203.0; }, {}},
    {"ReturnWithinTheBalance", true, [](TEtiqueta &e, const QDate &) { e.validaPcPrdRastreabilidade = false; }, {}},
    {"ReturnOfTheWholeBalance", true, [](TEtiqueta &e, const QDate &) { e.validaPcPrdRastreabilidade = false; e.pesoRetornoMateriaPrima = 27.5; },
     {}},
    {"ReturnPastTheBalance", true, [](TEtiqueta &e, const QDate &) { e.validaPcPrdRastreabilidade = false; e.pesoRetornoMateriaPrima = 30; },
     {{QStringLiteral("Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é necessário que exista ao menos 2,500Kg "
                      "lançados na Entrada da Produção !"),
       25}}},
    // The return balance is checked even after another check failed.
    {"ReturnForAnOrderNeverStarted", true,
     [](TEtiqueta &e, const QDate &) {
         e.validaPcPrdRastreabilidade = false;
         // Nothing is available for return on this order, so the second message reports the full 5
         // kg as missing. The amount named is the shortfall: in the row above, 30 kg against a
         // balance of 27.5 kg gives 2,500Kg.
         e.idTabelaPcp = 5003.0;
     },
     {{kNaoIniciada, 25},
      {QStringLiteral("Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é necessário que exista ao menos 5,000Kg "
                      "lançados na Entrada da Produção !"),
       25}}},
    {"ReturnPastTheGenericItemTarget", false,
     [](TEtiqueta &e, const QDate &) {
         e.validaPcPrdRastreabilidade = false;
         e.etiquetaRetornoMateriaPrima = true;
         e.OrdemProducaoGenerica = true;
         e.origemProcessoLinha = QStringLiteral("A");
         e.idTabelaPcp = 5002.0;
         e.idItemTabelaPcp = 50021.0;
         e.codigoProduto = QStringLiteral("ALC001");
         e.sequencialProduto = 4002;
         // With 18 kg already boxed, 12 kg more makes 30 kg, past the item's 22 kg. It also lies
         // within the 10 to 20 kg range, so the weight check adds no message.
         e.pesoLiquido = 12;
         // The balance message expects 4,000Kg, so the return balance is measured with this field
         // and not with the 12 kg of pesoLiquido.
         e.pesoRetornoMateriaPrima = 4;
     },
     {{QStringLiteral("Peso do retorno Matéria-Prima, ultrapassou o item programado na OP!"), 35},
      {QStringLiteral("Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é necessário que exista ao menos 4,000Kg "
                      "lançados na Entrada da Produção !"),
       25}}},
};

// Shows a failing row by its name; the default would dump the bytes of the struct.
void PrintTo(const Caso &c, std::ostream *os)
{
    *os << c.nome;
}

// A separate fixture for the table, because GetParam() is valid only in parameterised tests and
// the TEST_F tests below use the parent class.
class ChecagemEtiqueta : public ValidaEtiquetaTest, public ::testing::WithParamInterface<Caso>
{
};

} // namespace

// Runs one row through the label thread and checks three results against each other: the messages
// shown, whether a job reached the printer, and the outcome that run() returns.
TEST_P(ChecagemEtiqueta, ShowsItsMessageAndPrintsOnlyAValidLabel)
{
    const Caso &caso = GetParam();
    TEtiqueta e = caso.doRetorno ? retorno() : caixa();
    caso.ajusta(e, hoje);
    const auto andamento = run(e);

    std::vector<Mensagem> esperadas;
    // The date markers are resolved here because hoje is known only once SetUp has run.
    for (const Mensagem &m : caso.esperadas)
        esperadas.push_back({comDatas(m.texto), m.fonte});
    // Comparing the whole list also catches an extra message or a wrong order, not just a missing
    // text.
    EXPECT_EQ(mensagens(), esperadas);
    if (esperadas.empty()) {
        EXPECT_TRUE(impressa());
        EXPECT_TRUE(andamento->retornoValidacaoTesteira);
    } else {
        // Waiting for something that must not happen costs the full time in each refusing row, so
        // the wait is 200 ms here instead of 3 s.
        EXPECT_FALSE(impressa(200));
        EXPECT_FALSE(andamento->retornoValidacaoTesteira);
        // With two messages the stored failure is the last one: for ReturnForAnOrderNeverStarted
        // that is the balance text, not the one about the order.
        EXPECT_EQ(andamento->falha(), esperadas.back().texto);
    }
}

INSTANTIATE_TEST_SUITE_P(DemoProductionDay, ChecagemEtiqueta, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<Caso> &caso) { return std::string(caso.param.nome); });

TEST_F(ValidaEtiquetaTest, AcceptedBoxLabelCarriesTheRequest)
{
    run(caixa());
    ASSERT_TRUE(impressa());
    // The assertion above must stop the test when nothing was printed, because at(0) is not valid
    // on an empty list.
    const QByteArray job = printer.jobs().at(0);
    // ^FD and ^FS open and close a field in ZPL. Including both checks that the field holds
    // exactly this text, with nothing before or after it.
    EXPECT_TRUE(job.contains("^FDCHILLED BEEF RUMP CAP^FS")) << job.constData();
    EXPECT_TRUE(job.contains("Peso liquido 14,200 kg   Pecas 2")) << job.constData();
    EXPECT_TRUE(job.contains("^FDTESTE-0001^FS")) << job.constData();
}

TEST_F(ValidaEtiquetaTest, GenericOrderLabelPastTheTargetClosesTheItemAndTheNextIsRefused)
{
    const QString situacao = QStringLiteral("select situacao from karvo_pcp.item_tabela_pcp where id_item_tabela_pcp = %1");
    TEtiqueta e = alcatraGenerica();

    // 18 kg boxed of 20 kg + 10 %: a 4 kg box stays within 22 kg and leaves the item open.
    e.pesoLiquido = 4;
    // Lowered from 10 so that the 4 kg and 5 kg boxes pass the weight range.
    e.pesoMinimo = 1;
    run(e);
    EXPECT_EQ(tdb.scalar(situacao.arg(50021)).toString(), QStringLiteral("A"));
    // A 5 kg box takes it to 23 kg: printed, and the item is done.
    e.pesoLiquido = 5;
    // The accepted 4 kg box did not add to the boxed total, so this run starts from 18 kg again:
    // 18 + 5 = 23 kg, past 22 kg.
    run(e);
    EXPECT_EQ(tdb.scalar(situacao.arg(50021)).toString(), QStringLiteral("C"));
    ASSERT_TRUE(printer.waitForJobs(2, 3000));
    EXPECT_EQ(mensagens(), std::vector<Mensagem>{});
    // The same request a third time: the item is now concluded, so it is refused before the target
    // matters.
    run(e);
    EXPECT_EQ(mensagens(), (std::vector<Mensagem>{{QStringLiteral("Item já concluído!"), 35}}));
    EXPECT_FALSE(printer.waitForJobs(3, 300));

    // Items counted in units: two boxes of a target of 3; the box that would be the fourth
    // closes the item.
    e.idItemTabelaPcp = 50022.0;
    e.codigoProduto = QStringLiteral("HAMB01");
    e.sequencialProduto = 4006;
    e.unidadeMedidaProduto = QStringLiteral("U");
    e.idIdioma = 1.0;
    // Two boxes plus this one make 3, which reaches the target without passing it, so the item
    // stays open.
    run(e);
    EXPECT_EQ(tdb.scalar(situacao.arg(50022)).toString(), QStringLiteral("A"));
    // The run above left no box behind, so the third one is inserted by hand and the next label
    // would be the fourth. The row's quantity of 12 does not matter: boxes are counted, not their
    // contents.
    tdb.exec(QStringLiteral("insert into karvo_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, quantidade, "
                            "id_tabela_pcp, id_item_tabela_pcp) values (99001, '00099001', 4006, 6, 12, 5002, 50022)"));
    run(e);
    EXPECT_EQ(tdb.scalar(situacao.arg(50022)).toString(), QStringLiteral("C"));
    EXPECT_TRUE(printer.waitForJobs(4, 3000));
    // Still the one refusal from the first item; the label that closes an item shows no message.
    EXPECT_EQ(mensagens().size(), 1u);
}

// Only a label that passed every check and was recorded closes the generic order item: one
// refused by a later check, or whose box could not be recorded, leaves it open.
TEST_F(ValidaEtiquetaTest, OnlyARecordedLabelClosesTheGenericOrderItem)
{
    const QString situacao = QStringLiteral("select situacao from karvo_pcp.item_tabela_pcp where id_item_tabela_pcp = 50021");
    TEtiqueta e = alcatraGenerica();
    e.geraLoteEntrada = true;
    e.pesoLiquido = 5; // 18 kg boxed of 22 kg
    e.pesoMinimo = 1;
    // 18 + 5 = 23 kg would close the item, but 5 kg is over this maximum of 4 kg, so the label is
    // refused although the target check alone would conclude the item.
    e.pesoMaximo = 4;
    run(e);
    EXPECT_EQ(tdb.scalar(situacao).toString(), QStringLiteral("A"));

    e.pesoMaximo = 20;
    // The request now passes the checks and fails when the box is recorded, which covers the
    // second way a label can be lost after the target was passed.
    e.sexo = QStringLiteral("MACHO"); // longer than the box row takes
    run(e);
    EXPECT_EQ(tdb.scalar(situacao).toString(), QStringLiteral("A"));
    EXPECT_FALSE(impressa(200));

    e.sexo = QStringLiteral("M");
    run(e);
    EXPECT_EQ(tdb.scalar(situacao).toString(), QStringLiteral("C"));
    EXPECT_TRUE(impressa());
    const auto vistas = mensagens();
    ASSERT_EQ(vistas.size(), 2u);
    EXPECT_EQ(vistas.at(0), (Mensagem{QStringLiteral("Peso inválido!\rDeve estar entre 1,000 Kg e 4,000 Kg"), 23}));
    // Only the fixed opening is compared; what follows depends on the error met while recording.
    EXPECT_TRUE(vistas.at(1).texto.startsWith(QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r"))) << qPrintable(vistas.at(1).texto);
}

// A balance another workstation holds past the connection's lock limit refuses the label with
// a message the operator can act on; once it is given back, the same label is printed.
TEST_F(ValidaEtiquetaTest, ABalanceHeldPastTheLockLimitRefusesTheLabel)
{
    // Shortens the lock limit for this test and puts the old one back in its destructor, so it is
    // restored even when an ASSERT leaves the test early.
    struct Limites
    {
        // Initialised before the constructor body runs, so it holds the limits as they were before
        // the change below.
        karvo::db::ConnectionLimits antes = karvo::db::ConnectionLimits::defaults();
        Limites()
        {
            karvo::db::ConnectionLimits curto = antes;
            curto.lockTimeoutMs = 300;
            // These are defaults, so they have to be set before the connections that are meant to
            // use them are opened.
            karvo::db::ConnectionLimits::setDefaults(curto);
        }
        ~Limites() { karvo::db::ConnectionLimits::setDefaults(antes); }
    } limites;
    // Another workstation in the middle of a label of order 5001.
    auto outra = connect();
    // A session-level advisory lock: it needs no open transaction and lasts until it is unlocked
    // or the connection ends. The key pair must match the one the checks take for order 5001, or
    // the label would not have to wait.
    outra->execute(QStringLiteral("select pg_advisory_lock(821401, hashtext('5001'))"));
    const auto recusada = run(caixa());
    const auto vistas = mensagens();
    ASSERT_EQ(vistas.size(), 1u);
    EXPECT_TRUE(vistas.at(0).texto.startsWith(QStringLiteral("Não foi possível reservar o saldo desta etiqueta: outra estação pode estar "
                                                             "usando o mesmo saldo. Tente novamente.\r\r")))
        << qPrintable(vistas.at(0).texto);
    EXPECT_EQ(vistas.at(0).fonte, 18);
    EXPECT_FALSE(recusada->retornoValidacaoTesteira);
    EXPECT_FALSE(impressa(200));

    // Closing the connection ends the session, and PostgreSQL then releases its advisory lock.
    outra.reset();
    run(caixa());
    EXPECT_TRUE(impressa());
    EXPECT_EQ(mensagens().size(), 1u);
}

// Database errors: the traced-piece balance refuses the label without a message, the item
// state shows the server's error, the other checks let the label through.
TEST_F(ValidaEtiquetaTest, DatabaseErrorsOfTheChecks)
{
    // Renaming a column makes the queries that name it fail on the server. This one is not renamed
    // back later in the test, so the runs after the first switch the traced-piece check off.
    tdb.exec(QStringLiteral("alter table karvo_pcp.item_tabela_pcp rename column fator_rastreabilidade_desossa to fator_antigo"));
    const auto semSaldo = run(caixa());
    EXPECT_EQ(mensagens(), std::vector<Mensagem>{});
    EXPECT_FALSE(semSaldo->retornoValidacaoTesteira);
    EXPECT_FALSE(impressa(200));

    tdb.exec(QStringLiteral("alter table karvo_pcp.item_tabela_pcp rename column quantidade_produzida to produzida_antes"));
    TEtiqueta e = caixa();
    e.validaPcPrdRastreabilidade = false;
    run(e);
    ASSERT_EQ(mensagens().size(), 1u);
    // The message must carry the server's own text, which names the missing column.
    EXPECT_TRUE(mensagens().at(0).texto.contains(QStringLiteral("quantidade_produzida"))) << qPrintable(mensagens().at(0).texto);
    EXPECT_EQ(mensagens().at(0).fonte, 12);
    EXPECT_FALSE(impressa(200));

    // Puts back the column behind the item state and breaks three other sources instead: the stock
    // horizon parameter, the order state function and the table of traced receptions.
    tdb.exec(QStringLiteral("alter table karvo_pcp.item_tabela_pcp rename column produzida_antes to quantidade_produzida;"
                            "alter table karvo_mat.parametro_materiais rename column dias_futuros_estoque to dias;"
                            "alter function pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(numeric) rename to situacao_antiga;"
                            "alter table karvo_mat.recepcao_item_rastreado rename to recepcao_item_antiga"));
    e.idRastreioOrigem = 6201.0;
    // 19 kg is far more than the 7 kg left on 6201, so this label would be refused if the
    // reception could be read. Its print shows that a failing query lets it through.
    e.pesoLiquido = 19;
    run(e);
    EXPECT_EQ(mensagens().size(), 1u);
    EXPECT_TRUE(impressa());
}

// On a slaughter line the traced pieces are the carcasses weighed on the order's programmed
// day (135 in the demo): for an item with a sales order those whose classification result the
// order's destination accepts, for one without, all of them once per domestic destination.
TEST_F(ValidaEtiquetaTest, SlaughterLineCountsTheCarcassesOfTheProgrammedDay)
{
    // Sets up the counts used below: carcasses 1 to 10 become "EX" and 11 to 15 "NR". Item 50052
    // has the sales order 9001, and item 50051 has none.
    tdb.exec(QStringLiteral(
        "insert into karvo_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, data_programacao) values (5005, 1, 1, current_date);"
        "insert into karvo_ven.ordem_venda (id_ordem_venda, codigo_empresa, id_destino_abate) values (9001, 1, 2);"
        "insert into karvo_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, id_ordem_venda, "
        "fator_rastreabilidade_desossa) values (50051, 5005, 4001, NULL, 1), (50052, 5005, 4002, 9001, 1);"
        "update karvo_pec.registro_abate set resultado_classificacao = 'EX' where codigo_empresa = 1 and sequencia_abate <= 10;"
        "update karvo_pec.registro_abate set resultado_classificacao = 'NR' where codigo_empresa = 1 and sequencia_abate between 11 and 15"));
    TEtiqueta e = caixa();
    e.origemProcessoLinha = QStringLiteral("M");
    e.idLinhaProducao = 1;
    e.idTabelaPcp = 5005.0;
    e.idItemTabelaPcp = 50052.0;
    e.codigoProduto = QStringLiteral("ALC001");
    e.sequencialProduto = 4002;
    // The runs use 11 to 136 pieces, which would break the limit of 10 per box before tracing
    // could be judged.
    e.validaQtdMaxima = false;
    e.qtdPC = 11; // destination 2 (model "S") takes "EX" only: 10
    run(e);
    tdb.exec(QStringLiteral("update karvo_ven.ordem_venda set id_destino_abate = 1 where id_ordem_venda = 9001"));
    e.qtdPC = 16; // destination 1 (model "N") takes "EX" and "NR": 15
    run(e);
    // Exactly the number available, so this is the one label of the test that prints.
    e.qtdPC = 15;
    run(e);
    // The item without a sales order: the classification no longer limits the count, so 135
    // carcasses are available and 136 is one too many.
    e.idItemTabelaPcp = 50051.0;
    e.codigoProduto = QStringLiteral("PIC001");
    e.sequencialProduto = 4001;
    e.qtdPC = 136;
    run(e);
    EXPECT_EQ(mensagens(), (std::vector<Mensagem>{{kRastreabilidade.arg(11).arg(10), 18},
                                                  {kRastreabilidade.arg(16).arg(15), 18},
                                                  {kRastreabilidade.arg(136).arg(135), 18}}));
    EXPECT_TRUE(printer.waitForJobs(1, 3000));
    // waitForJobs(1) is satisfied by one job or more; the exact count shows that the three refused
    // labels printed nothing.
    EXPECT_EQ(printer.jobs().size(), 1u);
}

// The checks need no label thread: on a context of the test's own they read its connection and
// show their reasons through it, not through the label thread's message dialog; a label that
// closes its generic order item says so, and the item can be opened again.
TEST_F(ValidaEtiquetaTest, ChecksRunOnAContextWithoutALabelThread)
{
    // The context takes ownership of this connection, and the checks reach the database through
    // its db().
    karvo::test::RecordingRunContext contexto(connect());
    TEtiqueta semLote = caixa();
    semLote.numeroLote = 0;
    const ValidacaoEtiqueta recusada = validaEtiqueta(contexto, semLote);
    EXPECT_FALSE(recusada.valida);
    EXPECT_FALSE(recusada.itemConcluido);
    ASSERT_EQ(contexto.shown.size(), 1u);
    EXPECT_EQ(contexto.shown.at(0).text, QStringLiteral("Informe o Lote!"));
    EXPECT_EQ(contexto.shown.at(0).size, 35);

    const QString situacao = QStringLiteral("select situacao from karvo_pcp.item_tabela_pcp where id_item_tabela_pcp = 50021");
    TEtiqueta e = alcatraGenerica();
    e.pesoLiquido = 5; // 18 kg boxed of 22 kg
    e.pesoMinimo = 1;
    // 18 + 5 = 23 kg passes the 22 kg limit. The check itself sets the item to "C" in the
    // database, before anything is printed, and reports it in itemConcluido so that the caller
    // knows there is something to reopen.
    const ValidacaoEtiqueta conclui = validaEtiqueta(contexto, e);
    EXPECT_TRUE(conclui.valida);
    EXPECT_TRUE(conclui.itemConcluido);
    EXPECT_EQ(tdb.scalar(situacao).toString(), QStringLiteral("C"));
    // Needs the same request, since that is what identifies the item to set back to "A".
    reabreItemConcluido(contexto.db(), e);
    EXPECT_EQ(tdb.scalar(situacao).toString(), QStringLiteral("A"));

    // Still the lot message alone: accepting a label and closing its item shows nothing to the
    // operator.
    EXPECT_EQ(contexto.shown.size(), 1u);
    EXPECT_TRUE(contexto.undone.isEmpty());
    EXPECT_EQ(mensagens(), std::vector<Mensagem>{});
}
