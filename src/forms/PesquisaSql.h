#pragma once

// The statements of the search dialogs: a caller's SELECT wrapped in a derived table with a
// WHERE and an ORDER BY marker line, the condition line built from a column, a case option,
// an operator and the typed text (always a bound parameter), and the toggling sort of the
// first lookup dialog. Nothing here shows anything.

#include "platform/db/Param.h"

#include <QString>
#include <QStringList>

namespace karvo::forms {

extern const QString kMarcadorWhere;   // "/* Clausula WHERE */"
extern const QString kMarcadorOrderBy; // "/* Clausula ORDER BY */"
// The name under which the typed text is bound.
extern const QString kParametroPesquisa; // "WordSearch"

enum class OpcaoCaixa { Maiusculas, Minusculas, Identico };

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
    QString expressao;     // e.g. upper("nome") LIKE :WordSearch
    karvo::db::Param valor; // named kParametroPesquisa
};

// Builds the comparison. Text columns take the case option and compare as text; LIKE operators
// ("Contendo", "Iniciado", "Finalizado") on numbers, dates and time stamps match the text the
// grid shows for them; the other operators compare numbers, dates and time stamps in their own
// type (a date typed against a time stamp compares the day). An empty text compares as null
// (no row) with those operators. Throws std::runtime_error when the text is not a value of the
// column's type.
Comparacao montaComparacao(const QString &coluna, karvo::db::DataType tipo, OpcaoCaixa caixa,
                           const QString &operador, const QString &texto);

// The condition of the active-flag column: "AND <flag> = 1" (ativos) or "= 0"; the literal
// follows the column's type.
QString condicaoAtivo(const QString &coluna, karvo::db::DataType tipo, bool ativos);

// The statement text (lines joined, ending with a line break) sorted by fieldName: ascending,
// or descending when it is sorted ascending by that field already. Any earlier sort is dropped
// and the condition kept.
QString ordenacaoAlternada(const QString &statement, const QString &fieldName);

} // namespace karvo::forms
