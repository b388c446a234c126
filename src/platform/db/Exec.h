#pragma once

// Internal: running one statement on a connection and converting the server's text values.

#include "platform/db/Param.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

#include <libpq-fe.h>

namespace karvo::db {

class Database;

using ResultPtr = std::shared_ptr<PGresult>;

// Runs text ($n markers) with the values in order; throws DatabaseError on failure.
ResultPtr runStatement(Database &db, const QString &text, const std::vector<const Param *> &values);

// Raises the error of a failed result or connection.
[[noreturn]] void throwError(PGconn *conn, const PGresult *res);

DataType dataTypeOfOid(Oid oid);
bool isZonedOid(Oid oid);
QVariant convertValue(const char *text, int length, DataType type, bool zoned);

} // namespace karvo::db
