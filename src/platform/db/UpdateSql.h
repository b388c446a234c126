#pragma once

#include <QString>

namespace karvo::db {

// The statements that write a cached query's changes back. Each binds :FIELD to the new
// value of the field of that name and :OLD_FIELD to the value the row had when read.
struct UpdateSql
{
    QString insertSql;
    QString modifySql;
    QString deleteSql;
};

} // namespace karvo::db
