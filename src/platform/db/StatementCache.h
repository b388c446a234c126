#pragma once

// Internal: the statements one connection keeps prepared on its server, found by their text and
// parameter types. Beyond the capacity the least recently used one is given up; its name waits
// in a list until it can be deallocated without risk to an open transaction. Names carry a
// prefix and a random tag of this cache, so they never meet the host's own statements or those a
// former connection object left on an adopted session.

#include <QByteArray>
#include <QHash>
#include <QList>

#include <list>

namespace karvo::db {

struct PreparedStatement
{
    QByteArray key;   // text and parameter types
    QByteArray name;  // on the server
    bool returnsRows = false;
};

class StatementCache
{
public:
    StatementCache();

    // 0 turns preparing off; the statements beyond the new capacity are given up.
    void setCapacity(int statements);
    int capacity() const { return m_capacity; }
    bool enabled() const { return m_capacity > 0; }
    int size() const { return int(m_entries.size()); }

    // The server session the statements live on; a different one (a reset or a new connection on
    // the same handle) has none of them.
    void follow(int backendPid);

    // The statement prepared for key, now the most recently used; nullptr when none.
    PreparedStatement *find(const QByteArray &key);
    // A new name for key, kept as the most recently used once the server prepared it.
    QByteArray nextName();
    PreparedStatement &add(const QByteArray &key, const QByteArray &name);
    // The server lost the statement (it does not exist) or invalidated it (it still exists and
    // is deallocated later).
    void forget(const QByteArray &key, bool stillOnServer);
    // The session's statements are gone (new session, DISCARD, DEALLOCATE ALL).
    void clear();

    // Names given up that still exist on the server; the caller deallocates them.
    QList<QByteArray> takeGivenUp();
    bool hasGivenUp() const { return !m_givenUp.isEmpty(); }

private:
    void evictBeyond(int capacity);

    int m_capacity = 0;
    int m_backendPid = 0;
    quint64 m_counter = 0;
    QByteArray m_prefix;
    std::list<PreparedStatement> m_entries; // most recently used first
    QHash<QByteArray, std::list<PreparedStatement>::iterator> m_byKey;
    QList<QByteArray> m_givenUp;
};

// True for the statements worth preparing: a query or a data change (SELECT, WITH, VALUES,
// TABLE, INSERT, UPDATE, DELETE, MERGE). Session and transaction commands (SET, BEGIN, COMMIT,
// SAVEPOINT...), CALL and DDL run unnamed. A text with several statements fails the same way
// either way: the server parses one statement per request.
bool isPreparable(const QByteArray &sql);
// True for a command that drops the session's prepared statements (DISCARD, DEALLOCATE).
bool dropsPreparedStatements(const QByteArray &sql);
// Both of the above, and whether the statement opens, ends or divides a transaction (BEGIN,
// COMMIT, ROLLBACK, SAVEPOINT, RELEASE...), from one reading of the statement's first word.
struct StatementKind
{
    bool preparable = false;
    bool dropsPrepared = false;
    bool controlsTransaction = false;
};
StatementKind statementKindOf(const QByteArray &sql);

} // namespace karvo::db
