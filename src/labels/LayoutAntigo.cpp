/*
 * Compiles the fields of a layout into SQL expressions, wraps them around the data SQL and turns
 * the resulting rows into label text. The column alias links the two halves: "X" plus the record
 * number tells which record a value belongs to, and a UNICODE suffix marks a value to be decoded
 * from hexadecimal. A change to the alias therefore has to be matched in the functions that read
 * the rows.
 */
#include "labels/LayoutAntigo.h"

#include "common/RotinasBanco.h"

#include <cmath>

using karvo::db::DataType;

namespace {

// Doubling the quotes keeps the text inside one SQL literal: D'OURO becomes 'D''OURO'.
QString literal(const QString &texto)
{
    QString t = texto;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// A quoted identifier is case-sensitive in PostgreSQL, so the name must be spelled as the data
// statement returns it.
QString identificador(const QString &nome)
{
    QString t = nome;
    t.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString largura(const QVariant &tamanho)
{
    // The width is cut, not rounded: 12.9 gives 12. A null or non-numeric size gives NULL, and
    // RPAD with a NULL length yields NULL.
    bool ok = false;
    const double w = tamanho.toDouble(&ok);
    if (tamanho.isNull() || !ok)
        return QStringLiteral("NULL");
    return QString::number(qint64(std::trunc(w)));
}

// Number formats name the decimal and group places with D/G or '.'/','; PostgreSQL writes
// '.' and ',' for '.' and ',' whatever its locale, and the result swaps them, so every
// number comes out with a decimal comma and a group point.
QString formatoNumero(const QVariant &formato)
{
    QString f = formato.toString();
    // Text between double quotes is literal in a TO_CHAR mask, so a D or G there must stay a
    // letter. Outside quotes, 999G990D00 becomes 999,990.00.
    bool citado = false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f[i];
        if (c == QLatin1Char('"'))
            citado = !citado;
        else if (!citado && (c == QLatin1Char('D') || c == QLatin1Char('d')))
            f[i] = QLatin1Char('.');
        else if (!citado && (c == QLatin1Char('G') || c == QLatin1Char('g')))
            f[i] = QLatin1Char(',');
    }
    return literal(f);
}

// TRANSLATE swaps both characters in a single pass, so no placeholder is needed: 1234.5 with the
// mask 999G990D00 is written as 1,234.50 and leaves as 1.234,50, still with the leading blanks of
// TO_CHAR.
QString numero(const QString &coluna, const QVariant &formato)
{
    return QStringLiteral("TRANSLATE(TO_CHAR(") + identificador(coluna) + QStringLiteral(", ") + formatoNumero(formato) +
           QStringLiteral("), '.,', ',.')");
}

QString data(const QString &coluna, const QVariant &formato)
{
    return QStringLiteral("TO_CHAR(") + identificador(coluna) + QStringLiteral(" , ") + literal(formato.toString()) +
           QLatin1Char(')');
}

// RPAD of an empty text gives blanks here, where an empty text is null (and stays null) on
// the plant's original database: keep it null.
QString preenche(const QString &expr, const QVariant &tamanho)
{
    // RPAD also cuts text that is too long, so the field has exactly the given width: ABCDEF at
    // width 4 gives ABCD.
    return QStringLiteral("RPAD(NULLIF(") + expr + QStringLiteral(", ''), ") + largura(tamanho) + QLatin1Char(')');
}

} // namespace

// A constant is quoted directly, while a column field is looked up in colunas and converted
// according to its type. Where both flags are set, eliminaEspaco wins over fixo. A fixed text
// column PESO_TXT of width 10 in record 3 gives RPAD(NULLIF("PESO_TXT", ''), 10) AS X3.
QString montaCampoLayout(const CampoLayout &campo, const std::vector<ColunaDados> &colunas, bool *unicode)
{
    const QString alias = QStringLiteral(" AS X") + QString::number(campo.ordemRegistro);
    const bool coluna = campo.tipo == QLatin1String("V") || campo.tipo == QLatin1String("U");
    if (!coluna) {
        if (campo.eliminaEspaco)
            return QStringLiteral(" TRIM(") + literal(campo.conteudo) + QLatin1Char(')') + alias;
        if (campo.fixo)
            return QLatin1Char(' ') + preenche(literal(campo.conteudo), campo.tamanho) + alias;
        return literal(campo.conteudo) + alias;
    }

    // The flag is raised but not lowered here, so one variable can collect the answer over many
    // fields if the caller starts it at false. It is raised before the lookup, hence also for a U
    // field whose column is not found.
    const QString sufixo = campo.tipo == QLatin1String("U") ? QStringLiteral("UNICODE") : QString();
    if (!sufixo.isEmpty() && unicode)
        *unicode = true;
    const ColunaDados *achada = nullptr;
    // The layout may spell the name in any letter case. The first match supplies the exact
    // spelling that the quoted identifier needs.
    for (const ColunaDados &c : colunas)
        if (c.nome.compare(campo.conteudo, Qt::CaseInsensitive) == 0) {
            achada = &c;
            break;
        }
    if (!achada)
        return QString();

    QString valor;
    switch (achada->tipo) {
    case DataType::Integer:
    case DataType::Float:
        valor = numero(achada->nome, campo.formato);
        // TO_CHAR puts blanks before the digits; without this TRIM they would use up the fixed
        // width and RPAD could cut digits off the end. With eliminaEspaco the outer TRIM below
        // does the job.
        if (campo.fixo && !campo.eliminaEspaco)
            valor = QStringLiteral("TRIM(") + valor + QLatin1Char(')');
        break;
    case DataType::DateTime:
    case DataType::Date:
        valor = data(achada->nome, campo.formato);
        break;
    case DataType::String:
        valor = identificador(achada->nome);
        break;
    default:
        return QString();
    }
    QString expr;
    if (campo.eliminaEspaco)
        expr = QStringLiteral("TRIM(") + valor + QLatin1Char(')');
    else if (campo.fixo)
        expr = preenche(valor, campo.tamanho);
    else
        expr = valor;
    return QLatin1Char(' ') + expr + alias + sufixo;
}

QString MontaSqlLayoutAntigo(const QStringList &expressoes, const QString &sqlDados)
{
    // The data SQL may end in a line comment: close the sub-select on a line of its own.
    const QString de = QStringLiteral("(") + sqlDados + QStringLiteral("\n) LAYOUT_DADOS");
    // Without expressions the statement still returns one row for each data row, holding a single
    // null column.
    if (expressoes.isEmpty())
        return QStringLiteral("SELECT NULL LINHA FROM ") + de;
    return QStringLiteral("SELECT ") + expressoes.join(QStringLiteral(", \r")) + QStringLiteral("   FROM ") + de;
}

namespace {
// X12_1 gives X12, and a name without an underscore is its own key. Upper case keeps the letter
// case of the returned names from splitting a record.
QString chave(const QString &nome)
{
    return nome.section(QLatin1Char('_'), 0, 0).toUpper();
}
} // namespace

// Columns are gathered until the key changes, and the end of a row also ends the line. X1 = "AB ",
// X1_1 = "CD", X2 = "EF" gives the lines "AB CD" and "EF". Only neighbours are joined: X1, X2, X1
// gives three lines.
QStringList LinhasLayoutAntigo(const std::vector<LinhaCompilada> &linhas)
{
    QStringList saida;
    for (const LinhaCompilada &linha : linhas) {
        QString pendente;
        QString chaveAtual;
        // Kept apart from the text because a record with an empty value still has to produce its
        // blank line.
        bool temPendente = false;
        for (const auto &[nome, valor] : linha) {
            const QString k = chave(nome);
            if (temPendente && k != chaveAtual) {
                // Trimming waits until the record is complete, so the padding between its fields
                // survives.
                saida << pendente.trimmed();
                pendente.clear();
            }
            pendente += valor;
            chaveAtual = k;
            temPendente = true;
        }
        if (temPendente)
            saida << pendente.trimmed();
    }
    return saida;
}

// Nothing is trimmed or put between the values, so line breaks have to come from the values
// themselves.
QString TextoLayoutUnicode(const std::vector<LinhaCompilada> &linhas)
{
    QString texto;
    for (const LinhaCompilada &linha : linhas)
        for (const auto &[nome, valor] : linha)
            texto += nome.contains(QLatin1String("UNICODE"), Qt::CaseInsensitive) ? HexParaTexto(valor) : valor;
    return texto;
}
