// The box records of a production label: the entry lot with its companions and the slaughter
// lots of the first box of a run.

#include "labels/LoteEntrada.h"

#include "labels/ErroEtiqueta.h"
#include "labels/Etiqueta.h"
#include "labels/LabelRunContext.h"
#include "labels/NaTela.h"
#include "labels/TextoValor.h"

#include "common/RotinasBanco.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QDate>

#include <cmath>

using karvo::db::DataType;
using karvo::db::Param;
using karvo::db::Query;

namespace {

// Opens the operator's message in falhaRegistroCaixa; the undo reason gets the same text with the
// code in front, so it reads "05-Problemas ao gerar Etiqueta Testeira! ..." followed by the error.
const QString kProblemas = QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r");

// Names the parameter and shows the rejected value as text. It does not return, so the binding
// helpers below can rely on a good value after calling it.
[[noreturn]] void recusa(const QString &coluna, const QVariant &valor)
{
    throw ErroEtiqueta(QStringLiteral("Valor inválido para ") + coluna + QStringLiteral(": ") + valor.toString());
}

// Binding of the request's values. A value that cannot be what its column holds (text where a
// number goes, an infinite weight) refuses the box instead of storing something else.
void numero(Param &p, long double valor)
{
    // NaN fails this test as well as the infinities, so neither reaches the parameter.
    if (!std::isfinite(valor))
        recusa(p.name(), QString::number(double(valor)));
    p.setAsFloat(double(valor));
}

// For optional values where zero means "none": 0 is stored as NULL, 12.5 as 12.5. NaN does not
// equal zero, so it goes on to numero and is refused there.
void numeroOuNuloSeZero(Param &p, long double valor)
{
    if (valor == 0)
        p.clear(DataType::Float);
    else
        numero(p, valor);
}

// Overload for values that arrive as variants. A missing value becomes NULL, while one that is
// present must convert completely: "12.5" is stored as 12.5, but "12,5" and an empty text fail the
// conversion and are refused.
void numero(Param &p, const QVariant &valor)
{
    if (valor.isNull() || !valor.isValid()) {
        // The null keeps a numeric type, so the parameter is typed the same whether or not it has
        // a value.
        p.clear(DataType::Float);
        return;
    }
    bool ok = false;
    const double d = valor.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        recusa(p.name(), valor);
    p.setAsFloat(d);
}

// Converts first and looks at the result afterwards, so unusable text is still refused and a
// textual "0" ends as NULL just like a numeric zero. The null test comes first because a null
// parameter has no number to compare.
void numeroOuNuloSeZero(Param &p, const QVariant &valor)
{
    numero(p, valor);
    if (!p.isNull() && p.value().toDouble() == 0)
        p.clear(DataType::Float);
}

// The plant's database stores an empty text as null; so does this one.
void texto(Param &p, const QString &valor)
{
    if (valor.isEmpty())
        p.clear(DataType::String);
    else
        p.setAsString(valor);
}

// A null variant is turned into an empty text, which the overload above stores as NULL; other
// types are stored in their text form.
void texto(Param &p, const QVariant &valor)
{
    texto(p, valor.isNull() ? QString() : valor.toString());
}

// An invalid date-time counts as absent and becomes NULL. This is more lenient than data() below,
// which refuses a value that is present but is no date.
void dataHora(Param &p, const QDateTime &valor)
{
    if (valor.isValid())
        p.setAsDateTime(valor);
    else
        p.clear(DataType::DateTime);
}

// Takes a date, a date-time or text. Text must be in ISO form: "2024-03-05" is accepted,
// "05/03/2024" gives no valid date and is refused.
void data(Param &p, const QVariant &valor)
{
    if (valor.isNull() || !valor.isValid()) {
        p.clear(DataType::Date);
        return;
    }
    // A date-time loses its time of day here, so the column receives the calendar day alone.
    const QDate d = valor.typeId() == QMetaType::QDateTime ? valor.toDateTime().date() : valor.toDate();
    if (!d.isValid())
        recusa(p.name(), valor);
    p.setAsDate(d);
}

// The column list and the VALUES list are matched by position, so a new column must be added at
// the same place in both and bound by name in insereLoteEntrada. The production, expiry and print
// dates are cut to the day by the statement itself: 2024-03-05 14:30 is stored as 2024-03-05
// 00:00.
const QString kInsereLoteEntrada = QStringLiteral(
    "/*PRG #8214*/ INSERT INTO karvo_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, "
    "tipo_movimento, especie_movimento, id_parametro_lote, data_validade, quantidade, tipo_embalagem, tara_total, reimpressao, "
    "producao, reprocessamento, tara_embalagem, tara_caixa, id_tabela_pcp, id_idioma, id_item_tabela_pcp, data_impressa, "
    "data_abate, id_lote_anterior, data_congelamento, sexo, codigo_sif, id_local_producao, id_linha_producao, id_ordem_venda, "
    "sequencial_pedido, id_pallet, nome_terminal, peso_padrao_real, ID_PROCESSO, AGRUPARPROCESSO, UTILIZA_PROCESSO_PRODUCAO, "
    "QTDE_VARA, ID_RECIPIENTE_INDUSTRIAL, TARA_TOTAL_VARA, PESO_RECIPIENTE, ID_RECEPCAO_ORIGEM, ID_RASTREIO_ORIGEM) VALUES "
    "(:id_lote_entrada, :numero_caixa, date_trunc('day', :data_producao), :sequencial_produto, :peso, :tipo_movimento, "
    ":especie_movimento, :id_parametro_lote, date_trunc('day', :data_validade), :quantidade, :tipo_embalagem, :tara_total, "
    ":reimpressao, :producao, :reprocessamento, :tara_embalagem, :tara_caixa, :id_tabela_pcp, :id_idioma, :id_item_tabela_pcp, "
    "date_trunc('day', :data_impressa), :data_abate, :id_lote_anterior, :data_congelamento, :sexo, :codigo_sif, "
    ":id_local_producao, :id_linha_producao, :id_ordem_venda, :sequencial_pedido, :id_pallet, :nome_terminal, "
    ":peso_padrao_real, :ID_PROCESSO, :AGRUPARPROCESSO, :UTILIZA_PROCESSO_PRODUCAO, :QTDE_VARA, :ID_RECIPIENTE_INDUSTRIAL, "
    ":TARA_TOTAL_VARA, :PESO_RECIPIENTE, :ID_RECEPCAO_ORIGEM, :ID_RASTREIO_ORIGEM)");

// Binds one parameter for each placeholder of kInsereLoteEntrada and runs it once.
// idLoteEntradaGerado must already hold the new id. The overloads of numero and texto are picked
// by each field's type, so changing a field from a number to a variant also changes how its
// missing value is treated.
void insereLoteEntrada(karvo::db::Database &db, const TEtiqueta &e)
{
    Query q(&db, kInsereLoteEntrada);
    // Returns a reference to the query's own parameter; a copy would take the value and leave the
    // statement unbound.
    auto p = [&q](const char *nome) -> Param & { return q.paramByName(QLatin1String(nome)); };
    numero(p("id_lote_entrada"), e.idLoteEntradaGerado);
    texto(p("numero_caixa"), e.numeroCaixa);
    dataHora(p("data_producao"), e.dataProducao);
    numero(p("sequencial_produto"), e.sequencialProduto);
    numero(p("peso"), e.pesoLiquido);
    numero(p("tipo_movimento"), e.tipoMovimento);
    texto(p("especie_movimento"), e.especieMovimento);
    numero(p("id_parametro_lote"), e.idParametroLote);
    dataHora(p("data_validade"), e.dataValidade);
    p("quantidade").setAsInteger(e.qtdPC);
    numero(p("tipo_embalagem"), e.tipoEmbalagem);
    numero(p("tara_total"), e.tara);
    p("reimpressao").setAsInteger(e.reimpressao);
    p("producao").setAsInteger(e.producao);
    p("reprocessamento").setAsInteger(e.reprocessamento);
    numero(p("tara_embalagem"), e.taraEmbalagem);
    numero(p("tara_caixa"), e.taraCaixa);
    numero(p("id_tabela_pcp"), e.idTabelaPcp);
    numero(p("id_idioma"), e.idIdioma);
    numero(p("id_item_tabela_pcp"), e.idItemTabelaPcp);
    dataHora(p("data_impressa"), e.dataImpressa);
    data(p("data_abate"), e.dataAbate);
    numero(p("id_lote_anterior"), e.idLoteAnteriorRep);
    data(p("data_congelamento"), e.dataCongelamento);
    texto(p("sexo"), e.sexo);
    texto(p("codigo_sif"), e.codigoSif);
    numero(p("id_local_producao"), e.idLocalProducao);
    numero(p("id_linha_producao"), e.idLinhaProducao);
    numero(p("id_ordem_venda"), e.idOrdemVenda);
    numero(p("sequencial_pedido"), e.sequencialPedido);
    numero(p("id_pallet"), e.idPallet);
    texto(p("nome_terminal"), e.nomeTerminal);
    // Here and for the four ids below that use the same helper, zero is stored as NULL. Binding
    // them with plain numero would write 0, an id that stands for no record.
    numeroOuNuloSeZero(p("peso_padrao_real"), e.pesoPadraoReal);
    numeroOuNuloSeZero(p("ID_PROCESSO"), e.idProcesso);
    texto(p("AGRUPARPROCESSO"), e.agruparProcesso);
    p("UTILIZA_PROCESSO_PRODUCAO").setAsInteger(e.utilizaProcessoProducao ? 1 : 0);
    numero(p("QTDE_VARA"), e.qtdeVara);
    numeroOuNuloSeZero(p("ID_RECIPIENTE_INDUSTRIAL"), e.idRecipienteIndustrial);
    numero(p("TARA_TOTAL_VARA"), e.taraTotalVara);
    numero(p("PESO_RECIPIENTE"), e.pesoRecipiente);
    numeroOuNuloSeZero(p("ID_RECEPCAO_ORIGEM"), e.idRecepcaoOrigem);
    numeroOuNuloSeZero(p("ID_RASTREIO_ORIGEM"), e.idRastreioOrigem);
    q.execSql();
}

// The previous box of a reprocessing is cancelled and its way out of stock booked. A box is
// reprocessed once: one already reprocessed or cancelled has left the stock, and booking it
// again would take it out twice.
void reprocessaLoteAnterior(karvo::db::Database &db, const QVariant &idAnterior)
{
    // FOR UPDATE holds the box row until the caller's transaction ends, so a second run
    // reprocessing the same box has to wait before it can go on, and the two cannot both book it
    // out. The lock is limited to le because outer-joined rows cannot be locked. A box without a
    // warehouse code of its own takes the one of its product's material.
    Query anterior(&db, QStringLiteral(
                            "/*PRG #8214*/ SELECT le.sequencial_produto, coalesce(le.codigo_almoxarifado, m.codigo_almoxarifado) "
                            "AS codigo_almoxarifado, le.numero_caixa, le.data_producao, le.peso, le.tipo_movimento, "
                            "le.especie_movimento, coalesce(le.reprocessamento, 0) = 1 OR coalesce(le.cancelado, 0) = 1 AS fora_estoque "
                            "FROM karvo_pcp.lote_entrada le "
                            "LEFT JOIN karvo_ven.produto p ON p.sequencial_produto = le.sequencial_produto "
                            "LEFT JOIN karvo_mat.material m ON m.id_material = p.id_material "
                            "WHERE le.id_lote_entrada = :id_lote_anterior FOR UPDATE OF le"));
    numero(anterior.paramByName(QStringLiteral("id_lote_anterior")), idAnterior);
    anterior.open();
    // An unknown id, or a null one, which equals no row, leaves nothing to cancel and nothing to
    // book.
    if (anterior.isEmpty())
        return;
    // Tested under the row lock and before the first write, so a refusal leaves the previous box
    // as it was. A null flag counts as 0, that is, still in stock.
    if (anterior.fieldByName(QStringLiteral("fora_estoque")).asBoolean())
        throw ErroEtiqueta(QStringLiteral("A caixa ") + anterior.fieldByName(QStringLiteral("numero_caixa")).asString() +
                           QStringLiteral(" (lote ") + TextoValor(idAnterior) +
                           QStringLiteral(") já foi reprocessada ou cancelada e não pode ser reprocessada de novo."));
    // Either of these flags makes fora_estoque true, so the next attempt on this box is refused
    // above.
    Query marca(&db, QStringLiteral("/*PRG #8214*/ UPDATE karvo_pcp.lote_entrada SET REPROCESSAMENTO = 1, CANCELADO = 1 "
                                    "WHERE id_lote_entrada = :id_lote_anterior"));
    numero(marca.paramByName(QStringLiteral("id_lote_anterior")), idAnterior);
    marca.execSql();
    // Books with the values read under the lock, not with those of the new label. The previous box
    // is passed both as the lot and as the lot of origin.
    Query conta(&db, QStringLiteral("/*PRG #8214*/ CALL pkg_conta_corrente_lote.incluir(:id_lote, NULL, NULL, NULL, NULL, "
                                    "NULL, :sequencial_produto, :codigo_almoxarifado, :numero_caixa, :data_producao, :peso, "
                                    ":id_lote_origem, :tipo_movimento, :especie_movimento, NULL, 'S', 0)"));
    numero(conta.paramByName(QStringLiteral("id_lote")), idAnterior);
    numero(conta.paramByName(QStringLiteral("id_lote_origem")), idAnterior);
    // The values go over as variants, so a column that is null in the box row stays null in the
    // call instead of turning into 0.
    for (const char *coluna : {"sequencial_produto", "codigo_almoxarifado", "peso", "tipo_movimento"})
        numero(conta.paramByName(QLatin1String(coluna)), anterior.fieldByName(QLatin1String(coluna)).value());
    texto(conta.paramByName(QStringLiteral("numero_caixa")), anterior.fieldByName(QStringLiteral("numero_caixa")).asString());
    texto(conta.paramByName(QStringLiteral("especie_movimento")), anterior.fieldByName(QStringLiteral("especie_movimento")).asString());
    // A null date is passed on as an invalid QDateTime, which dataHora binds as NULL.
    const auto producao = anterior.fieldByName(QStringLiteral("data_producao"));
    dataHora(conta.paramByName(QStringLiteral("data_producao")), producao.isNull() ? QDateTime() : producao.asDateTime());
    conta.execSql();
}

// Points the given internal labels at the new box, one update per id on a single reused query. An
// id without a row changes nothing and raises no error. desfazRegistrosLoteEntrada is the reverse
// step.
void ligaEtiquetasInternas(karvo::db::Database &db, const QVariantList &ids, const QVariant &idLote)
{
    if (ids.isEmpty())
        return;
    Query q(&db, QStringLiteral("/*PRG #8214*/ UPDATE KARVO_PCP.ETIQUETA_INTERNA SET ID_LOTE_ENTRADA = :ID_LOTE_ENTRADA "
                                "WHERE ID_ETIQUETA_INTERNA = :ID_ETIQUETA_INTERNA"));
    for (const QVariant &id : ids) {
        numero(q.paramByName(QStringLiteral("ID_LOTE_ENTRADA")), idLote);
        numero(q.paramByName(QStringLiteral("ID_ETIQUETA_INTERNA")), id);
        q.execSql();
    }
}

// What a line's PLC reads back for a box: the pre-label reading, the pieces and the net weight
// in grams, "%"-separated.
QString stringPlc(const TEtiqueta &e)
{
    // Fixed notation avoids an exponent, and the shortest form prints just the digits the number
    // needs: 12.5 kg gives "12500", 1.2345 kg gives "1234,5" once the point has been replaced. The
    // weight is not rounded to whole grams.
    QString gramas = QString::number(double(e.pesoLiquido * 1000), 'f', QLocale::FloatingPointShortest);
    gramas.replace(QLatin1Char('.'), QLatin1Char(','));
    return e.PreEtiquetasLeitura + QLatin1Char('%') + FormataNumero(e.PreEtiquetaQtdePecas, QStringLiteral("00")) +
           QLatin1Char('%') + gramas + QLatin1Char('g');
}

// Records that this box came from automatic production. It needs idLoteEntradaGerado and runs
// inside gravaLoteEntrada's transaction, so the row disappears with the other companions if one of
// them fails.
void insereProducaoAutomatica(karvo::db::Database &db, const TEtiqueta &e)
{
    const double id = ProximoSequencial(QStringLiteral("karvo_pcp.sq_producao_automatica"), &db);
    Query q(&db, QStringLiteral(
                     "/*PRG #8214*/ INSERT INTO karvo_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                     "id_pre_etiqueta, id_lote_entrada, data_producao, data_criacao, usuario_criacao, string_plc, mensagem_erro, "
                     "id_tabela_pcp, origem_automatica) VALUES (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta, "
                     ":id_lote_entrada, CAST(:data_producao AS date), karvo.agora(), session_user, :string_plc, "
                     "'Gerado Lote Entrada (Saída de Produção)', :id_tabela_pcp, 0)"));
    q.paramByName(QStringLiteral("id_producao_automatica")).setAsFloat(id);
    numero(q.paramByName(QStringLiteral("id_linha_producao")), e.idLinhaProducao);
    numero(q.paramByName(QStringLiteral("id_pre_etiqueta")), e.PreEtiquetaID);
    numero(q.paramByName(QStringLiteral("id_lote_entrada")), e.idLoteEntradaGerado);
    // Bound with its time; the CAST in the statement keeps just the day.
    dataHora(q.paramByName(QStringLiteral("data_producao")), e.dataProducao);
    q.paramByName(QStringLiteral("string_plc")).setAsString(stringPlc(e));
    numero(q.paramByName(QStringLiteral("id_tabela_pcp")), e.idTabelaPcp);
    q.execSql();
}

// The caller's internal-label dataset lives on the caller's connection and thread: the run
// reads its rows there (they are already fetched: no statement runs) and links them on its own
// connection; reopening it afterwards runs there too.
struct EtiquetasInternas
{
    // True when the dataset was open at the time of reading, even with no rows; it decides whether
    // gravaLoteEntrada reopens the dataset at the end.
    bool aberta = false;
    QVariantList ids;
    // Carries a failure out of the step on the user-interface thread as text, to be thrown on the
    // calling thread.
    QString erro;
};

// Collects the ID column of the dataset's rows in row order. A missing or closed dataset yields an
// empty result, which means there are no labels to link.
EtiquetasInternas leEtiquetasInternas(const QPointer<Query> &dataset)
{
    EtiquetasInternas lidas;
    if (!dataset)
        return lidas;
    ExecutaNaTela([&lidas, dataset] {
        // Tested again because the dataset belongs to the other thread and may have been destroyed
        // or closed while this step waited its turn there.
        if (!dataset || !dataset->isActive())
            return;
        lidas.aberta = true;
        const int coluna = dataset->fieldIndex(QStringLiteral("ID"));
        if (coluna < 0) {
            lidas.erro = QStringLiteral("As etiquetas internas não trazem a coluna ID.");
            return;
        }
        for (int linha = 0; linha < dataset->recordCount(); ++linha)
            lidas.ids << dataset->valueAt(linha, coluna);
    });
    // Thrown here, after the step has returned, so the exception starts in the run that can handle
    // it rather than inside the user-interface thread.
    if (!lidas.erro.isEmpty())
        throw ErroEtiqueta(lidas.erro);
    return lidas;
}

// Runs the caller's query afresh, so its rows reflect the links just committed. If the dataset has
// been destroyed meanwhile, there is nothing to do.
void reabreEtiquetasInternas(const QPointer<Query> &dataset)
{
    QString erro;
    ExecutaNaTela([&erro, dataset] {
        if (!dataset)
            return;
        // The exception is caught inside the step and kept as text, so it does not leave through
        // the user-interface thread; it is raised again as ErroEtiqueta once the step has ended.
        try {
            dataset->close();
            dataset->open();
        } catch (const std::exception &e) {
            erro = textoDoErro(e);
        }
    });
    if (!erro.isEmpty())
        throw ErroEtiqueta(erro);
}

} // namespace

// Internal labels are kept and merely lose their link, while the slaughter-lot and
// automatic-production rows are deleted. A null id matches no row in any of the three statements,
// so undoing a box that never got its id changes nothing here.
void desfazRegistrosLoteEntrada(karvo::db::Database &db, const QVariant &idLoteEntrada)
{
    for (const char *sql : {"/*PRG #8214*/ UPDATE karvo_pcp.etiqueta_interna SET id_lote_entrada = NULL WHERE id_lote_entrada = :id",
                            "/*PRG #8214*/ DELETE FROM karvo_pcp.lote_entrada_lote_abate WHERE id_lote_entrada = :id",
                            "/*PRG #8214*/ DELETE FROM karvo_pcp.producao_automatica WHERE id_lote_entrada = :id"}) {
        Query q(&db, QLatin1String(sql));
        numero(q.paramByName(QStringLiteral("id")), idLoteEntrada);
        q.execSql();
    }
}

// Stops at the first offending character, in the order of the lists below. sexo is a variant and
// is examined only when it holds text, since a value of another type has no characters to check.
void recusaTextosComControle(const TEtiqueta &e)
{
    // A control character cannot reach the database as the text it is (a NUL cuts it there),
    // so a request holding one would be checked and recorded for another value. The texts a
    // reader or a PLC hands over as they came keep their separators; only a NUL is refused there.
    const std::pair<const char *, QString> textos[] = {
        {"numeroCaixa", e.numeroCaixa},
        {"codigoProduto", e.codigoProduto},
        {"unidadeMedidaProduto", e.unidadeMedidaProduto},
        {"origemProcessoLinha", e.origemProcessoLinha},
        {"operacaoProcessoTela", e.operacaoProcessoTela},
        {"tipoPrateleira", e.tipoPrateleira},
        {"especieMovimento", e.especieMovimento},
        {"codigoSif", e.codigoSif},
        {"sexo", e.sexo.typeId() == QMetaType::QString ? e.sexo.toString() : QString()},
        {"nomeTerminal", e.nomeTerminal},
        {"agruparProcesso", e.agruparProcesso},
        {"cracha", e.cracha},
        {"codigoFabricaCodBar", e.codigoFabricaCodBar},
        {"rastreabilidade", e.rastreabilidade},
    };
    const std::pair<const char *, QString> lidos[] = {
        {"PreEtiquetasLeitura", e.PreEtiquetasLeitura},
        {"codigoBarrasEtiquetaInterna", e.codigoBarrasEtiquetaInterna},
        {"sqlFixaImpressao", e.sqlFixaImpressao},
    };
    // Reports the code in four hexadecimal digits and counts positions from 1: a tab at index 4 is
    // reported as U+0009 at position 5.
    const auto recusa = [](const char *campo, const QString &valor, qsizetype i) {
        throw ErroEtiqueta(QStringLiteral("Valor inválido para %1: caractere de controle U+%2 na posição %3.")
                               .arg(QLatin1String(campo))
                               .arg(valor.at(i).unicode(), 4, 16, QLatin1Char('0'))
                               .arg(i + 1));
    };
    // The category takes in tabs and line breaks as well as NUL, so a multi-line text is refused
    // for these fields.
    for (const auto &[campo, valor] : textos)
        for (qsizetype i = 0; i < valor.size(); ++i)
            if (valor.at(i).category() == QChar::Other_Control)
                recusa(campo, valor, i);
    // Searches for NUL alone; tabs, line breaks and other separators in these fields pass.
    for (const auto &[campo, valor] : lidos)
        if (const qsizetype i = valor.indexOf(QChar(0)); i >= 0)
            recusa(campo, valor, i);
}

// Common end of both recording steps. It shows the error, undoes the box and leaves by exception,
// so whatever follows the call in the label run is skipped.
void falhaRegistroCaixa(LabelRunContext &run, TEtiqueta &e, const QString &codigo, const std::exception &erro)
{
    // The caller must not take the label of a removed box as done.
    e.retornoValidacaoTesteira = false;
    const QString texto = kProblemas + textoDoErro(erro);
    run.mostra(texto, 12);
    // A failing undo is caught on its own so that it cannot replace the exception thrown below;
    // the run ends the same way whether or not the box could be removed.
    try {
        run.desfazLoteEntrada(codigo + texto);
    } catch (const std::exception &desfazer) {
        // The run ends here either way; what stayed of the box is in the log for the technician.
        qWarning("undoing box %s failed: %s", qUtf8Printable(e.idLoteEntradaGerado.toString()),
                 qUtf8Printable(textoDoErro(desfazer)));
    }
    throw AbortaExecucaoEtiqueta{};
}

// Works in a fixed order: take the id, read the internal labels, insert the box, write the
// companions in one transaction, reopen the dataset. An error at any of these steps goes to the
// outer handler, which undoes the box.
void gravaLoteEntrada(LabelRunContext &run, TEtiqueta &etiqueta, ReprocessoExecucao &reprocesso)
{
    karvo::db::Database &db = run.db();
    // Cleared for each box, since the flag speaks of the current one; daExecucao is left alone
    // because it covers the whole run.
    reprocesso.gravado = false;
    // Until this box has its id, an undo must not find the box of the run's previous label.
    etiqueta.idLoteEntradaGerado = QVariant();
    try {
        etiqueta.idLoteEntradaGerado = ProximoSequencial(QStringLiteral("karvo_pcp.sq_lote_entrada"), &db);
        // Read before the box row is inserted, so a dataset without an ID column stops the label
        // while there is still no row to remove.
        const EtiquetasInternas internas = leEtiquetasInternas(etiqueta.Q_EtiquetaInterna);
        // The box row stands on its own, so that undoing it leaves its reason; its companions
        // are written together or not at all.
        insereLoteEntrada(db, etiqueta);
        // The boxes of one run all come from the previous box: the first one reprocesses it.
        const bool reprocessa = etiqueta.reprocessamento == 1 && !reprocesso.daExecucao;
        // A box with none of the three companions needs no transaction; its row is already written
        // by the insert above.
        if (reprocessa || !internas.ids.isEmpty() || etiqueta.geraProducaoAutomatica) {
            db.startTransaction();
            try {
                // Goes first, so a previous box that has already left the stock is refused before
                // labels are linked or production is recorded.
                if (reprocessa)
                    reprocessaLoteAnterior(db, etiqueta.idLoteAnteriorRep);
                ligaEtiquetasInternas(db, internas.ids, etiqueta.idLoteEntradaGerado);
                if (etiqueta.geraProducaoAutomatica)
                    insereProducaoAutomatica(db, etiqueta);
                db.commit();
            } catch (...) {
                // Takes back the companions alone. The rethrow leads to the outer handler, which
                // deals with the box row inserted before this transaction.
                db.rollback();
                throw;
            }
            // Set only after the commit, so a rolled-back reprocessing is not counted. In a run of
            // three boxes the first sets both flags; the second and third start with gravado
            // false, find daExecucao true and leave the previous box alone.
            reprocesso.gravado = reprocessa;
            reprocesso.daExecucao = reprocesso.daExecucao || reprocessa;
        }
        // The companions are committed by now, yet a failure to reopen still counts as a failure
        // of the box and has it undone through the handler below.
        if (internas.aberta)
            reabreEtiquetasInternas(etiqueta.Q_EtiquetaInterna);
    } catch (const std::exception &e) {
        falhaRegistroCaixa(run, etiqueta, QStringLiteral("05-"), e);
    }
}

// Must follow gravaLoteEntrada, which supplies the box id these rows refer to. Without a list it
// does nothing; with one, its lots are stored together or not at all.
void gravaLoteEntradaLoteAbate(LabelRunContext &run, TEtiqueta &etiqueta)
{
    karvo::db::Database &db = run.db();
    // Swapping moves the lots out before anything is written, so the label's list stays empty even
    // if the insert fails.
    std::vector<TLoteAbate> lista;
    lista.swap(etiqueta.listaLoteAbate); // used once: later labels of the run find no list
    if (lista.empty())
        return;
    try {
        // A lot listed twice for the same box is added up instead of failing on the duplicate: lot
        // 7 with 3 pieces and again with 5 ends as one row with 8. That row keeps the id of its
        // first insert.
        Query q(&db, QStringLiteral(
                           "/*PRG #8214*/ INSERT INTO karvo_pcp.lote_entrada_lote_abate (id_lote_entrada_lote_abate, "
                           "id_lote_entrada, id_lote_abate, quantidade_peca) VALUES (:id_lote_entrada_lote_abate, :id_lote_entrada, "
                           ":id_lote_abate, :quantidade_peca) ON CONFLICT (id_lote_entrada, id_lote_abate) DO UPDATE "
                           "SET quantidade_peca = karvo_pcp.lote_entrada_lote_abate.quantidade_peca + EXCLUDED.quantidade_peca"));
        db.startTransaction();
        try {
            for (const TLoteAbate &lote : lista) {
                // A new id is drawn for each entry, including one that only adds to an existing
                // row and so leaves its id unused.
                q.paramByName(QStringLiteral("id_lote_entrada_lote_abate"))
                    .setAsFloat(ProximoSequencial(QStringLiteral("KARVO_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE"), &db));
                numero(q.paramByName(QStringLiteral("id_lote_entrada")), etiqueta.idLoteEntradaGerado);
                numero(q.paramByName(QStringLiteral("id_lote_abate")), lote.idLoteAbate);
                numero(q.paramByName(QStringLiteral("quantidade_peca")), lote.quantidadePeca);
                q.execSql();
            }
            db.commit();
        } catch (...) {
            // Removes the lots already added in this loop, then passes the error on so that the
            // whole box is undone under code "06-".
            db.rollback();
            throw;
        }
    } catch (const std::exception &e) {
        falhaRegistroCaixa(run, etiqueta, QStringLiteral("06-"), e);
    }
}
