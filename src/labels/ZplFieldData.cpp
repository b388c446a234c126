/*
 * Places a value by scanning the template from its start to the insertion point, which gives the
 * prefixes in force, the last command and the field's hex indicator. That state decides whether
 * the value goes in unchanged, is escaped or is refused. Both refusals come before the text is
 * first modified, so a caller that catches the exception still has it intact.
 */
#include "labels/ZplFieldData.h"

#include <algorithm>

namespace {

// What the template says at a position: the prefixes in force, the last command before it
// and the hex indicator of the field it belongs to.
struct TemplateState
{
    QChar caret = QLatin1Char('^');
    QChar tilde = QLatin1Char('~');
    qsizetype command = -1; // position of the last command's prefix
    QString code;           // its two letters, upper-cased
    QChar hexIndicator;     // ^FH of the current field; null when it has none

    bool isPrefix(QChar c) const { return c == caret || c == tilde; }
};

bool usableIndicator(QChar c, const TemplateState &s)
{
    // Printable ASCII without the space, so an accepted character is one UTF-8 byte and needs one
    // hex escape.
    return c.unicode() > 0x20 && c.unicode() < 0x7f && !s.isPrefix(c);
}

TemplateState stateAt(const QString &text, qsizetype pos)
{
    TemplateState s;
    qsizetype i = 0;
    while (i < pos) {
        if (!s.isPrefix(text.at(i))) {
            ++i;
            continue;
        }
        const QString code = text.mid(i + 1, 2).toUpper();
        s.command = i;
        s.code = code;
        // At the end of the text code may be shorter than two characters; adding its real size
        // keeps next within the text.
        qsizetype next = i + 1 + code.size();
        const QChar parameter = next < text.size() ? text.at(next) : QChar();
        if (code == QLatin1String("FS") || code == QLatin1String("XA") || code == QLatin1String("XZ")) {
            s.hexIndicator = QChar();
        } else if (code == QLatin1String("FH")) {
            // In ^FH^FD the parameter is itself a prefix, so the indicator becomes the underscore
            // and the scan reads ^FD next.
            s.hexIndicator = usableIndicator(parameter, s) ? parameter : QLatin1Char('_');
        } else if ((code == QLatin1String("CC") || code == QLatin1String("CT")) &&
                   usableIndicator(parameter, s) && next < pos) {
            (code == QLatin1String("CC") ? s.caret : s.tilde) = parameter;
            // Steps past the new prefix, which would otherwise be read as the start of a command.
            ++next;
        }
        i = next;
    }
    return s;
}

QString hexEscape(QChar c, QChar indicator)
{
    QString out;
    for (const char byte : QString(c).toUtf8())
        out += indicator + QStringLiteral("%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper();
    return out;
}

} // namespace

qsizetype PlaceZplValue(QString &text, qsizetype pos, qsizetype length, const QString &value)
{
    const TemplateState s = stateAt(text, pos);
    const bool inData =
        (s.code == QLatin1String("FD") || s.code == QLatin1String("FV")) && pos >= s.command + 3;
    QChar indicator = inData ? s.hexIndicator : QChar();
    // The indicator is special too, or a literal _5E in a value would print as a caret. Capture by
    // reference makes this test follow an indicator chosen further down.
    const auto special = [&](QChar c) { return s.isPrefix(c) || (!indicator.isNull() && c == indicator); };
    if (std::none_of(value.begin(), value.end(), special)) {
        text.replace(pos, length, value);
        return pos + value.size();
    }
    if (!inData)
        throw ZplCommandInValue();

    qsizetype at = pos;
    if (indicator.isNull()) {
        // The field's data, the value's place left out: the indicator must mean nothing in it.
        const qsizetype dataStart = s.command + 3;
        qsizetype dataEnd = pos + length;
        while (dataEnd < text.size() && !s.isPrefix(text.at(dataEnd)))
            ++dataEnd;
        const QString data =
            text.mid(dataStart, pos - dataStart) + text.mid(pos + length, dataEnd - pos - length);
        for (const QChar candidate : QStringLiteral("_\\|#@!$%&*+=`")) {
            if (!s.isPrefix(candidate) && !data.contains(candidate)) {
                indicator = candidate;
                break;
            }
        }
        if (indicator.isNull())
            throw ZplCommandInValue();
        const QString fieldHex = s.caret + QStringLiteral("FH") + indicator;
        text.insert(s.command, fieldHex);
        // For ^FDAB^FS with pos 3, length 2 and value x^y, inserting ^FH_ moves the place to 7;
        // the text becomes ^FH_^FDx_5Ey^FS and 12 is returned.
        at += fieldHex.size();
    }
    QString escaped;
    for (const QChar c : value)
        escaped += special(c) ? hexEscape(c, indicator) : QString(c);
    text.replace(at, length, escaped);
    return at + escaped.size();
}
