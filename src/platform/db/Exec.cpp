/*
 * Runs one statement on a connection and carries values between Qt types and the server's text.
 * Going out, runStatement() has BoundParams lay the parameters out as parallel arrays, chooses
 * between a savepoint, a prepared and a plain run, and returns the result or raises its error
 * through throwError(). Coming back, dataTypeOfOid() and isZonedOid() classify a type OID, which
 * gives convertValue() the type and zone flag it needs to read a value.
 */
#include "platform/db/Exec.h"

#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/LocalDateTimes.h"
#include "platform/db/PreparedRun.h"
#include "platform/db/StatementCache.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace karvo::db {

namespace {

// Type OIDs of the server's built-in types.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700;

Oid oidOf(DataType t)
{
    switch (t) {
    case DataType::Float: return kNumeric;
    case DataType::Integer: return kInt8;
    case DataType::DateTime: return kTimestamp;
    case DataType::Date: return kDate;
    case DataType::Boolean: return kBool;
    case DataType::Bytes: return kBytea;
    case DataType::String:
    case DataType::Unknown: break;
    }
    return 0; // the server infers the type from the statement
}

// The declared type decides the form; String and Unknown leave the switch and go by what the
// variant holds. Bytes are returned raw, which works only because BoundParams marks them as
// binary.
QByteArray textOf(const Param &p)
{
    const QVariant &v = p.value();
    switch (p.type()) {
    case DataType::Float:
        // The fewest digits that read back as the same double: 0.1 goes out as 0.1, not as
        // 0.10000000000000001.
        return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case DataType::Integer:
        return QByteArray::number(v.toLongLong());
    case DataType::DateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    case DataType::Date:
        return v.toDate().toString(Qt::ISODate).toLatin1();
    case DataType::Boolean:
        return v.toBool() ? QByteArrayLiteral("t") : QByteArrayLiteral("f");
    case DataType::Bytes:
        return v.toByteArray();
    case DataType::String:
    case DataType::Unknown:
        break;
    }
    if (v.typeId() == QMetaType::Double)
        return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    // QVariant's own text for a date-time has a T between date and time; this keeps the form used
    // for a declared DateTime.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    return v.toString().toUtf8();
}

} // namespace

// The server's message fields come first, since they carry the SQL state and detail. Without a
// result, or with one that has no primary message, the connection's own error text is used.
void throwError(PGconn *conn, const PGresult *res)
{
    if (res) {
        const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        const char *detail = PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL);
        if (primary)
            throw DatabaseError(QString::fromUtf8(primary), QString::fromLatin1(state ? state : ""),
                                QString::fromUtf8(detail ? detail : ""));
    }
    const QString text = QString::fromUtf8(conn ? PQerrorMessage(conn) : "no connection").trimmed();
    // 08006 is the standard state for a connection failure. Other failures that reach this point
    // get an empty state, so callers can tell the two apart.
    const bool lost = !conn || PQstatus(conn) == CONNECTION_BAD;
    throw DatabaseError(text.isEmpty() ? QStringLiteral("database request failed") : text,
                        lost ? QStringLiteral("08006") : QString());
}

// Each pointer refers to the bytes of the m_storage element with the same index, so m_storage is
// sized once up front and an element must not change after its pointer is taken.
BoundParams::BoundParams(const std::vector<const Param *> &values)
{
    const qsizetype n = qsizetype(values.size());
    m_storage.resize(n);
    m_pointers.resize(n);
    m_types.resize(n);
    m_lengths.resize(n);
    m_formats.resize(n);
    std::fill(m_pointers.begin(), m_pointers.end(), nullptr);
    std::fill(m_types.begin(), m_types.end(), 0);
    std::fill(m_lengths.begin(), m_lengths.end(), 0);
    std::fill(m_formats.begin(), m_formats.end(), 0);
    for (qsizetype k = 0; k < n; ++k) {
        const Param &p = *values[size_t(k)];
        m_types[k] = oidOf(p.type());
        // Whole numbers that fit bind as integer, so they suit integer arguments (round(x, n)).
        if (p.type() == DataType::Integer && !p.isNull()) {
            // 5 binds as int4 and 3000000000 as int8, so the same statement can bind different
            // types from one run to the next. A null integer stays int8.
            const qint64 v = p.value().toLongLong();
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                m_types[k] = kInt4;
        }
        // A null pointer is how libpq is told of an SQL NULL; the type set above is still sent
        // with it.
        if (p.isNull())
            continue;
        m_storage[k] = textOf(p);
        m_pointers[k] = m_storage[k].constData();
        m_lengths[k] = int(m_storage[k].size());
        m_formats[k] = p.type() == DataType::Bytes ? 1 : 0;
    }
}

// The result only borrows these arrays, so this object must outlive every use of it.
BoundValues BoundParams::values() const
{
    return BoundValues{int(m_types.size()), m_types.data(), m_pointers.data(), m_lengths.data(), m_formats.data()};
}

// The result follows the order of names, so element 0 belongs to $1. If keys differ only in case,
// the first in map order wins ("ID" before "id"); a name without a key keeps the value of a fresh
// Param.
std::vector<Param> paramsByName(const QStringList &names, const QVariantMap &params)
{
    std::vector<Param> values;
    values.reserve(size_t(names.size()));
    for (const QString &name : names) {
        Param p(name);
        for (auto it = params.cbegin(); it != params.cend(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                p.setValue(it.value());
                break;
            }
        }
        values.push_back(std::move(p));
    }
    return values;
}

// The pointers hold only while params is alive and is not resized.
std::vector<const Param *> pointersTo(const std::vector<Param> &params)
{
    std::vector<const Param *> out;
    out.reserve(params.size());
    for (const Param &p : params)
        out.push_back(&p);
    return out;
}

ResultPtr runStatement(Database &db, const QByteArray &sql, const std::vector<const Param *> &values)
{
    // Comes before the handle is used, so a thread that does not hold a lent connection never
    // reaches the link.
    db.requireUsableHere();
    PGconn *conn = db.handle();
    if (!conn)
        throw DatabaseError(QStringLiteral("Database %1 is not connected").arg(db.name()), QStringLiteral("08003"));
    const BoundParams params(values);
    const BoundValues bound = params.values();
    // Counted before sending, so a request that fails counts too.
    db.countRoundTrip();
    StatementCache &cache = db.statementCache();
    const StatementKind kind = statementKindOf(sql);
    const bool prepare = cache.enabled() && kind.preparable;
    // Statements that control a transaction skip the savepoint whatever the connection's setting.
    // The savepoint run is told whether to prepare, so both choices can apply at once.
    const ResultPtr res =
        !kind.controlsTransaction && db.guardsStatements() ? runUnderSavepoint(db, sql, bound, prepare)
        : prepare ? runPrepared(db, sql, bound)
                  : sendAndWait(conn, Command{Command::Kind::Query, {}, sql, bound}, db.limits().answerWaitMs());
    if (!succeeded(res.get()))
        throwError(conn, res.get());
    // Reached only on success: a failed statement has thrown above and leaves the cache as it was.
    if (kind.dropsPrepared)
        cache.clear();
    return res;
}

namespace {

int twoDigits(const char *p)
{
    return (p[0] - '0') * 10 + (p[1] - '0');
}

} // namespace

// "YYYY-MM-DD HH:MM:SS[.ffffff][+HH[:MM]]"

QDateTime parseTimestamp(const char *s, int len, bool withZone, LocalDateTimes *localTimes)
{
    // 19 is the length of "YYYY-MM-DD HH:MM:SS". Text that is shorter, or whose longer year shifts
    // the separators, goes to Qt's ISO parser, as the fixed positions below would misread it.
    if (len < 19 || s[4] != '-' || s[10] != ' ')
        return QDateTime::fromString(QString::fromLatin1(s, len), Qt::ISODate);
    const bool fourDigitYear = std::all_of(s, s + 4, [](char c) { return c >= '0' && c <= '9'; });
    const int year = fourDigitYear ? twoDigits(s) * 100 + twoDigits(s + 2) : std::atoi(s);
    const QDate date(year, twoDigits(s + 5), twoDigits(s + 8));
    int ms = 0;
    int i = 19;
    if (i < len && s[i] == '.') {
        int digits = 0;
        ++i;
        while (i < len && s[i] >= '0' && s[i] <= '9') {
            // Digits past the third are skipped, not rounded: .123987 gives 123. The loop after
            // this one pads short fractions, so .5 gives 500.
            if (digits < 3)
                ms = ms * 10 + (s[i] - '0');
            ++digits;
            ++i;
        }
        for (; digits < 3; ++digits)
            ms *= 10;
    }
    const QTime time(twoDigits(s + 11), twoDigits(s + 14), twoDigits(s + 17), ms);
    // Without an offset the text is taken as local wall time.
    if (!withZone || i >= len)
        return localTimes ? localTimes->make(date, time) : QDateTime(date, time);
    const int sign = s[i] == '-' ? -1 : 1;
    if (i + 3 > len)
        return QDateTime(date, time);
    // +05:30 gives 5 * 3600 + 30 * 60 = 19800 seconds; -03 has no minutes and gives -10800 once
    // the sign is applied.
    int offset = twoDigits(s + i + 1) * 3600;
    if (i + 6 <= len && s[i + 3] == ':')
        offset += twoDigits(s + i + 4) * 60;
    return QDateTime(date, time, QTimeZone(sign * offset)).toLocalTime();
}

// There is no length here, so the text must end in a null byte, as libpq's values do. A value too
// large for a double, such as 1e400, becomes infinity.
double parseSpecialFloat(const char *text)
{
    return std::strtod(text, nullptr);
}

// A numeric is read as a double, so digits beyond a double's precision are lost. Types not listed
// are kept as text.
DataType dataTypeOfOid(Oid oid)
{
    switch (oid) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return DataType::Integer;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return DataType::Float;
    case kDate:
        return DataType::Date;
    case kTimestamp:
    case kTimestampTz:
        return DataType::DateTime;
    case kBool:
        return DataType::Boolean;
    case kBytea:
        return DataType::Bytes;
    default:
        return DataType::String;
    }
}

bool isZonedOid(Oid oid)
{
    return oid == kTimestampTz;
}

QVariant convertValue(const char *text, int length, DataType type, bool zoned, LocalDateTimes *localTimes)
{
    switch (type) {
    case DataType::Integer:
        return parseInteger(text, length);
    case DataType::Float:
        return parseFloat(text, length);
    case DataType::Date:
        return QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate);
    case DataType::DateTime:
        return parseTimestamp(text, length, zoned, localTimes);
    case DataType::Boolean:
        return length > 0 && text[0] == 't';
    case DataType::Bytes: {
        size_t outLen = 0;
        // libpq allocates the decoded bytes; they are copied into the QByteArray before PQfreemem
        // releases them.
        unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &outLen);
        QByteArray bytes(reinterpret_cast<const char *>(raw), qsizetype(outLen));
        PQfreemem(raw);
        return bytes;
    }
    case DataType::String:
    case DataType::Unknown:
        break;
    }
    return QString::fromUtf8(text, length);
}

} // namespace karvo::db
