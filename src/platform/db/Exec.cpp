/*
 * Runs one parameterised statement through libpq and turns the server's text values into
 * QVariants. runStatement() encodes the parameters with oidOf() and textOf(), then sends them with
 * the plain blocking call or, when the connection has a positive answer limit, through
 * execBounded(), which shuts the connection once that limit passes. A failed result goes to
 * throwError(). dataTypeOfOid(), isZonedOid() and convertValue() serve the way back: the caller
 * looks up a column's type once and then converts cell by cell, having dealt with nulls itself.
 */
#include "platform/db/Exec.h"

#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>

#include <poll.h>
#include <sys/socket.h>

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

// Must not be reached for a null, which runStatement() sends as a null pointer instead. Doubles
// are written with the fewest digits that read back to the same value, so 0.1 goes out as 0.1 and
// not as its long binary expansion.
QByteArray textOf(const Param &p)
{
    const QVariant &v = p.value();
    switch (p.type()) {
    case DataType::Float:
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
        // The bytes go out unescaped, which works because runStatement() marks this parameter as
        // binary.
        return v.toByteArray();
    case DataType::String:
    case DataType::Unknown:
        break;
    }
    if (v.typeId() == QMetaType::Double)
        return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    return v.toString().toUtf8();
}

int twoDigits(const char *p)
{
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// ISO date-time as the server writes it: "YYYY-MM-DD HH:MM:SS[.ffffff][+HH[:MM]]".
QDateTime parseTimestamp(const char *s, int len, bool withZone)
{
    // Values outside the fixed layout, such as infinity or a five-digit year, go to Qt's parser,
    // which gives an invalid date-time for what it cannot read.
    if (len < 19 || s[4] != '-' || s[10] != ' ')
        return QDateTime::fromString(QString::fromLatin1(s, len), Qt::ISODate);
    const QDate date(std::atoi(s), twoDigits(s + 5), twoDigits(s + 8));
    int ms = 0;
    int i = 19;
    // Trailing zeros may be missing from the fraction, so it is padded to milliseconds: .5 gives
    // 500. Digits past the third are cut, not rounded: .123987 gives 123.
    if (i < len && s[i] == '.') {
        int digits = 0;
        ++i;
        while (i < len && s[i] >= '0' && s[i] <= '9') {
            if (digits < 3)
                ms = ms * 10 + (s[i] - '0');
            ++digits;
            ++i;
        }
        for (; digits < 3; ++digits)
            ms *= 10;
    }
    const QTime time(twoDigits(s + 11), twoDigits(s + 14), twoDigits(s + 17), ms);
    if (!withZone || i >= len)
        return QDateTime(date, time);
    const int sign = s[i] == '-' ? -1 : 1;
    if (i + 3 > len)
        return QDateTime(date, time);
    // The sign covers hours and minutes together: +05:30 gives 5 * 3600 + 30 * 60 = 19800 seconds,
    // -03 gives -10800. The result is then moved to local time, so zoned and plain values both
    // come out as local clock readings.
    int offset = twoDigits(s + i + 1) * 3600;
    if (i + 6 <= len && s[i + 3] == ':')
        offset += twoDigits(s + i + 4) * 60;
    return QDateTime(date, time, QTimeZone(sign * offset)).toLocalTime();
}

// Waits until the connection's socket is ready for what events asks, or the deadline passes.
bool waitSocket(PGconn *conn, short events, const QDeadlineTimer &deadline)
{
    pollfd pfd{PQsocket(conn), events, 0};
    for (;;) {
        // Taken afresh on each round, so a poll cut short by a signal waits only for the rest of
        // the time. A negative value means no deadline.
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        const int rc = ::poll(&pfd, 1, left < 0 ? -1 : int(std::min<qint64>(left, std::numeric_limits<int>::max())));
        if (rc > 0)
            return true;
        if (rc == 0)
            return false;
        if (errno != EINTR)
            return true; // let libpq find the socket's fault
    }
}

// The server gave no answer in time: it is stopped, hung or unreachable. The link is shut so
// that the server ends the session (and rolls its transaction back) whenever it runs again, and
// so that nothing later reads this request's late answer as the answer to another.
[[noreturn]] void giveUp(PGconn *conn, int waitMs)
{
    ::shutdown(PQsocket(conn), SHUT_RDWR);
    PQconsumeInput(conn); // reads the end of the stream: the handle is now marked broken
    while (PGresult *r = PQgetResult(conn))
        PQclear(r);
    DatabaseError error(DatabaseError::Kind::ConnectionLost,
                        QStringLiteral("The database gave no answer within %1 ms; the connection was closed").arg(waitMs),
                        QStringLiteral("08006"));
    // With this flag timedOut() is true as well as connectionLost(), which sets this case apart
    // from a link that simply broke.
    error.setUnanswered(true);
    throw error;
}

// PQexecParams with a bound on the wait for the answer. Returns the result PQexecParams would
// (the last one, or the first failure), or null when the request could not be sent.
PGresult *execBounded(PGconn *conn, const QByteArray &sql, int n, const Oid *types, const char *const *values,
                      const int *lengths, const int *formats, int waitMs)
{
    // One deadline covers all the waits below; data that trickles in does not renew it.
    const QDeadlineTimer deadline(waitMs);
    if (!PQsendQueryParams(conn, sql.constData(), n, types, values, lengths, formats, 0))
        return nullptr;
    PGresult *kept = nullptr;
    for (;;) {
        // PQgetResult() would block while libpq is busy, so it is called only once a whole result
        // is there or the connection has failed; the waiting happens in waitSocket().
        while (PQisBusy(conn)) {
            if (!waitSocket(conn, POLLIN, deadline)) {
                // giveUp() throws, and kept is a plain pointer that nothing else would free.
                PQclear(kept);
                giveUp(conn, waitMs);
            }
            if (!PQconsumeInput(conn))
                break; // the connection failed: PQgetResult reports it
        }
        PGresult *r = PQgetResult(conn);
        // Null marks the end of the command. libpq takes no new statement on this connection until
        // it has been read.
        if (!r)
            break;
        const ExecStatusType status = PQresultStatus(r);
        const bool failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
        const bool keptFailed = kept && PQresultStatus(kept) != PGRES_COMMAND_OK && PQresultStatus(kept) != PGRES_TUPLES_OK;
        if (keptFailed && !failed) {
            PQclear(r);
        } else {
            PQclear(kept);
            kept = r;
        }
        if (PQstatus(conn) == CONNECTION_BAD)
            break;
    }
    return kept;
}

} // namespace

// Prefers the server's own error fields; without them, as with a null res or a broken link, it
// falls back to the connection's message. The texts are copied into QStrings before the throw,
// because the caller's result is freed as the exception unwinds.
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
    const bool lost = !conn || PQstatus(conn) == CONNECTION_BAD;
    throw DatabaseError(text.isEmpty() ? QStringLiteral("database request failed") : text,
                        lost ? QStringLiteral("08006") : QString());
}

ResultPtr runStatement(Database &db, const QString &text, const std::vector<const Param *> &values)
{
    PGconn *conn = db.handle();
    if (!conn)
        throw DatabaseError(QStringLiteral("Database %1 is not connected").arg(db.name()), QStringLiteral("08003"));

    const int n = int(values.size());
    // storage owns the bytes that ptrs borrows, so it must live until the statement has been sent.
    // Entry k is bound to marker $k+1.
    std::vector<QByteArray> storage(n);
    std::vector<const char *> ptrs(n, nullptr);
    std::vector<Oid> types(n, 0);
    std::vector<int> lengths(n, 0);
    std::vector<int> formats(n, 0);
    for (int k = 0; k < n; ++k) {
        const Param &p = *values[k];
        types[k] = oidOf(p.type());
        // Whole numbers that fit bind as integer, so they suit integer arguments (round(x, n)).
        if (p.type() == DataType::Integer && !p.isNull()) {
            const qint64 v = p.value().toLongLong();
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                types[k] = kInt4;
        }
        // A null pointer left in ptrs is how libpq is told of a NULL; its type is still sent.
        if (p.isNull())
            continue;
        storage[k] = textOf(p);
        ptrs[k] = storage[k].constData();
        lengths[k] = int(storage[k].size());
        formats[k] = p.type() == DataType::Bytes ? 1 : 0;
    }
    const QByteArray sql = text.toUtf8();
    db.countRoundTrip();
    const int waitMs = db.limits().answerWaitMs();
    PGresult *raw = waitMs <= 0 ? PQexecParams(conn, sql.constData(), n, types.data(), ptrs.data(), lengths.data(),
                                               formats.data(), 0)
                                : execBounded(conn, sql, n, types.data(), ptrs.data(), lengths.data(),
                                              formats.data(), waitMs);
    // Owns the result from here on, so it is freed even when throwError() throws.
    ResultPtr res(raw, [](PGresult *r) { PQclear(r); });
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    // An empty statement has neither status and so counts as a failure too.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throwError(conn, raw);
    return res;
}

// Numeric becomes a double, so digits beyond a double's precision are lost. Types not listed, such
// as uuid or json, come through as the server's text.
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

QVariant convertValue(const char *text, int length, DataType type, bool zoned)
{
    switch (type) {
    case DataType::Integer: {
        qint64 v = 0;
        // Text that is not a number leaves v at 0 and raises no error.
        std::from_chars(text, text + length, v);
        return v;
    }
    case DataType::Float: {
        double v = 0;
        const auto r = std::from_chars(text, text + length, v);
        if (r.ec != std::errc())
            v = std::strtod(text, nullptr); // NaN, Infinity
        return v;
    }
    case DataType::Date:
        return QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate);
    case DataType::DateTime:
        return parseTimestamp(text, length, zoned);
    case DataType::Boolean:
        return length > 0 && text[0] == 't';
    case DataType::Bytes: {
        size_t outLen = 0;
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
