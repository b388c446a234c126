#include "platform/db/Batch.h"

#include "platform/db/Database.h"
#include "platform/db/Exec.h"
#include "platform/db/PreparedRun.h"
#include "platform/db/Query.h"
#include "platform/db/StatementCache.h"
#include "platform/db/StatementText.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <utility>

namespace karvo::db {

struct Batch::Item
{
    QByteArray sql;
    std::vector<Param> params;
    std::unique_ptr<BoundParams> bound;
    QPointer<Query> query;
    ResultPtr result;
};

Batch::Batch(Database &db) : m_db(db) {}

Batch::~Batch() = default;

int Batch::add(const QString &sql, const QVariantMap &params)
{
    const ParsedStatement parsed = parseStatement(sql);
    auto item = std::make_unique<Item>();
    item->sql = parsed.text.toUtf8();
    item->params = paramsByName(parsed.names, params);
    item->bound = std::make_unique<BoundParams>(pointersTo(item->params));
    m_items.push_back(std::move(item));
    return size() - 1;
}

int Batch::add(const QByteArray &parsedSql, std::vector<Param> params)
{
    auto item = std::make_unique<Item>();
    item->sql = parsedSql;
    item->params = std::move(params);
    item->bound = std::make_unique<BoundParams>(pointersTo(item->params));
    m_items.push_back(std::move(item));
    return size() - 1;
}

int Batch::add(Query &query)
{
    query.close();
    if (query.resolveDatabase() != &m_db)
        throw DatabaseError(QStringLiteral("A batch runs queries of its own database only"));
    query.reparse();
    auto item = std::make_unique<Item>();
    item->sql = query.m_parsedSql;
    item->params = query.m_params;
    item->bound = std::make_unique<BoundParams>(pointersTo(item->params));
    item->query = &query;
    m_items.push_back(std::move(item));
    return size() - 1;
}

void Batch::run()
{
    m_db.requireUsableHere();
    PGconn *conn = m_db.handle();
    if (!conn)
        throw DatabaseError(QStringLiteral("Database %1 is not connected").arg(m_db.name()), QStringLiteral("08003"));
    if (m_items.empty())
        return;
    StatementCache &cache = m_db.statementCache();
    for (int attempt = 0;; ++attempt) {
        cache.follow(PQbackendPID(conn));
        const PGTransactionStatusType transaction = PQtransactionStatus(conn);
        const bool idle = transaction == PQTRANS_IDLE;
        // The batch is one step of the open transaction, under a savepoint of its own.
        const bool guarded = m_db.guardsStatements() && std::none_of(m_items.begin(), m_items.end(), [](const auto &item) {
                                 return statementKindOf(item->sql).controlsTransaction;
                             });
        std::vector<Command> commands;
        if (idle)
            appendDeallocations(commands, cache);
        if (guarded)
            commands.push_back(openStatementSavepoint());
        const size_t first = commands.size() - size_t(std::count_if(commands.begin(), commands.end(), [](const Command &c) {
                                                           return c.kind == Command::Kind::Sync;
                                                       }));
        struct Step
        {
            QByteArray key;
            QByteArray name;
            bool prepares = false;
            size_t result = 0; // index of the statement's answer
        };
        std::vector<Step> steps(m_items.size());
        QHash<QByteArray, QByteArray> preparing;
        size_t results = first;
        for (size_t i = 0; i < m_items.size(); ++i) {
            const Item &item = *m_items[i];
            const BoundValues values = item.bound->values();
            Step &step = steps[i];
            if (cache.enabled() && isPreparable(item.sql)) {
                step.key = keyOf(item.sql, values);
                const PreparedStatement *known = cache.find(step.key);
                // Inside a transaction without a savepoint a known statement that returns rows
                // runs unnamed: a table altered since it was prepared would fail it, and with it
                // the transaction. Under the batch's savepoint it is prepared again instead.
                if (known && (guarded || !(transaction == PQTRANS_INTRANS && known->returnsRows))) {
                    step.name = known->name;
                } else if (!known) {
                    step.name = preparing.value(step.key);
                    if (step.name.isEmpty()) {
                        step.name = cache.nextName();
                        step.prepares = true;
                        preparing.insert(step.key, step.name);
                        commands.push_back(Command{Command::Kind::Prepare, step.name, item.sql, values});
                        ++results;
                    }
                }
            }
            commands.push_back(step.name.isEmpty() ? Command{Command::Kind::Query, {}, item.sql, values}
                                                   : Command{Command::Kind::Execute, step.name, {}, values});
            step.result = results++;
        }
        if (guarded)
            commands.push_back(releaseStatementSavepoint());
        commands.push_back(sync());
        m_db.countRoundTrip();
        const std::vector<ResultPtr> answers = runPipeline(conn, commands, m_db.limits().answerWaitMs());

        // The first failure; a result the connection never gave is one too (null).
        std::optional<std::pair<ResultPtr, size_t>> failure;
        const auto fails = [&](const ResultPtr &res, size_t at) {
            if (!failure && !succeeded(res.get()))
                failure.emplace(res, at);
        };
        if (guarded)
            fails(answers[first - 1], 0);
        for (size_t i = 0; i < steps.size(); ++i) {
            const ResultPtr &answer = answers[steps[i].result];
            if (steps[i].prepares) {
                const ResultPtr &prepared = answers[steps[i].result - 1];
                if (succeeded(prepared.get()))
                    cache.add(steps[i].key, steps[i].name).returnsRows =
                        !succeeded(answer.get()) || PQnfields(answer.get()) > 0;
                fails(prepared, i);
            }
            fails(answer, i);
        }
        if (guarded)
            fails(answers.back(), steps.size() - 1);
        if (!failure) {
            for (size_t i = 0; i < m_items.size(); ++i) {
                m_items[i]->result = answers[steps[i].result];
                if (m_items[i]->query)
                    m_items[i]->query->takeResult(m_items[i]->result);
            }
            return;
        }
        // Under its savepoint the batch is undone as a whole, and the transaction goes on.
        if (guarded && PQstatus(conn) == CONNECTION_OK)
            undoStatement(m_db);
        // A statement the server lost or invalidated failed the whole batch before anything of
        // it was kept (outside a transaction it is all or nothing, under the savepoint undone):
        // prepared again, once.
        const auto &[failed, at] = *failure;
        const QByteArray state = stateOf(failed.get());
        if ((idle || guarded) && attempt == 0 && stale(state) && !steps[at].prepares && !steps[at].name.isEmpty()) {
            cache.forget(steps[at].key, state == "0A000");
            continue;
        }
        throwError(conn, failed.get());
    }
}

int Batch::rowsAffected(int index) const
{
    const ResultPtr &res = m_items.at(size_t(index))->result;
    if (!res)
        return 0;
    const char *tuples = PQcmdTuples(res.get());
    return tuples && *tuples ? QByteArray(tuples).toInt() : PQntuples(res.get());
}

} // namespace karvo::db
