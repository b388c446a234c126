/*
 * Builds, writes and reads JSON values. Writing walks a value recursively and appends to one
 * string. Reading runs a recursive-descent parser with a single cursor over the text; its first
 * error stops the parse and is reported with an offset. The parser fills objects through
 * Object::set(), so member order survives a read and a write, and a name given twice keeps its
 * first place with its last value.
 */
#include "platform/json/Json.h"

#include <cmath>

namespace karvo::json {

// Objects and arrays sit behind shared pointers to const, so copying a Value shares the tree
// instead of duplicating it. To change a nested object, build a new one and set it again in its
// parent.
Value::Value(Object o) : m_kind(Kind::ObjectValue), m_object(std::make_shared<const Object>(std::move(o))) {}
Value::Value(Array a) : m_kind(Kind::ArrayValue), m_array(std::make_shared<const Array>(std::move(a))) {}

QString Value::text() const
{
    // TwoDecimals is handled apart because write() would put quotes around it. The kinds under
    // default have no outer quotes, so their written form is already the answer.
    switch (m_kind) {
    case Kind::Null: return {};
    case Kind::String: return m_text;
    case Kind::TwoDecimals: return decimalText(m_decimal);
    default: return write(*this);
    }
}

void Object::set(const QString &name, Value value)
{
    // A linear search that compares names with their letter case. A vector keeps the order of
    // insertion, at the price of a scan for each member added, which suits small objects.
    for (auto &member : m_members) {
        if (member.first == name) {
            member.second = std::move(value);
            return;
        }
    }
    m_members.emplace_back(name, std::move(value));
}

// The pointer aims into the member vector, so do not keep it across a set(), which may move the
// members. nullptr means the name is absent; a member holding JSON null gives a valid pointer.
const Value *Object::find(const QString &name) const
{
    for (const auto &member : m_members) {
        if (member.first == name)
            return &member.second;
    }
    return nullptr;
}

namespace {

bool isPlain(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
        return true;
    switch (c) {
    case u'!': case u'$': case u'\'': case u'(': case u')': case u'*': case u'-': case u'.':
    case u'_': case u'@':
        return true;
    default:
        return false;
    }
}

void quoteTo(QString &out, const QString &s)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    out += QLatin1Char('"');
    char16_t previous = 0;
    for (const QChar qc : s) {
        const char16_t c = qc.unicode();
        switch (c) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'/':
            out += previous == u'<' ? QLatin1String("\\/") : QLatin1String("/");
            break;
        default:
            if (isPlain(c)) {
                out += QChar(c);
            } else {
                // One escape per UTF-16 unit: characters beyond the basic plane become a pair.
                out += QLatin1String("\\u");
                out += QChar(hex[(c >> 12) & 0xF]);
                out += QChar(hex[(c >> 8) & 0xF]);
                out += QChar(hex[(c >> 4) & 0xF]);
                out += QChar(hex[c & 0xF]);
            }
        }
        previous = c;
    }
    out += QLatin1Char('"');
}

} // namespace

QString quote(const QString &s)
{
    QString out;
    quoteTo(out, s);
    return out;
}

QString decimalText(double v)
{
    // Infinity and NaN have no JSON form; both come out as 0.00.
    if (!std::isfinite(v))
        v = 0;
    QString t = QString::number(v, 'f', 2);
    // A tiny negative such as -0.001 rounds to "-0.00"; the sign is dropped so that it reads as
    // zero.
    if (t == QLatin1String("-0.00"))
        t = QStringLiteral("0.00");
    return t;
}

// Appends to out instead of returning text, so a nested tree builds one string without copying its
// parts. Recursion goes as deep as the value does; parsed values are bounded by the parser's depth
// limit, values built in code are not.
void writeTo(QString &out, const Value &v)
{
    switch (v.m_kind) {
    case Value::Kind::Null: out += QLatin1String("null"); break;
    case Value::Kind::Boolean: out += v.m_int ? QLatin1String("true") : QLatin1String("false"); break;
    case Value::Kind::Integer: out += QString::number(v.m_int); break;
    case Value::Kind::TwoDecimals:
        out += QLatin1Char('"');
        out += decimalText(v.m_decimal);
        out += QLatin1Char('"');
        break;
    // Goes out unquoted and unchecked, so whoever makes a RawNumber must give it valid JSON number
    // text, as the parser does.
    case Value::Kind::NumberText: out += v.m_text; break;
    case Value::Kind::String: quoteTo(out, v.m_text); break;
    case Value::Kind::ObjectValue: {
        out += QLatin1Char('{');
        bool first = true;
        for (const auto &[name, value] : v.m_object->members()) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            quoteTo(out, name);
            out += QLatin1Char(':');
            writeTo(out, value);
        }
        out += QLatin1Char('}');
        break;
    }
    case Value::Kind::ArrayValue: {
        out += QLatin1Char('[');
        bool first = true;
        for (const auto &value : *v.m_array) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            writeTo(out, value);
        }
        out += QLatin1Char(']');
        break;
    }
    }
}

QString write(const Value &v)
{
    QString out;
    writeTo(out, v);
    return out;
}

// A small recursive-descent reader of RFC 8259 text.
namespace {

// Each value reader starts with m_pos on the first character of its piece and, on success, leaves
// it just past the last one. An empty result means that error is already set, so callers only pass
// it up. The parser refers to the caller's text without copying it, so the text must outlive it,
// and one parser reads one document.
class Parser
{
public:
    explicit Parser(const QString &text) : m_s(text) {}

    std::optional<Value> document()
    {
        skipBlanks();
        auto v = value(0);
        if (!v)
            return std::nullopt;
        skipBlanks();
        // Only blanks may follow the value: "1 2" reads the 1, skips to offset 2 and fails there.
        if (m_pos != m_s.size())
            return fail(QStringLiteral("unexpected text after the value"));
        return v;
    }

    QString error;

private:
    // Returning nullopt_t lets a reader fail in one statement. Only the first message is kept. The
    // offset is where reading stopped, not where the value began: the bad escape in "\x" is
    // reported at offset 3, just past the x.
    std::nullopt_t fail(const QString &msg)
    {
        if (error.isEmpty())
            error = QStringLiteral("%1 at offset %2").arg(msg).arg(m_pos);
        return std::nullopt;
    }

    void skipBlanks()
    {
        while (m_pos < m_s.size()) {
            const char16_t c = m_s[m_pos].unicode();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                break;
            ++m_pos;
        }
    }

    // Matches a prefix and does not look at what follows. "nullx" is first taken as null, and the
    // x is then refused by whichever reader comes next.
    bool consume(QLatin1String word)
    {
        if (QStringView(m_s).mid(m_pos).startsWith(word)) {
            m_pos += word.size();
            return true;
        }
        return false;
    }

    std::optional<Value> value(int depth)
    {
        // Each array or object adds a round of recursion, so the limit turns excessive nesting
        // into an error before the stack runs out. The outermost value has depth 0: 257 nested
        // arrays pass if the innermost is empty, 258 fail.
        if (depth > 256)
            return fail(QStringLiteral("nesting too deep"));
        if (m_pos >= m_s.size())
            return fail(QStringLiteral("unexpected end of text"));
        const char16_t c = m_s[m_pos].unicode();
        if (c == u'{')
            return object(depth);
        if (c == u'[')
            return array(depth);
        if (c == u'"') {
            auto s = string();
            if (!s)
                return std::nullopt;
            return Value(*s);
        }
        if (consume(QLatin1String("true")))
            return Value(true);
        if (consume(QLatin1String("false")))
            return Value(false);
        if (consume(QLatin1String("null")))
            return Value();
        if (c == u'-' || (c >= u'0' && c <= u'9'))
            return number();
        return fail(QStringLiteral("unexpected character"));
    }

    std::optional<Value> number()
    {
        const qsizetype start = m_pos;
        // Takes a run of digits and tells whether there was at least one, which is what refuses
        // "-", "1." and "1e+".
        auto digits = [this] {
            const qsizetype from = m_pos;
            while (m_pos < m_s.size() && m_s[m_pos] >= QLatin1Char('0') && m_s[m_pos] <= QLatin1Char('9'))
                ++m_pos;
            return m_pos > from;
        };
        if (m_s[m_pos] == QLatin1Char('-'))
            ++m_pos;
        if (!digits())
            return fail(QStringLiteral("malformed number"));
        bool integral = true;
        if (m_pos < m_s.size() && m_s[m_pos] == QLatin1Char('.')) {
            ++m_pos;
            integral = false;
            if (!digits())
                return fail(QStringLiteral("malformed number"));
        }
        if (m_pos < m_s.size() && (m_s[m_pos] == QLatin1Char('e') || m_s[m_pos] == QLatin1Char('E'))) {
            ++m_pos;
            integral = false;
            if (m_pos < m_s.size() && (m_s[m_pos] == QLatin1Char('+') || m_s[m_pos] == QLatin1Char('-')))
                ++m_pos;
            if (!digits())
                return fail(QStringLiteral("malformed number"));
        }
        const QString text = m_s.mid(start, m_pos - start);
        // Only a plain integer that fits in 64 bits becomes an Integer. 12 does; 1.50, 1e3 and
        // 9223372036854775808 (one above the maximum) stay as RawNumber and are written back with
        // the same spelling.
        if (integral) {
            bool ok = false;
            const qint64 i = text.toLongLong(&ok);
            if (ok)
                return Value(i);
        }
        return Value(RawNumber{text});
    }

    std::optional<QString> string()
    {
        ++m_pos; // opening quote
        QString out;
        while (m_pos < m_s.size()) {
            const QChar c = m_s[m_pos++];
            if (c == QLatin1Char('"'))
                return out;
            // A raw tab or line break inside a string is refused; it is accepted only as an escape
            // such as \n.
            if (c.unicode() < 0x20) {
                fail(QStringLiteral("control character in string"));
                return std::nullopt;
            }
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            // A text that ends in a backslash leaves the loop and is reported as an unterminated
            // string.
            if (m_pos >= m_s.size())
                break;
            const char16_t e = m_s[m_pos++].unicode();
            switch (e) {
            case u'"': out += QLatin1Char('"'); break;
            case u'\\': out += QLatin1Char('\\'); break;
            case u'/': out += QLatin1Char('/'); break;
            case u'b': out += QLatin1Char('\b'); break;
            case u'f': out += QLatin1Char('\f'); break;
            case u'n': out += QLatin1Char('\n'); break;
            case u'r': out += QLatin1Char('\r'); break;
            case u't': out += QLatin1Char('\t'); break;
            case u'u': {
                // ok is first the length test, then the result of the conversion, so too few
                // characters and non-hexadecimal ones end in the same error.
                bool ok = m_pos + 4 <= m_s.size();
                const uint code = ok ? m_s.mid(m_pos, 4).toUInt(&ok, 16) : 0;
                if (!ok) {
                    fail(QStringLiteral("malformed \\u escape"));
                    return std::nullopt;
                }
                m_pos += 4;
                out += QChar(char16_t(code));
                break;
            }
            default:
                fail(QStringLiteral("unknown escape"));
                return std::nullopt;
            }
        }
        fail(QStringLiteral("unterminated string"));
        return std::nullopt;
    }

    std::optional<Value> object(int depth)
    {
        ++m_pos;
        Object o;
        skipBlanks();
        if (m_pos < m_s.size() && m_s[m_pos] == QLatin1Char('}')) {
            ++m_pos;
            return Value(std::move(o));
        }
        for (;;) {
            skipBlanks();
            // A comma leads back here, so a name must follow it: {"a":1,} fails with "member name
            // expected".
            if (m_pos >= m_s.size() || m_s[m_pos] != QLatin1Char('"'))
                return fail(QStringLiteral("member name expected"));
            auto name = string();
            if (!name)
                return std::nullopt;
            skipBlanks();
            if (m_pos >= m_s.size() || m_s[m_pos] != QLatin1Char(':'))
                return fail(QStringLiteral("':' expected"));
            ++m_pos;
            skipBlanks();
            auto v = value(depth + 1);
            if (!v)
                return std::nullopt;
            o.set(*name, std::move(*v));
            skipBlanks();
            if (m_pos < m_s.size() && m_s[m_pos] == QLatin1Char(',')) {
                ++m_pos;
                continue;
            }
            if (m_pos < m_s.size() && m_s[m_pos] == QLatin1Char('}')) {
                ++m_pos;
                return Value(std::move(o));
            }
            return fail(QStringLiteral("',' or '}' expected"));
        }
    }

    std::optional<Value> array(int depth)
    {
        ++m_pos;
        Array a;
        skipBlanks();
        if (m_pos < m_s.size() && m_s[m_pos] == QLatin1Char(']')) {
            ++m_pos;
            return Value(std::move(a));
        }
        for (;;) {
            skipBlanks();
            // A trailing comma brings value() to the closing bracket: [1,] fails as an unexpected
            // character at offset 3.
            auto v = value(depth + 1);
            if (!v)
                return std::nullopt;
            a.push_back(std::move(*v));
            skipBlanks();
            if (m_pos < m_s.size() && m_s[m_pos] == QLatin1Char(',')) {
                ++m_pos;
                continue;
            }
            if (m_pos < m_s.size() && m_s[m_pos] == QLatin1Char(']')) {
                ++m_pos;
                return Value(std::move(a));
            }
            return fail(QStringLiteral("',' or ']' expected"));
        }
    }

    const QString &m_s;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<Value> parse(const QString &text, QString *error)
{
    Parser p(text);
    auto v = p.document();
    // On success *error is left untouched, so test the returned optional and not the message.
    if (!v && error)
        *error = p.error;
    return v;
}

} // namespace karvo::json
