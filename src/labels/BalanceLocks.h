#pragma once

// The balances a production label's checks read and its box then takes, serialised between
// workstations: two labels checked at the same moment would each find the balance of before
// the other's box. Session advisory locks on the production order (traced pieces, generic
// item target, raw-material return balance: all read from the order's boxes and deboning)
// and on the traced received item, taken in that fixed order before the checks and given back
// once the label's box is recorded, the label is refused, or its operator is shown a message.
// A lock that does not come within the connection's lock time-out fails the label; a
// connection that ends gives its locks back.

#include <QVariant>

#include <vector>

namespace karvo::db {
class Database;
}

struct TEtiqueta;

class BalanceLocks
{
public:
    explicit BalanceLocks(karvo::db::Database &db) : m_db(db) {}
    ~BalanceLocks();
    BalanceLocks(const BalanceLocks &) = delete;
    BalanceLocks &operator=(const BalanceLocks &) = delete;

    // Takes the locks of the balances the request's checks read; throws the database's error.
    void take(const TEtiqueta &e);
    // Gives back what is held; errors are left to the connection's end.
    void release() noexcept;

private:
    void lock(int kind, const QVariant &id);

    karvo::db::Database &m_db;
    std::vector<std::pair<int, double>> m_held;
};
