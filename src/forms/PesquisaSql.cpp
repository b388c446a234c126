/*
 * Builds and rewrites the SQL text of the lookup dialogs. Two comment markers divide a wrapped
 * statement: consultaEnvolvida() writes them and comCondicao() swaps the lines between them, so
 * what follows the second marker survives a new search. montaComparacao() turns column type,
 * operator, case option and typed text into an expression with a bound value, or into a test on
 * the shown text where the server would write the value differently. ordenacaoAlternada() writes a
 * sort in a fixed form that ordenacaoAlternadaDe() recognises and reads back.
 */
#include "forms/PesquisaSql.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <stdexcept>

namespace karvo::forms {

const QString kMarcadorWhere = QStringLiteral("/* Clausula WHERE */");
const QString kMarcadorOrderBy = QStringLiteral("/* Clausula ORDER BY */");
const QString kParametroPesquisa = QStringLiteral("WordSearch");

using karvo::db::DataType;

namespace {

bool operadorLike(const QString &operador)
{
    return operador == QLatin1String("Contendo") || operador == QLatin1String("Iniciado")
        || operador == QLatin1String("Finalizado");
}

bool operadorComparacao(const QString &operador)
{
    static const QStringList operadores{QStringLiteral("="),  QStringLiteral("<"),  QStringLiteral("<="),
                                        QStringLiteral(">"),  QStringLiteral(">="), QStringLiteral("<>")};
    return operadores.contains(operador);
}

QString comCaixa(OpcaoCaixa caixa, const QString &expressao)
{
    switch (caixa) {
    case OpcaoCaixa::Maiusculas:
        return QStringLiteral("upper(%1)").arg(expressao);
    case OpcaoCaixa::Minusculas:
        return QStringLiteral("lower(%1)").arg(expressao);
    case OpcaoCaixa::Identico:
        break;
    }
    return expressao;
}

// The column's text as the server writes it, which is what the grid shows for text columns
// (and the only form in which text functions take every type the server reads as text).
QString comoTexto(const QString &coluna)
{
    return QStringLiteral("CAST(%1 AS text)").arg(coluna);
}

[[noreturn]] void valorInvalido(const QString &valor, const QString &coluna, const QString &forma = {})
{
    QString texto = QStringLiteral("Valor \"%1\" inválido para pesquisar na coluna %2.").arg(valor, coluna);
    if (!forma.isEmpty())
        texto += QStringLiteral(" Informe-o no formato %1.").arg(forma);
    throw std::runtime_error(texto.toStdString());
}

// A number as typed (decimal comma or point) in the server's notation.
QString numeroDigitado(const QString &valor, const QString &coluna)
{
    // Takes 12, -3,5 and .5 but not 1.234,5: at most one decimal mark and no thousands separators,
    // so replacing the comma cannot produce two points.
    static const QRegularExpression numero(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    if (!numero.match(valor).hasMatch())
        valorInvalido(valor, coluna);
    QString texto = valor;
    texto.replace(QLatin1Char(','), QLatin1Char('.'));
    return texto;
}

QDate dataDigitada(const QString &valor)
{
    // The day comes before the month, so 5/3/2024 is read as 5 March. A null date tells the caller
    // that no format fitted.
    for (const char *formato : {"dd/MM/yyyy", "d/M/yyyy", "yyyy-MM-dd"}) {
        const QDate d = QDate::fromString(valor, QLatin1String(formato));
        if (d.isValid())
            return d;
    }
    return {};
}

QDateTime dataHoraDigitada(const QString &valor)
{
    for (const char *formato : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "d/M/yyyy H:mm:ss", "d/M/yyyy H:mm",
                                "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm:ss"}) {
        const QDateTime d = QDateTime::fromString(valor, QLatin1String(formato));
        if (d.isValid())
            return d;
    }
    return {};
}

} // namespace

QString identificadorSql(const QString &name)
{
    QString quoted = name;
    // A name such as a"b becomes "a""b", so a quote inside it cannot end the identifier. Quoting
    // also makes the name case sensitive.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QStringList consultaEnvolvida(const QString &cabecalho, const QString &sql, const QString &fecho)
{
    QString corpo = sql.trimmed();
    // A semicolon inside the parentheses would be a syntax error. Trimming again after each one
    // turns SELECT 1 ; ; into SELECT 1.
    while (corpo.endsWith(QLatin1Char(';')))
        corpo = corpo.chopped(1).trimmed();
    return {cabecalho, corpo, fecho, kMarcadorWhere, kMarcadorOrderBy};
}

int ultimaLinhaCom(const QStringList &lines, const QString &text)
{
    // Searched from the end because the caller's own SELECT may contain the same text, and the
    // dialog's markers come after it.
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (lines[i].contains(text))
            return i;
    return -1;
}

QStringList comCondicao(QStringList lines, const QStringList &condicao)
{
    int onde = ultimaLinhaCom(lines, kMarcadorWhere);
    int ordem = ultimaLinhaCom(lines, kMarcadorOrderBy);
    if (onde < 0 || ordem < onde) {
        // Not a statement of the search dialogs: the condition and the markers go at its end.
        onde = ordem = int(lines.size());
        lines << kMarcadorOrderBy;
    }
    // In a freshly wrapped statement the markers are at indexes 3 and 4: index 3 is erased and
    // written again, and a one-line condition goes to 4, pushing the ORDER BY marker to 5. The
    // next call erases 3 and 4, so conditions do not pile up. For an unmarked statement the erased
    // range is empty.
    lines.erase(lines.begin() + onde, lines.begin() + ordem);
    lines.insert(onde, kMarcadorWhere);
    for (int i = 0; i < condicao.size(); ++i)
        lines.insert(onde + 1 + i, condicao[i]);
    return lines;
}

QString textoLiteralLike(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 4);
    for (const QChar c : text) {
        // A typed 50% becomes 50\%, so LIKE looks for the sign itself instead of a wildcard; the
        // backslash is doubled because it is the escape character.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

Comparacao montaComparacao(const QString &coluna, DataType tipo, OpcaoCaixa caixa, const QString &operador,
                           const QString &texto)
{
    const QString valor = texto.trimmed();
    const QString nome = identificadorSql(coluna);
    const QString marcador = QLatin1Char(':') + kParametroPesquisa;
    // Checked before the blank text, so an unknown operator is reported even when nothing was
    // typed. A comparison operator is pasted into the expression, unlike the typed text, which is
    // bound.
    if (!operadorLike(operador) && !operadorComparacao(operador))
        throw std::runtime_error(
            QStringLiteral("Operador de pesquisa desconhecido: %1").arg(operador).toStdString());
    Comparacao c;
    if (valor.isEmpty()) {
        // Blank text matches all rows. TRUE keeps the condition well formed, so a part that starts
        // with AND, as condicaoAtivo() builds, can follow it.
        c.expressao = QStringLiteral("TRUE");
        return c;
    }
    karvo::db::Param valorLigado(kParametroPesquisa);

    if (operadorLike(operador)) {
        const Posicao posicao = operador == QLatin1String("Iniciado")     ? Posicao::Inicia
                                : operador == QLatin1String("Finalizado") ? Posicao::Termina
                                                                          : Posicao::Contem;
        if (tipo != DataType::String) {
            // The server writes these values otherwise than the grid: the grid's text decides.
            c.expressao = nome + QStringLiteral(" IS NOT NULL");
            c.exibido = TextoExibido{coluna, posicao, valor, caixa,
                                     tipo == DataType::Float || tipo == DataType::Integer};
            return c;
        }
        const QString literal = textoLiteralLike(textoNaCaixa(caixa, valor));
        const QString antes = posicao == Posicao::Inicia ? QString() : QStringLiteral("%");
        const QString depois = posicao == Posicao::Termina ? QString() : QStringLiteral("%");
        // Contendo with 50% binds %50\%%; Iniciado leaves out the leading wildcard and Finalizado
        // the trailing one.
        valorLigado.setAsString(antes + literal + depois);
        c.valor = valorLigado;
        c.expressao = comCaixa(caixa, comoTexto(nome)) + QStringLiteral(" LIKE ") + marcador;
        return c;
    }

    const QString comparacao = QLatin1Char(' ') + operador + QLatin1Char(' ');
    const QString formaData = QStringLiteral("dd/mm/aaaa");
    switch (tipo) {
    case DataType::Float:
    case DataType::Integer: {
        const QString numero = numeroDigitado(valor, coluna);
        // Bound as text and cast by the server, so the typed digits arrive as they are instead of
        // passing through a binary double: 0,1 is sent as 0.1.
        valorLigado.setAsString(numero);
        c.valor = valorLigado;
        c.expressao = nome + comparacao + QStringLiteral("CAST(%1 AS numeric)").arg(marcador);
        return c;
    }
    case DataType::Date: {
        const QDate d = dataDigitada(valor);
        if (!d.isValid())
            valorInvalido(valor, coluna, formaData);
        valorLigado.setAsDate(d);
        c.valor = valorLigado;
        c.expressao = nome + comparacao + marcador;
        return c;
    }
    case DataType::DateTime:
        // The fuller form is tried first: 05/03/2024 10:30 compares with 10:30:00 exactly, while
        // 05/03/2024 alone with = finds the whole day.
        if (const QDateTime dt = dataHoraDigitada(valor); dt.isValid()) {
            valorLigado.setAsDateTime(dt);
            c.valor = valorLigado;
            c.expressao = nome + comparacao + marcador;
        } else if (const QDate d = dataDigitada(valor); d.isValid()) {
            // A day typed against a time stamp compares the time stamp's day.
            valorLigado.setAsDate(d);
            c.valor = valorLigado;
            c.expressao = QStringLiteral("CAST(%1 AS date)").arg(nome) + comparacao + marcador;
        } else {
            valorInvalido(valor, coluna, formaData + QStringLiteral(" ou dd/mm/aaaa hh:mm:ss"));
        }
        return c;
    default:
        // The typed text and the column are put in the same case and compared as text, so <
        // follows character order: 10 comes before 9.
        valorLigado.setAsString(textoNaCaixa(caixa, valor));
        c.valor = valorLigado;
        c.expressao = comCaixa(caixa, comoTexto(nome)) + comparacao + marcador;
        return c;
    }
}

QString condicaoAtivo(const QString &coluna, DataType tipo, bool ativos)
{
    // The result starts with AND and so has to follow an existing condition, for instance AND
    // "ativo" = 1. Types other than numbers and booleans are compared as the text 1 or 0.
    const QString nome = identificadorSql(coluna);
    switch (tipo) {
    case DataType::Float:
    case DataType::Integer:
        return QStringLiteral(" AND %1 = %2 ").arg(nome, ativos ? QStringLiteral("1") : QStringLiteral("0"));
    case DataType::Boolean:
        return QStringLiteral(" AND %1 = %2 ").arg(nome, ativos ? QStringLiteral("true") : QStringLiteral("false"));
    default:
        return QStringLiteral(" AND CAST(%1 AS text) = '%2' ")
            .arg(nome, ativos ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

// Expects a flat statement, since the first where and the first order by, in upper or lower case,
// are taken as its clauses. With field a, select * from t where x = 1 gains order by "a" ASC and
// its mark; a second call finds that exact text and writes DESC; a third does not find it and
// writes ASC again. The condition is carried over each time.
QString ordenacaoAlternada(const QString &statement, const QString &fieldName)
{
    const QString s = statement.endsWith(QLatin1Char('\n')) ? statement : statement + QLatin1Char('\n');
    const QString lower = s.toLower();
    const qsizetype w = lower.indexOf(QLatin1String("where"));
    const qsizetype o = lower.indexOf(QLatin1String("order by"));
    const qsizetype fim = s.size() - 1; // before the final line break

    QString cabeca = s;
    if (w >= 0)
        cabeca = s.left(w);
    else if (o >= 0)
        cabeca = s.left(o);
    QString condicao;
    if (w >= 0) {
        const qsizetype inicio = w + 6;
        const qsizetype ate = o > w ? o : fim;
        if (ate > inicio)
            condicao = s.mid(inicio, ate - inicio);
    }
    const QString ordemAntiga = o >= 0 && fim > o + 9 ? s.mid(o + 9, fim - (o + 9)) : QString();

    QString novo = cabeca;
    if (!condicao.trimmed().isEmpty())
        novo += QStringLiteral(" where ") + condicao.trimmed();
    const QString campo = identificadorSql(fieldName);
    const bool descendente = s.contains(QStringLiteral(" order by ") + campo + QStringLiteral(" ASC /* ORDER ASC */"));
    if (ordemAntiga != campo)
        novo += QStringLiteral(" order by ") + campo
              + (descendente ? QStringLiteral(" DESC /* ORDER DESC */") : QStringLiteral(" ASC /* ORDER ASC */"));
    return novo;
}

std::optional<SortColumn> ordenacaoAlternadaDe(const QString &statement)
{
    // Matches only the form ordenacaoAlternada() writes, mark included, so a sort written
    // otherwise gives nullopt.
    static const QRegularExpression sort(
        QStringLiteral(" order by \"((?:[^\"]|\"\")*)\" (ASC|DESC) /\\* ORDER (?:ASC|DESC) \\*/"));
    QRegularExpressionMatch last;
    // The last match counts, as an earlier one may belong to a subselect.
    for (QRegularExpressionMatchIterator it = sort.globalMatch(statement); it.hasNext();)
        last = it.next();
    if (!last.hasMatch())
        return std::nullopt;
    return SortColumn{last.captured(1).replace(QLatin1String("\"\""), QLatin1String("\"")),
                      last.captured(2) == QLatin1String("DESC") ? Qt::DescendingOrder : Qt::AscendingOrder};
}

} // namespace karvo::forms
