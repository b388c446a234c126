/*
 * Builds the search dialogs' SQL as text, in PostgreSQL's dialect. A statement travels as a list
 * of lines: consultaEnvolvida puts the two markers at its end, and comCondicao later swaps
 * whatever lies between them, so repeated searches replace one another. montaComparacao supplies
 * the line for that gap together with the value to bind, choosing the form of the comparison by
 * operator and column type. ordenacaoAlternada works differently, cutting the joined text at its
 * where and order by.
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

// The operator is spliced into the SQL as it stands, so only these six spellings pass; any other
// text that is not a LIKE word makes montaComparacao throw.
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

QString valorComCaixa(OpcaoCaixa caixa, const QString &valor)
{
    switch (caixa) {
    case OpcaoCaixa::Maiusculas:
        return valor.toUpper();
    case OpcaoCaixa::Minusculas:
        return valor.toLower();
    case OpcaoCaixa::Identico:
        break;
    }
    return valor;
}

// The column as the grid shows it, for LIKE matches.
QString comoTexto(const QString &coluna, DataType tipo)
{
    switch (tipo) {
    case DataType::String:
        return coluna;
    case DataType::Float:
    case DataType::Integer:
        // trim_scale drops trailing zeros, so 12.50 is matched as 12.5 and 3.00 as 3; it takes
        // numeric only, hence the inner cast.
        return QStringLiteral("CAST(trim_scale(CAST(%1 AS numeric)) AS text)").arg(coluna);
    case DataType::Date:
        return QStringLiteral("to_char(%1, 'DD/MM/YYYY')").arg(coluna);
    case DataType::DateTime:
        return QStringLiteral("to_char(%1, 'DD/MM/YYYY HH24:MI:SS')").arg(coluna);
    default:
        return QStringLiteral("CAST(%1 AS text)").arg(coluna);
    }
}

[[noreturn]] void valorInvalido(const QString &valor, const QString &coluna)
{
    throw std::runtime_error(
        QStringLiteral("Valor \"%1\" inválido para pesquisar na coluna %2.").arg(valor, coluna).toStdString());
}

// A number as typed (decimal comma or point) in the server's notation.
QString numeroDigitado(const QString &valor, const QString &coluna)
{
    // One separator at most: 12,5 becomes 12.5, while 1.234,56 is rejected and 1.234 is read as a
    // fraction, not as thousands. An empty text fails too, so montaComparacao handles it first.
    static const QRegularExpression numero(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    if (!numero.match(valor).hasMatch())
        valorInvalido(valor, coluna);
    QString texto = valor;
    texto.replace(QLatin1Char(','), QLatin1Char('.'));
    return texto;
}

QDate dataDigitada(const QString &valor)
{
    // The day comes before the month, so 5/3/2024 is 5 March. A day that does not exist, such as
    // 31/02/2024, fails every format and gives an invalid date.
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

// Quoting makes PostgreSQL take the name letter by letter, so it must be passed in the exact case
// of the result column. A name a"b comes out as "a""b".
QString identificadorSql(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QStringList consultaEnvolvida(const QString &cabecalho, const QString &sql, const QString &fecho)
{
    QString corpo = sql.trimmed();
    // A semicolon inside the parentheses would be a syntax error. The loop also takes several with
    // blanks between: SELECT 1 ; ; ends as SELECT 1.
    while (corpo.endsWith(QLatin1Char(';')))
        corpo = corpo.chopped(1).trimmed();
    return {cabecalho, corpo, fecho, kMarcadorWhere, kMarcadorOrderBy};
}

int ultimaLinhaCom(const QStringList &lines, const QString &text)
{
    // Searching from the end passes over marker text that the caller's own statement may hold,
    // since the wrapper's markers come last.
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
    // The WHERE marker goes out with the old condition and is put back; the ORDER BY marker stays.
    // With lines S, W, old, O, sort, onde is 1 and ordem 3: the erase leaves S, O, sort and the
    // inserts give S, W, new, O, sort. In the fallback both are equal, so nothing is erased.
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
        // Backslash is PostgreSQL's default LIKE escape, so 50%_a becomes 50\%\_a.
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
    Comparacao c{QString(), karvo::db::Param(kParametroPesquisa)};
    const QString marcador = QLatin1Char(':') + kParametroPesquisa;

    if (operadorLike(operador)) {
        const QString literal = textoLiteralLike(valorComCaixa(caixa, valor));
        // For a typed ana in upper case, Contendo binds %ANA%, Iniciado ANA% and Finalizado %ANA.
        // An empty text leaves only wildcards, which match every non-null value.
        const QString antes = operador == QLatin1String("Iniciado") ? QString() : QStringLiteral("%");
        const QString depois = operador == QLatin1String("Finalizado") ? QString() : QStringLiteral("%");
        c.valor.setAsString(antes + literal + depois);
        c.expressao = comCaixa(caixa, comoTexto(nome, tipo)) + QStringLiteral(" LIKE ") + marcador;
        return c;
    }
    if (!operadorComparacao(operador))
        throw std::runtime_error(QStringLiteral("Operador de pesquisa desconhecido: %1").arg(operador).toStdString());

    const QString comparacao = QLatin1Char(' ') + operador + QLatin1Char(' ');
    switch (tipo) {
    case DataType::Float:
    case DataType::Integer:
        // The number is bound as text and cast by the server, so 0,1 arrives as exactly 0.1
        // without passing through a double. An empty text binds null, and a comparison with null
        // is true for no row.
        if (valor.isEmpty())
            c.valor.clear(DataType::String);
        else
            c.valor.setAsString(numeroDigitado(valor, coluna));
        c.expressao = nome + comparacao + QStringLiteral("CAST(%1 AS numeric)").arg(marcador);
        return c;
    case DataType::Date:
        if (valor.isEmpty()) {
            c.valor.clear(DataType::Date);
        } else {
            const QDate d = dataDigitada(valor);
            if (!d.isValid())
                valorInvalido(valor, coluna);
            c.valor.setAsDate(d);
        }
        c.expressao = nome + comparacao + marcador;
        return c;
    case DataType::DateTime:
        if (valor.isEmpty()) {
            c.valor.clear(DataType::DateTime);
            c.expressao = nome + comparacao + marcador;
        } else if (const QDateTime dt = dataHoraDigitada(valor); dt.isValid()) {
            c.valor.setAsDateTime(dt);
            c.expressao = nome + comparacao + marcador;
        } else if (const QDate d = dataDigitada(valor); d.isValid()) {
            // A day typed against a time stamp compares the time stamp's day.
            c.valor.setAsDate(d);
            // With = and 05/03/2024 this finds the whole day, where a time stamp at midnight would
            // find only that instant.
            c.expressao = QStringLiteral("CAST(%1 AS date)").arg(nome) + comparacao + marcador;
        } else {
            valorInvalido(valor, coluna);
        }
        return c;
    default:
        // Types without a case of their own land here too: a Boolean is cast to text, so under
        // Maiusculas a typed true becomes TRUE and meets the column's TRUE.
        if (valor.isEmpty())
            c.valor.clear(DataType::String);
        else
            c.valor.setAsString(valorComCaixa(caixa, valor));
        c.expressao = comCaixa(caixa, comoTexto(nome, tipo)) + comparacao + marcador;
        return c;
    }
}

// The text starts with AND, so it must follow an existing condition. A null flag satisfies neither
// form, so such rows appear with neither value of ativos.
QString condicaoAtivo(const QString &coluna, DataType tipo, bool ativos)
{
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
        // The 6 skips where and the character after it, as the 9 below skips order by and its
        // separator. In "t where a=1 order by", w is 2, inicio 8 and o 12, which leaves a=1 and a
        // blank to trim.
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
    // Only the exact ASC text written below is recognised. Feeding each result back in therefore
    // turns ASC into DESC, and DESC into ASC again.
    const bool descendente = s.contains(QStringLiteral(" order by ") + campo + QStringLiteral(" ASC /* ORDER ASC */"));
    if (ordemAntiga != campo)
        novo += QStringLiteral(" order by ") + campo
              + (descendente ? QStringLiteral(" DESC /* ORDER DESC */") : QStringLiteral(" ASC /* ORDER ASC */"));
    return novo;
}

} // namespace karvo::forms
