#pragma once

// The checks a production box label passes before it is recorded and printed, and the balance
// of a traced received item they read. They run on the connection of the label run they serve
// and show their reasons through it (LabelRunContext).

#include <QDateTime>
#include <QString>

class LabelRunContext;
struct TEtiqueta;

namespace karvo::db {
class Database;
}

// The balance of a traced received item: what its receipt brought in and what production has
// taken from it so far, in the product's unit.
struct TRastreioOrigem
{
    double idOrdemRecebimento = 0;
    QDateTime dataRecebimento;
    double idRastreioOrigem = 0;
    double pesoRecepcionado = 0;
    double pesoProduzido = 0;
    double saldoProduzir = 0;
    QString unidadeMedida;
};

// What the checks of one label found: whether it passed, and whether it closed its generic
// order item (to be opened again with reabreItemConcluido when the label is not printed).
struct ValidacaoEtiqueta
{
    bool valida = true;
    bool itemConcluido = false;
};

// Runs the checks of the label e. The first failing check shows its reason through run and
// makes the label invalid; later checks mostly stop there, so the operator reads one message
// per label.
ValidacaoEtiqueta validaEtiqueta(LabelRunContext &run, const TEtiqueta &e);

// Opens again the generic order item that validaEtiqueta closed for e.
void reabreItemConcluido(karvo::db::Database &db, const TEtiqueta &e);

// Fills rastreio with the balance of the traced received item idRastreio (zero and empty when
// there is no such item).
void BuscaRastreioOrigem(karvo::db::Database &db, TRastreioOrigem &rastreio, double idRastreio);

// Statements of the checks, each bound by name; kept apart so that a plant can read why a box
// was refused.
namespace validacao_sql {
// QUANTIDADE_PC_RESTANTE of the order item :ID_ITEM_TABELA_PCP whose product is
// :CODIGO_PRODUTO: traced pieces that entered its production order times the item's factor,
// less the pieces its boxes already hold.
extern const char *const kSaldoPecasRastreadas;
// The balance of the traced received item :ID_RASTREIO (one row, or none).
extern const char *const kRastreioOrigem;
// SITUACAO and QUANTIDADE_PRODUZIDA of the order item.
extern const char *const kSituacaoItem;
// Boxes of the order item so far and its target with tolerance.
extern const char *const kQuantidadeOrdemGenerica;
extern const char *const kConcluiItem;
// Opens again an item kConcluiItem closed, for a label that was not printed after all.
extern const char *const kReabreItem;
extern const char *const kDescricaoIdioma;
extern const char *const kDiasFuturosEstoque;
extern const char *const kSituacaoOrdem;
extern const char *const kParametroRendimento;
// The largest raw-material balance that can still return to stock from one deboning order.
extern const char *const kSaldoRetorno;
} // namespace validacao_sql
