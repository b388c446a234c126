/*
 * Works out a parameter's bind type from the QVariant it is given, so that callers who set values
 * generically need not name the type.
 */
#include "platform/db/Param.h"

namespace karvo::db {

DataType dataTypeOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return DataType::Float;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return DataType::Integer;
    case QMetaType::QString:
    case QMetaType::QChar:
        return DataType::String;
    case QMetaType::QDateTime:
        return DataType::DateTime;
    case QMetaType::QDate:
        return DataType::Date;
    case QMetaType::Bool:
        return DataType::Boolean;
    case QMetaType::QByteArray:
        return DataType::Bytes;
    default:
        return DataType::Unknown;
    }
}

// An invalid QVariant makes an untyped null, dropping any type the parameter had before; the
// server then infers the type from the statement.
void Param::setValue(const QVariant &v)
{
    m_type = dataTypeOf(v);
    m_value = v;
}

} // namespace karvo::db
