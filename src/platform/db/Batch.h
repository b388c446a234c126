#pragma once

// Statements sent to the server together, in one request, and answered in order, for a
// sequence whose statements need nothing from each other's answers:
//
//     karvo::db::Batch batch(db);
//     batch.add(QStringLiteral("update ... where id = :id"), {{QStringLiteral("id"), id}});
//     batch.add(gridQuery);          // opened by run(), as by gridQuery.open()
//     batch.run();                   // one round trip
//
// Outside a transaction the statements commit together or not at all. Inside one they are the
// transaction's next statements: on a connection that runs its statements under savepoints
// (Database::setStatementSavepoints) the batch is one step under one savepoint, which a failure
// undoes as a whole, leaving the transaction usable; otherwise a failure fails the transaction
// as it would one by one. Statements worth preparing run as the connection's prepared statements.

#include "platform/db/Param.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace karvo::db {

class Database;
class Query;

class Batch
{
public:
    explicit Batch(Database &db);
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

    // A statement with parameters bound by name, as Database::execute runs it; returns its index.
    int add(const QString &sql, const QVariantMap &params = {});
    // The query's statement with its parameters as they are now; run() opens the query on its
    // rows. The query must be on this batch's database.
    int add(Query &query);
    int size() const { return int(m_items.size()); }

    // Sends every statement and waits for every answer. The first failure is thrown (the
    // statements after it did not run, and no query was opened); the batch can run again.
    void run();
    // Rows the statement at index changed or returned, after run().
    int rowsAffected(int index) const;

private:
    friend class Query;
    struct Item;
    // A statement already in the server's form ($n markers) with its parameters in order.
    int add(const QByteArray &parsedSql, std::vector<Param> params);

    Database &m_db;
    std::vector<std::unique_ptr<Item>> m_items;
};

} // namespace karvo::db
