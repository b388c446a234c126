// The checks before a production box label. The first failing check shows its reason and
// clears validouEtq; later checks mostly stop there, so the operator reads one message per
// label (the traced-piece balance and the return balance run whatever the state).

#include "labels/ValidaEtiqueta.h"

#include "labels/ErroEtiqueta.h"
#include "labels/Etiqueta.h"
#include "labels/LabelRunContext.h"
#include "labels/TextoValor.h"

#include "common/RotinasBanco.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <cmath>

using karvo::db::DataType;
using karvo::db::Param;
using karvo::db::Query;

namespace {

const QLatin1Char CR('\r');

// A request value bound as a number; null, or anything that is not a number, binds as null
// (the statement then finds no row instead of failing on the text).
void vinculaNumero(Param &p, const QVariant &v)
{
    bool ok = false;
    const double d = v.isNull() ? 0 : v.toDouble(&ok);
    if (ok && std::isfinite(d))
        p.setAsFloat(d);
    else
        p.clear(DataType::Float);
}

// Wraps the double so that it passes the same finite test. A caller can therefore hand over NaN to
// mean "no id" and the parameter binds as null, as check 17 does through BuscaRastreioOrigem.
void vinculaNumero(Param &p, double v)
{
    vinculaNumero(p, QVariant(v));
}

QString numero(double v)
{
    return TextoValor(QVariant(v));
}

// Text that reads as a number goes through double first, so "12" and 12.0 look the same in a
// message. Anything else, null included, is passed to TextoValor unchanged.
QString numero(const QVariant &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? numero(d) : TextoValor(v);
}

// An invalid date gives an empty text, so a label without an expiry date is refused with "Data de
// Validade() inválida!!".
QString data(const QDateTime &dt)
{
    return dt.isValid() ? dt.date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString data(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

bool ehRetorno(const TEtiqueta &e)
{
    return e.etiquetaRetornoMateriaPrima;
}

// Both tests of check 1 use this text; quantidade is the count that failed, either the labels of a
// return or the pieces of the box.
QString mensagemRastreabilidade(int quantidade, double restante)
{
    return QStringLiteral("Rastreabilidade Ativada para esta OP!") + CR + CR + QStringLiteral("Quantidade de Peças informada (") +
           QString::number(quantidade) + QStringLiteral(") ultrapassou a quantidade restante possível(") + numero(restante) +
           QStringLiteral(") em Relação a Matéria Prima que Entrou na Produção!");
}

const QString kOrdemNaoIniciada = QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!");

} // namespace

// Overwrites every field of rastreio from the single row of the statement. Database errors are not
// caught here and reach the caller; check 17 absorbs them. An empty unidadeMedida is what tells a
// missing item from one with a balance of zero.
void BuscaRastreioOrigem(karvo::db::Database &db, TRastreioOrigem &rastreio, double idRastreio)
{
    Query q(&db, QString::fromUtf8(validacao_sql::kRastreioOrigem));
    vinculaNumero(q.paramByName(QStringLiteral("ID_RASTREIO")), idRastreio);
    q.open();
    rastreio.idOrdemRecebimento = q.fieldByName(QStringLiteral("id_ordem_recebimento")).asFloat();
    rastreio.dataRecebimento = q.fieldByName(QStringLiteral("data_recebimento")).asDateTime();
    rastreio.idRastreioOrigem = q.fieldByName(QStringLiteral("id_rastreio_origem")).asFloat();
    rastreio.pesoRecepcionado = q.fieldByName(QStringLiteral("peso_recepcionado")).asFloat();
    rastreio.pesoProduzido = q.fieldByName(QStringLiteral("peso_produzido")).asFloat();
    rastreio.saldoProduzir = q.fieldByName(QStringLiteral("saldo_produzir")).asFloat();
    rastreio.unidadeMedida = q.fieldByName(QStringLiteral("unidade_medida")).asString();
}

// Runs the numbered checks in order on the connection of run, with validouEtq carrying the state
// from one to the next. The order matters: the generic order test only notes in concluiItem that
// the item must be closed, and the update waits for the end, when no later check can refuse the
// label any more.
ValidacaoEtiqueta validaEtiqueta(LabelRunContext &run, const TEtiqueta &e)
{
    // Read once, so that checks 13 and 14 compare against the same moment. This call is outside
    // the error handling below, so an exception from it leaves the function.
    const QDateTime agora = DataHoraServidor(&run.db());
    bool validouEtq = true;
    // Marks the label refused and shows the reason, but does not leave validaEtiqueta. Each later
    // check has to test validouEtq itself; one that does not can show a second message for the
    // same label.
    const auto recusa = [&validouEtq, &run](const QString &texto, int fonte) {
        validouEtq = false;
        run.mostra(texto, fonte);
    };
    // Checks whose database errors leave the label as it is.
    const auto semErroBanco = [](const auto &verificacao) {
        // After an error the variables set inside verificacao keep the value they had before the
        // call, so that starting value decides the outcome: iniciada and temRendimento start true
        // and let the label pass, while temDescricao starts false and refuses it. Choose it with
        // care when adding a check.
        try {
            verificacao();
        } catch (const std::exception &) {
        }
    };
    const bool retorno = ehRetorno(e);
    // A label that takes a generic order item past its target closes it, once it has passed
    // every check: a refused label leaves the item as it was.
    bool concluiItem = false;
    // Set only once the closing update has changed a row, because the caller relies on it to
    // decide whether reabreItemConcluido is due.
    bool itemConcluido = false;

    // 1. Traced piece balance of the order item.
    if (e.validaPcPrdRastreabilidade) {
        // Not wrapped in semErroBanco: here a database error refuses the label, without a message.
        try {
            Query q(&run.db(), QString::fromUtf8(validacao_sql::kSaldoPecasRastreadas));
            vinculaNumero(q.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")), e.idItemTabelaPcp);
            q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(e.codigoProduto);
            q.open();
            // No such item: nothing remains.
            const double restante = q.fieldByName(QStringLiteral("QUANTIDADE_PC_RESTANTE")).asFloat();
            // Keeps a return label from being refused twice over the same balance. With 5 pieces
            // remaining, 8 labels and 6 pieces, only the message for the 8 labels appears.
            bool testaPecas = true;
            if (retorno && restante < e.qtdEtiquetas) {
                recusa(mensagemRastreabilidade(e.qtdEtiquetas, restante), 18);
                testaPecas = false;
            }
            // An exact fit passes: 10 remaining and a box of 10 is accepted, 9.5 remaining is not.
            // A return label has to pass both this test and the one on its label count.
            if (testaPecas && restante < e.qtdPC)
                recusa(mensagemRastreabilidade(e.qtdPC, restante), 18);
        } catch (const std::exception &) {
            validouEtq = false;
        }
    }

    // Picks the group of checks. Lines of type "T" get check 2 only, whatever the screen; other
    // lines get checks 3 to 12 unless the screen is "RE" or "RP", which skip both groups. Checks
    // 13 onwards are reached by all of them.
    const bool linhaTerceirizada = e.origemProcessoLinha == QLatin1String("T");
    if (linhaTerceirizada) {
        // 2. Factory code of the line.
        if (validouEtq && e.imprimeCodigoFabricaCodBar && e.codigoFabricaCodBar.trimmed().isEmpty())
            recusa(QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! Linha código => ") +
                       numero(double(e.idLinhaProducao)),
                   20);
    } else if (e.operacaoProcessoTela != QLatin1String("RE") && e.operacaoProcessoTela != QLatin1String("RP")) {
        // 3. Order and lot.
        QVariant ordem;
        QVariant lote;
        // The two lookups are wrapped separately so that an error in the first does not prevent
        // the second. A lookup that throws leaves its value null, and the label is then refused as
        // if the order or lot had not been given.
        semErroBanco([&] {
            ordem = BuscaValorTabela(QStringLiteral("KARVO_PCP.TABELA_PCP"), QStringLiteral("ID_TABELA_PCP"), QStringLiteral("ID_TABELA_PCP"),
                                     QString(), e.idTabelaPcp, &run.db());
        });
        semErroBanco([&] {
            lote = BuscaValorTabela(QStringLiteral("KARVO_PCP.PARAMETRO_LOTE"), QStringLiteral("Numero_Lote"), QStringLiteral("Numero_Lote"),
                                    QString(), e.numeroLote, &run.db());
        });
        if (validouEtq && ordem.isNull())
            recusa(QStringLiteral("Ordem de Produção não informada!") + CR + QStringLiteral("É necessário Informar!"), 24);
        // 4. to 8.
        if (validouEtq && lote.isNull())
            recusa(QStringLiteral("Informe o Lote!"), 35);
        if (validouEtq && e.codigoProduto.trimmed().isEmpty())
            recusa(QStringLiteral("Informe o Produto!"), 35);
        // A box holds at least one piece.
        if (validouEtq && e.qtdPC <= 0)
            recusa(QStringLiteral("Informe a Quantidade de Peças!"), 35);
        // Written as a negation so that NaN, which compares false with everything, is refused
        // along with negative values. A tare of 0 passes.
        if (validouEtq && e.validaTara && !(e.tara >= 0))
            recusa(QStringLiteral("Tara inválida, não pode ser negativa!"), 30);
        // A negative or unreadable weight is no weight either.
        if (validouEtq && e.validaPeso && !(e.pesoLiquido > 0))
            recusa(QStringLiteral("Peso inválido!") + CR + QStringLiteral("Peso 0(zerado)!"), 30);
        // 9. Pieces per box.
        if (validouEtq && e.validaQtdMinima && e.qtdPC < e.qtdPcMinima)
            recusa(QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!") + CR + QStringLiteral("( Mínimo: ") +
                       QString::number(e.qtdPcMinima) + QStringLiteral(" )"),
                   20);
        // Both limits are inclusive: with a minimum of 10 and a maximum of 20, boxes of 10 and 20
        // pass while 9 and 21 are refused.
        if (validouEtq && e.validaQtdMaxima && e.qtdPcMaxima < e.qtdPC)
            recusa(QStringLiteral("Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: ") + QString::number(e.qtdPcMaxima) +
                       QStringLiteral(" )"),
                   20);
        // 10. State of the order item; the one check that shows its database error.
        if (validouEtq) {
            // Handled apart from semErroBanco because here the error text itself becomes the
            // reason shown, and the label is refused.
            try {
                Query q(&run.db(), QString::fromUtf8(validacao_sql::kSituacaoItem));
                vinculaNumero(q.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")), e.idItemTabelaPcp);
                q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(e.codigoProduto);
                q.open();
                // No row means that no item matches both the id and the product code, and the
                // label passes this check. When there is a row, the pause and closed states are
                // tested before the manual production, so their message wins.
                if (!q.isEmpty()) {
                    const QString situacao = q.fieldByName(QStringLiteral("situacao")).asString();
                    if (situacao == QLatin1String("P"))
                        recusa(QStringLiteral("Item em Pausa!"), 35);
                    else if (situacao == QLatin1String("C"))
                        recusa(QStringLiteral("Item já concluído!"), 35);
                    else if (q.fieldByName(QStringLiteral("quantidade_produzida")).asFloat() > 0)
                        recusa(QStringLiteral("Operação não permitida! Já existe lançamento de produção manual para este produto ") + e.codigoProduto +
                                   QStringLiteral(" e OP ") + numero(e.idTabelaPcp) + QStringLiteral(" !"),
                               18);
                }
            } catch (const std::exception &erro) {
                recusa(textoDoErro(erro), 12);
            }
        }
        // Generic order: the label that takes the item past its target closes the item.
        if (validouEtq && e.OrdemProducaoGenerica) {
            // Check 10 has already refused an item in state "C", so this counts towards a target
            // only for items still open. On a database error the label stays valid and the item is
            // not closed.
            semErroBanco([&] {
                Query q(&run.db(), QString::fromUtf8(validacao_sql::kQuantidadeOrdemGenerica));
                vinculaNumero(q.paramByName(QStringLiteral("ID_TABELA_PCP")), e.idTabelaPcp);
                vinculaNumero(q.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")), e.idItemTabelaPcp);
                q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(e.codigoProduto);
                q.open();
                // This return leaves only the lambda, and validaEtiqueta goes on with check 11.
                // Without a target there is no limit, so the item is neither closed nor the label
                // refused.
                if (q.isEmpty() || q.fieldByName(QStringLiteral("situacao")).asString() != QLatin1String("A") ||
                    q.fieldByName(QStringLiteral("quantidade_maxima")).isNull())
                    return;
                // What the item would hold with this label included. Products in unit "U" count
                // boxes, not pieces: 100 boxes so far give 101. Other units add up weight: 990.5
                // so far and a label of 12 give 1002.5. A return adds its own labels or weight on
                // top.
                double total;
                if (e.unidadeMedidaProduto != QLatin1String("U")) {
                    total = q.fieldByName(QStringLiteral("peso_caixas")).asFloat() + double(e.pesoLiquido);
                    if (retorno)
                        total += e.pesoRetornoMateriaPrima;
                } else {
                    total = q.fieldByName(QStringLiteral("quantidade_caixas")).asFloat() + 1;
                    if (retorno)
                        total += e.qtdEtiquetas;
                }
                // The target already includes the tolerance: 1000 with 5 percent gives 1050.
                // Reaching exactly 1050 leaves the item open; only a total above it goes on.
                if (!(q.fieldByName(QStringLiteral("quantidade_maxima")).asFloat() < total))
                    return;
                // A return label is refused instead of closing the item, so concluiItem is set for
                // ordinary labels only.
                if (retorno)
                    recusa(QStringLiteral("Peso do retorno Matéria-Prima, ultrapassou o item programado na OP!"), 35);
                else
                    concluiItem = true;
            });
        }
        // 11. Label language of the product (the language is bound, not pasted into the statement).
        if (validouEtq && e.validaIdiomaProduto) {
            // Starts false, so a missing row, a null description and a database error all refuse
            // the label.
            bool temDescricao = false;
            semErroBanco([&] {
                Query q(&run.db(), QString::fromUtf8(validacao_sql::kDescricaoIdioma));
                vinculaNumero(q.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")), e.sequencialProduto);
                vinculaNumero(q.paramByName(QStringLiteral("ID_IDIOMA")), e.idIdioma);
                q.open();
                temDescricao = !q.isEmpty() && !q.fieldByName(QStringLiteral("descricao")).isNull();
            });
            if (!temDescricao)
                recusa(QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20);
        }
        // 12. Weight range.
        if (validouEtq && e.validaPesoMinimoMaximo && (e.pesoLiquido > e.pesoMaximo || e.pesoLiquido < e.pesoMinimo))
            recusa(QStringLiteral("Peso inválido!") + CR + QStringLiteral("Deve estar entre ") + FormataNumero(double(e.pesoMinimo), QStringLiteral("0.000 Kg")) +
                       QStringLiteral(" e ") + FormataNumero(double(e.pesoMaximo), QStringLiteral("0.000 Kg")),
                   23);
    }

    // 13. Production date within the stock horizon.
    if (validouEtq && e.validarDataValidade) {
        semErroBanco([&] {
            Query q(&run.db(), QString::fromUtf8(validacao_sql::kDiasFuturosEstoque));
            q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(e.codigoProduto);
            q.open();
            if (q.isEmpty())
                return;
            // The clamp keeps the conversion to qint64 and the date arithmetic within range. The
            // fraction is dropped, so 2.9 counts as 2 days. With 30 days on 10 March the limit is
            // 9 April, and that day itself is still accepted.
            const double dias = qBound(-100000.0, q.fieldByName(QStringLiteral("dias_futuros_estoque")).asFloat(), 100000.0);
            const QDate limite = agora.date().addDays(qint64(dias));
            if (e.dataProducao.isValid() && limite < e.dataProducao.date())
                recusa(QStringLiteral("Data de Produção(") + data(e.dataProducao) + QStringLiteral(") inválida!!") + CR +
                           QStringLiteral("A maior data possível setada nos parâmetros de Materiais (parâmetro \"Dias Futuro Estoque\") é ") +
                           data(limite) + QStringLiteral(".") + CR +
                           QStringLiteral("Altere o parâmetro ou modifique a data de produção na Ordem de Produção."),
                       20);
        });
    }

    // 14. Expiry, date and time; a label without an expiry date is refused as well.
    if (validouEtq && (!e.dataValidade.isValid() || e.dataValidade < agora))
        recusa(QStringLiteral("Data de Validade(") + data(e.dataValidade) + QStringLiteral(") inválida!!"), 20);

    // Shared by checks 15 and 18, which call it last in their conditions so that the query runs
    // only when it can still decide something. It starts from true, so a database error does not
    // refuse the label; any situation text other than exactly "Iniciada" does.
    const auto ordemIniciada = [&] {
        bool iniciada = true;
        semErroBanco([&] {
            Query q(&run.db(), QString::fromUtf8(validacao_sql::kSituacaoOrdem));
            vinculaNumero(q.paramByName(QStringLiteral("ID_TABELA_PCP")), e.idTabelaPcp);
            q.open();
            iniciada = q.fieldByName(QStringLiteral("situacao")).asString() == QLatin1String("Iniciada");
        });
        return iniciada;
    };
    const bool desossa = e.origemProcessoLinha == QLatin1String("D");

    // 15. The order was started by production control.
    if (validouEtq && e.utilizaRendimento && desossa && e.operacaoProcessoTela != QLatin1String("RE") && !ordemIniciada())
        recusa(kOrdemNaoIniciada, 25);

    // 16. Yield parameter of the product.
    if (validouEtq && e.utilizaRendimento && desossa && e.producao == 1) {
        // The opposite default of the language check: a database error lets the label pass, and
        // only a query that ran and found no row refuses it.
        bool temRendimento = true;
        semErroBanco([&] {
            Query q(&run.db(), QString::fromUtf8(validacao_sql::kParametroRendimento));
            q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(e.codigoProduto);
            q.open();
            temRendimento = !q.isEmpty();
        });
        if (!temRendimento)
            recusa(QStringLiteral("Rendimento ativado!!!") + CR + QStringLiteral("Produto ") + e.codigoProduto.trimmed() +
                       QStringLiteral(" não possui \"parâmetro de rendimento\" cadastrado.") + CR + QStringLiteral("Processo abortado!"),
                   25);
    }

    // 17. Balance of the traced received item (weights only).
    if (validouEtq && !e.idRastreioOrigem.isNull()) {
        semErroBanco([&] {
            TRastreioOrigem rastreio;
            bool ok = false;
            const double id = e.idRastreioOrigem.toDouble(&ok);
            // An id that is not a number travels as NaN and binds as null, so no row is found, the
            // unit stays empty and the check ends at the test for "KG" below.
            BuscaRastreioOrigem(run.db(), rastreio, ok ? id : std::nan(""));
            if (rastreio.unidadeMedida.toUpper() != QLatin1String("KG"))
                return;
            // A return is measured by its return weight, other labels by their net weight. Taking
            // the whole balance is allowed: with 120.5 left, 120.5 passes and 120.6 is refused.
            const bool falta = retorno ? rastreio.saldoProduzir < e.pesoRetornoMateriaPrima : double(e.pesoLiquido) > rastreio.saldoProduzir;
            if (falta)
                recusa(QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: ") +
                           FormataNumero(rastreio.pesoRecepcionado, QStringLiteral("#####0.00")) + QStringLiteral(" Kg, Quantidade Produzida ") +
                           FormataNumero(rastreio.pesoProduzido, QStringLiteral("#####0.00")) + QStringLiteral(" Kg. Ordem de Recebimento ") +
                           numero(rastreio.idOrdemRecebimento) + QStringLiteral(" de ") + data(rastreio.dataRecebimento) +
                           QStringLiteral(" ID. Rastreio: ") + numero(rastreio.idRastreioOrigem),
                       18);
        });
    }

    // 18. Return labels: the order must have been started.
    if (validouEtq && retorno && !ordemIniciada())
        recusa(kOrdemNaoIniciada, 25);

    // 19. Return labels: enough deboned weight left to return.
    if (retorno) {
        // Runs even for a label already refused, so its message can follow an earlier one.
        semErroBanco([&] {
            Query q(&run.db(), QString::fromUtf8(validacao_sql::kSaldoRetorno));
            vinculaNumero(q.paramByName(QStringLiteral("ID_TABELA_PCP")), e.idTabelaPcp);
            vinculaNumero(q.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")), e.sequencialProduto);
            q.open();
            // The balance of the one deboning order with the most left, not a sum over the orders.
            // With orders holding 40 and 60, a return of 70 is refused and the message asks for
            // the missing 10.
            const double saldo = q.fieldByName(QStringLiteral("saldo")).asFloat(); // none: nothing to return
            if (saldo - e.pesoRetornoMateriaPrima < 0)
                recusa(QStringLiteral("Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é necessário que exista ao "
                                      "menos ") +
                           FormataNumero(e.pesoRetornoMateriaPrima - saldo, QStringLiteral("#,##0.000")) +
                           QStringLiteral("Kg lançados na Entrada da Produção !"),
                       25);
        });
    }

    // Must stay after the last check, since closing the item earlier would leave it closed for a
    // label that is then refused. If the update fails the label is still valid and itemConcluido
    // stays false.
    if (validouEtq && concluiItem) {
        semErroBanco([&] {
            Query conclui(&run.db(), QString::fromUtf8(validacao_sql::kConcluiItem));
            vinculaNumero(conclui.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")), e.idItemTabelaPcp);
            vinculaNumero(conclui.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")), e.sequencialProduto);
            conclui.execSql();
            itemConcluido = conclui.rowsAffected() > 0;
        });
    }
    return {validouEtq, itemConcluido};
}

// Call it only when validaEtiqueta reported itemConcluido: the statement reopens any item in state
// "C" with this id and product, whoever closed it. An item in another state is left alone without
// notice. Database errors are not caught here and reach the caller.
void reabreItemConcluido(karvo::db::Database &db, const TEtiqueta &e)
{
    Query reabre(&db, QString::fromUtf8(validacao_sql::kReabreItem));
    vinculaNumero(reabre.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")), e.idItemTabelaPcp);
    vinculaNumero(reabre.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")), e.sequencialProduto);
    reabre.execSql();
}
