#pragma once

// How the integration classes reach their database: by name (the module's connection, or the
// worker's own one on a worker thread) or through a connection handed in.

#include "integration/Integracao.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <memory>

namespace karvo::integration::detail {

inline std::unique_ptr<db::Query> makeQuery(const QString &databaseName, db::Database *connection,
                                            const QString &sql)
{
    auto q = std::make_unique<db::Query>();
    if (connection) {
        q->setDatabase(connection);
    } else if (db::Database *scoped = ScopedDatabaseName::resolve(databaseName)) {
        q->setDatabase(scoped);
    } else {
        q->setDatabaseName(databaseName); // opening reports the unknown name
    }
    q->setSql(sql);
    return q;
}

inline db::Database *databaseOf(const QString &databaseName, db::Database *connection)
{
    return connection ? connection : ScopedDatabaseName::resolve(databaseName);
}

} // namespace karvo::integration::detail
