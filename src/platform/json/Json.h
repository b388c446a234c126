#pragma once

// The JSON text the outside services receive. Objects keep their members in the order they
// were first added (adding a member again keeps its place and takes the new value); text is
// written without blanks or line breaks, strings with the escaping rules below, and decimal
// numbers as quoted strings with exactly two decimals. Reading of service answers uses
// QJsonDocument; parse() here exists to re-embed JSON text we wrote earlier without losing
// member order.

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace karvo::json {

class Object;
class Value;
using Array = std::vector<Value>;

// A decimal written as a quoted string with two decimals ("287.50").
struct Decimal
{
    double value = 0;
};

// A number kept as the literal text it was read from (parse() of a fraction or exponent).
struct RawNumber
{
    QString text;
};

class Value
{
public:
    enum class Kind { Null, Boolean, Integer, TwoDecimals, NumberText, String, ObjectValue, ArrayValue };

    Value() = default; // null
    Value(std::nullptr_t) {}
    Value(bool b) : m_kind(Kind::Boolean), m_int(b ? 1 : 0) {}
    Value(int i) : m_kind(Kind::Integer), m_int(i) {}
    Value(qint64 i) : m_kind(Kind::Integer), m_int(i) {}
    Value(Decimal d) : m_kind(Kind::TwoDecimals), m_decimal(d.value) {}
    Value(RawNumber n) : m_kind(Kind::NumberText), m_text(std::move(n.text)) {}
    Value(const QString &s) : m_kind(Kind::String), m_text(s) {}
    Value(const char *) = delete; // say QStringLiteral or QString::fromUtf8
    Value(Object o);
    Value(Array a);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isObject() const { return m_kind == Kind::ObjectValue; }
    bool isArray() const { return m_kind == Kind::ArrayValue; }
    bool isString() const { return m_kind == Kind::String; }
    const Object *object() const { return m_object.get(); }
    const Array *array() const { return m_array.get(); }
    // The value's text without quotes: a string as it stands, numbers and literals as written.
    QString text() const;

    friend void writeTo(QString &out, const Value &v);

private:
    Kind m_kind = Kind::Null;
    qint64 m_int = 0;
    double m_decimal = 0;
    QString m_text;
    std::shared_ptr<const Object> m_object;
    std::shared_ptr<const Array> m_array;
};

class Object
{
public:
    // Adds name, or replaces the value of an existing member in place.
    void set(const QString &name, Value value);
    const Value *find(const QString &name) const;
    const std::vector<std::pair<QString, Value>> &members() const { return m_members; }
    bool isEmpty() const { return m_members.empty(); }

private:
    std::vector<std::pair<QString, Value>> m_members;
};

void writeTo(QString &out, const Value &v);
// The whole value as text.
QString write(const Value &v);
// A string literal with its quotes, escaped by our rules.
QString quote(const QString &s);
// The text of a decimal as written inside its quotes: "1234.50", "-1.00".
QString decimalText(double v);

// Parses standard JSON text keeping member order; nullopt and a message on failure.
std::optional<Value> parse(const QString &text, QString *error = nullptr);

} // namespace karvo::json
