#pragma once

// The statements of the search dialogs: a caller's SELECT wrapped in a derived table with a
// WHERE and an ORDER BY marker line, the condition line built from a column, a case option,
// an operator and the typed text (always a bound parameter), and the toggling sort of the
// first lookup dialog. Nothing here shows anything.

#include "forms/CliqueTitulo.h"
#include "forms/PesquisaExibida.h"
#include "platform/db/Param.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace karvo::forms {

extern const QString kMarcadorWhere;   // "/* Clausula WHERE */"
extern const QString kMarcadorOrderBy; // "/* Clausula ORDER BY */"
// The name under which the typed text is bound.
extern const QString kParametroPesquisa; // "WordSearch"

// A double-quoted identifier, inner double quotes doubled.
QString identificadorSql(const QString &name);

// The caller's SELECT wrapped: head, the statement, the closing line with the derived table's
// alias, the two markers. A trailing semicolon of the caller's statement is dropped.
QStringList consultaEnvolvida(const QString &cabecalho, const QString &sql, const QString &fecho);

// Index of the last line containing text, or -1.
int ultimaLinhaCom(const QStringList &lines, const QString &text);

// The statement with the lines between the last WHERE marker and the last ORDER BY marker
// replaced by the WHERE marker and the condition lines; a sort after the ORDER BY marker stays.
QStringList comCondicao(QStringList lines, const QStringList &condicao);

// The text with LIKE's wildcards and its escape character taken literally.
QString textoLiteralLike(const QString &text);

// The comparison of one column against the typed text, for the line after the WHERE marker.
struct Comparacao
{
    QString expressao;                     // e.g. upper("nome") LIKE :WordSearch
    std::optional<karvo::db::Param> valor; // named kParametroPesquisa; none when the expression binds nothing
    std::optional<TextoExibido> exibido;   // decided on the client over the rows the expression lets through
};

// Builds the comparison. An empty text lists every row, whatever the operator. LIKE operators
// ("Contendo", "Iniciado", "Finalizado") match the text as the grid shows it: on text columns
// the server matches (with the case option); on numbers, dates, time stamps and every other
// type the grid writes in its own way, the rows are matched on the client against the grid's
// text (exibido). The other operators compare numbers, dates and time stamps in their own type
// (a date typed against a time stamp compares the day). Throws std::runtime_error when the text
// is not a value of the column's type, saying for dates which form is expected.
Comparacao montaComparacao(const QString &coluna, karvo::db::DataType tipo, OpcaoCaixa caixa,
                           const QString &operador, const QString &texto);

// The condition of the active-flag column: "AND <flag> = 1" (ativos) or "= 0"; the literal
// follows the column's type.
QString condicaoAtivo(const QString &coluna, karvo::db::DataType tipo, bool ativos);

// The statement text (lines joined, ending with a line break) sorted by fieldName: ascending,
// or descending when it is sorted ascending by that field already. Any earlier sort is dropped
// and the condition kept.
QString ordenacaoAlternada(const QString &statement, const QString &fieldName);
// The sort that ordenacaoAlternada wrote into the statement text; none when it holds none.
std::optional<SortColumn> ordenacaoAlternadaDe(const QString &statement);

} // namespace karvo::forms
