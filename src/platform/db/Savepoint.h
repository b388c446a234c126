#pragma once

// One step inside a transaction that stays open while the operator works: when the step fails
// (a lookup past its limit, a rejected write), only the step is undone and the transaction
// goes on, instead of every later statement failing on an aborted transaction. Outside a
// transaction the guard does nothing.
//
//     karvo::db::Savepoint step(db);
//     ... statements ...
//     step.release();      // kept; leaving the scope without release() undoes the step

namespace karvo::db {

class Database;

class Savepoint
{
public:
    explicit Savepoint(Database *db);
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;

    // Keeps what the step wrote as part of the transaction.
    void release();
    // Undoes what the step wrote; the transaction stays usable. Never throws.
    void undo() noexcept;

private:
    Database *m_db = nullptr;
    bool m_active = false;
};

} // namespace karvo::db
