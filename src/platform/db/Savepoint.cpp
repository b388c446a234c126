#include "platform/db/Savepoint.h"

#include "platform/db/Database.h"

namespace karvo::db {

namespace {
const QString kName = QStringLiteral("karvo_passo");
}

Savepoint::Savepoint(Database *db) : m_db(db)
{
    if (m_db && m_db->isConnected() && m_db->inTransaction()) {
        m_db->execute(QStringLiteral("SAVEPOINT ") + kName);
        m_active = true;
    }
}

Savepoint::~Savepoint()
{
    undo();
}

void Savepoint::release()
{
    if (!m_active)
        return;
    m_active = false;
    m_db->execute(QStringLiteral("RELEASE SAVEPOINT ") + kName);
}

void Savepoint::undo() noexcept
{
    if (!m_active)
        return;
    m_active = false;
    try {
        // A savepoint with a name in use hides the older one, so nested steps undo only their own.
        if (m_db->isConnected() && m_db->inTransaction()) {
            m_db->execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kName);
            m_db->execute(QStringLiteral("RELEASE SAVEPOINT ") + kName);
        }
    } catch (...) {
        // The connection itself failed: the caller sees that on its next statement.
    }
}

} // namespace karvo::db
