#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace karvo::db {

enum class DataType { Unknown, Float, Integer, String, DateTime, Date, Boolean, Bytes };

// A statement parameter bound by name. Its type decides how the server reads the value:
// Float binds as numeric, Integer as integer (bigint beyond its range), DateTime as timestamp, Date as date, String
// and Unknown leave the type to the server (so text compares with numbers as the column needs).
class Param
{
public:
    Param() = default;
    explicit Param(QString name) : m_name(std::move(name)) {}

    const QString &name() const { return m_name; }
    DataType type() const { return m_type; }
    const QVariant &value() const { return m_value; }
    bool isNull() const { return m_value.isNull(); }

    void setAsFloat(double v) { set(DataType::Float, v); }
    void setAsInteger(qint64 v) { set(DataType::Integer, v); }
    void setAsString(const QString &v) { set(DataType::String, v); }
    void setAsDateTime(const QDateTime &v) { set(DataType::DateTime, v); }
    void setAsDate(const QDate &v) { set(DataType::Date, v); }
    void setAsBoolean(bool v) { set(DataType::Boolean, v); }
    // Takes the type from the value (double, integer, text, date-time, date, bool, bytes).
    void setValue(const QVariant &v);
    // Null of the given type.
    void clear(DataType type = DataType::Unknown) { m_type = type; m_value = QVariant(); }

private:
    void set(DataType t, QVariant v) { m_type = t; m_value = std::move(v); }

    QString m_name;
    DataType m_type = DataType::Unknown;
    QVariant m_value;
};

DataType dataTypeOf(const QVariant &v);

} // namespace karvo::db
