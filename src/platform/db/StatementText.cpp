/*
 * Turns named parameters in SQL text into numbered placeholders in one pass from left to right.
 * Quoted text, comments and dollar-quoted bodies are copied untouched, so a colon inside them is
 * never taken for a parameter. Names are collected in order of first appearance, and a name's
 * position plus one is its placeholder number: "a = :x or b = :y or c = :X" becomes "a = $1 or b =
 * $2 or c = $1" with the names x and y.
 */
#include "platform/db/StatementText.h"

namespace karvo::db {

namespace {

// Also tells whether the character before a '$' or an E prefix belongs to a longer identifier.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}

// Index just past a dollar-quote opening tag at i ("$$" or "$tag$"), or -1.
qsizetype dollarTagEnd(const QString &s, qsizetype i)
{
    qsizetype j = i + 1;
    while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_')))
        ++j;
    if (j < s.size() && s[j] == QLatin1Char('$')) {
        // A tag may not start with a digit ($1 is a positional parameter).
        if (j > i + 1 && s[i + 1].isDigit())
            return -1;
        return j + 1;
    }
    return -1;
}

} // namespace

ParsedStatement parseStatement(const QString &sql)
{
    ParsedStatement out;
    out.text.reserve(sql.size() + 16);
    const qsizetype n = sql.size();
    qsizetype i = 0;

    // Copies and advances together, so no input is lost or repeated; end must lie past i or the
    // main loop would stall.
    auto copyUntil = [&](qsizetype end) {
        out.text += QStringView(sql).mid(i, end - i);
        i = end;
    };

    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            // String literal; '' is an escaped quote. E'...' strings also honour backslashes.
            const bool escapes = i > 0 && (sql[i - 1] == QLatin1Char('E') || sql[i - 1] == QLatin1Char('e')) &&
                                 (i < 2 || !isNameChar(sql[i - 2]));
            qsizetype j = i + 1;
            while (j < n) {
                if (escapes && sql[j] == QLatin1Char('\\')) {
                    j += 2;
                    continue;
                }
                if (sql[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && sql[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unclosed literal, or a backslash as the last character, leaves j at or past n,
            // hence the clamp.
            copyUntil(qMin(j + 1, n));
        } else if (c == QLatin1Char('"')) {
            qsizetype j = sql.indexOf(QLatin1Char('"'), i + 1);
            copyUntil(j < 0 ? n : j + 1);
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            copyUntil(j < 0 ? n : j);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            copyUntil(j < 0 ? n : j + 2);
        } else if (c == QLatin1Char('$') && (i == 0 || !isNameChar(sql[i - 1]))) {
            const qsizetype tagEnd = dollarTagEnd(sql, i);
            if (tagEnd < 0) {
                copyUntil(i + 1);
                continue;
            }
            const QString tag = sql.mid(i, tagEnd - i);
            // Only the identical tag closes the body, so $a$ may contain $$.
            const qsizetype close = sql.indexOf(tag, tagEnd);
            copyUntil(close < 0 ? n : close + tag.size());
        } else if (c == QLatin1Char(':')) {
            const QChar nextChar = i + 1 < n ? sql[i + 1] : QChar();
            const bool afterColon = i > 0 && sql[i - 1] == QLatin1Char(':');
            if (nextChar == QLatin1Char(':')) {
                // Both colons go at once, so the type name in x::int is not read as a parameter.
                copyUntil(i + 2); // a cast
                continue;
            }
            QString name;
            qsizetype end = i + 1;
            if (!afterColon && nextChar == QLatin1Char('"')) {
                const qsizetype close = sql.indexOf(QLatin1Char('"'), i + 2);
                // Rejects an unclosed quote and the empty :"" alike; name then stays empty and the
                // colon is copied as plain text.
                if (close > i + 2) {
                    name = sql.mid(i + 2, close - i - 2);
                    end = close + 1;
                }
            } else if (!afterColon && isNameChar(nextChar)) {
                while (end < n && isNameChar(sql[end]))
                    ++end;
                name = sql.mid(i + 1, end - i - 1);
            }
            // A colon without a name, as in ":=", is ordinary text.
            if (name.isEmpty()) {
                copyUntil(i + 1);
                continue;
            }
            qsizetype pos = -1;
            for (qsizetype k = 0; k < out.names.size(); ++k) {
                if (out.names[k].compare(name, Qt::CaseInsensitive) == 0) {
                    pos = k;
                    break;
                }
            }
            if (pos < 0) {
                out.names << name;
                pos = out.names.size() - 1;
            }
            out.text += QLatin1Char('$') + QString::number(pos + 1);
            i = end;
        } else {
            // Copy plain text up to the next interesting character in one go.
            qsizetype j = i + 1;
            // Starting past i guarantees progress when c is itself a stop character, such as the
            // minus in a - b.
            while (j < n) {
                const QChar d = sql[j];
                if (d == QLatin1Char('\'') || d == QLatin1Char('"') || d == QLatin1Char('-') || d == QLatin1Char('/') ||
                    d == QLatin1Char('$') || d == QLatin1Char(':'))
                    break;
                ++j;
            }
            copyUntil(j);
        }
    }
    return out;
}

} // namespace karvo::db
