#pragma once

// Internal: running one statement on a connection and converting the server's text values.

#include "platform/db/Param.h"
#include "platform/db/Request.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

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
    std::vector<QByteArray> m_storage;
    std::vector<const char *> m_pointers;
    std::vector<Oid> m_types;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
};

// The statement's parameters in order, each with the value params gives its name (in any case).
std::vector<Param> paramsByName(const QStringList &names, const QVariantMap &params);
std::vector<const Param *> pointersTo(const std::vector<Param> &params);

// Runs text ($n markers) with the values in order, as a statement the connection keeps prepared
// when it is one worth preparing and preparing is on; throws DatabaseError on failure.
ResultPtr runStatement(Database &db, const QString &text, const std::vector<const Param *> &values);

// Raises the error of a failed result or connection.
[[noreturn]] void throwError(PGconn *conn, const PGresult *res);

DataType dataTypeOfOid(Oid oid);
bool isZonedOid(Oid oid);
// The server's text of a value in the type it reads as; local date-times through localTimes
// when given (the same values, fewer time-zone look-ups).
QVariant convertValue(const char *text, int length, DataType type, bool zoned, LocalDateTimes *localTimes = nullptr);
qint64 parseInteger(const char *text, int length);
double parseFloat(const char *text, int length);
// ISO date-time as the server writes it; a zoned one in local time.
QDateTime parseTimestamp(const char *text, int length, bool zoned, LocalDateTimes *localTimes = nullptr);

} // namespace karvo::db
