#pragma once

// Internal: running one statement on a connection and converting the server's text values.

#include "platform/db/Param.h"
#include "platform/db/Request.h"

#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>
#include <QVariantMap>

#include <charconv>
#include <cstdint>
#include <vector>

namespace karvo::db {

class Database;
class LocalDateTimes;

// Parameter values in the server's form (text; bytes in binary) with the types they bind as.
class BoundParams
{
public:
    explicit BoundParams(const std::vector<const Param *> &values);
    BoundValues values() const;

private:
    // A statement's few parameters without an allocation of their own.
    static constexpr qsizetype kInline = 8;
    QVarLengthArray<QByteArray, kInline> m_storage;
    QVarLengthArray<const char *, kInline> m_pointers;
    QVarLengthArray<Oid, kInline> m_types;
    QVarLengthArray<int, kInline> m_lengths;
    QVarLengthArray<int, kInline> m_formats;
};

// The statement's parameters in order, each with the value params gives its name (in any case).
std::vector<Param> paramsByName(const QStringList &names, const QVariantMap &params);
std::vector<const Param *> pointersTo(const std::vector<Param> &params);

// Runs text ($n markers) with the values in order, as a statement the connection keeps prepared
// when it is one worth preparing and preparing is on; throws DatabaseError on failure.
ResultPtr runStatement(Database &db, const QByteArray &sql, const std::vector<const Param *> &values);
inline ResultPtr runStatement(Database &db, const QString &text, const std::vector<const Param *> &values)
{
    return runStatement(db, text.toUtf8(), values);
}

// Raises the error of a failed result or connection.
[[noreturn]] void throwError(PGconn *conn, const PGresult *res);

DataType dataTypeOfOid(Oid oid);
bool isZonedOid(Oid oid);
// The server's text of a value in the type it reads as; local date-times through localTimes
// when given (the same values, fewer time-zone look-ups).
QVariant convertValue(const char *text, int length, DataType type, bool zoned, LocalDateTimes *localTimes = nullptr);
inline qint64 parseInteger(const char *text, int length)
{
    qint64 v = 0;
    std::from_chars(text, text + length, v);
    return v;
}
// A plain decimal ("-123.250") of at most 19 digits, at most 22 of them after the point, whose
// digits make an integer of at most 2^53: both that integer and the power of ten are exact
// doubles, so their quotient is the decimal's nearest double, as from_chars gives it. False for
// any other text (exponents, NaN, long values), which from_chars reads.
inline bool parseShortDecimal(const char *text, int length, double &out)
{
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char *p = text;
    const char *const end = text + length;
    const bool negative = p != end && *p == '-';
    p += negative;
    std::uint64_t digits = 0;
    int count = 0;
    int afterPoint = 0;
    const char *const start = p;
    for (; p != end && unsigned(*p - '0') < 10; ++p) {
        if (++count > 19)
            return false;
        digits = digits * 10 + unsigned(*p - '0');
    }
    if (p == start)
        return false;
    if (p != end) {
        if (*p != '.')
            return false;
        const char *const fraction = ++p;
        for (; p != end && unsigned(*p - '0') < 10; ++p) {
            if (++count > 19)
                return false;
            digits = digits * 10 + unsigned(*p - '0');
        }
        afterPoint = int(p - fraction);
        if (afterPoint == 0 || p != end)
            return false;
    }
    if (digits > (std::uint64_t(1) << 53) || afterPoint > 22)
        return false;
    const double v = double(digits) / kPowersOfTen[afterPoint];
    out = negative ? -v : v;
    return true;
}
// NaN and the infinities as the server writes them, and values beyond a double's range.
double parseSpecialFloat(const char *text);
inline double parseFloat(const char *text, int length)
{
    double v = 0;
    if (parseShortDecimal(text, length, v))
        return v;
    if (std::from_chars(text, text + length, v).ec != std::errc())
        v = parseSpecialFloat(text);
    return v;
}
// ISO date-time as the server writes it; a zoned one in local time.
QDateTime parseTimestamp(const char *text, int length, bool zoned, LocalDateTimes *localTimes = nullptr);

} // namespace karvo::db
