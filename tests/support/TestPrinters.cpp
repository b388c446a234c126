/*
 * Writes Qt values as readable text, so that a failed GoogleTest comparison shows contents instead
 * of raw object bytes.
 */
#include "support/TestPrinters.h"

#include <QDebug>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must sit in the
// namespace of the Qt types.
QT_BEGIN_NAMESPACE
void PrintTo(const QString &value, std::ostream *os)
{
    *os << '"' << value.toStdString() << '"';
}

void PrintTo(const QStringList &value, std::ostream *os)
{
    *os << '[';
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (i)
            *os << ", ";
        PrintTo(value[i], os);
    }
    *os << ']';
}

// Bytes outside the listed characters, letters and digits appear percent-encoded: a zero byte
// prints as %00.
void PrintTo(const QByteArray &value, std::ostream *os)
{
    *os << "bytes \"" << value.toPercentEncoding(" :,;=/[]{}()<>'\"*+-_.^~!@#$&|?").toStdString() << '"';
}

void PrintTo(const QVariant &value, std::ostream *os)
{
    QString text;
    QDebug(&text).nospace() << value;
    *os << text.toStdString();
}

void PrintTo(const QDateTime &value, std::ostream *os)
{
    *os << (value.isValid() ? value.toString(Qt::ISODateWithMs).toStdString() : std::string("<invalid datetime>"));
}

void PrintTo(const QDate &value, std::ostream *os)
{
    *os << (value.isValid() ? value.toString(Qt::ISODate).toStdString() : std::string("<invalid date>"));
}
QT_END_NAMESPACE
