/*
 * Carries a database failure as an exception with its message, SQLSTATE and detail, plus a kind
 * that callers can branch on. The kind is either given or derived from the state.
 */
#include "platform/db/DatabaseError.h"

namespace karvo::db {

DatabaseError::DatabaseError(const QString &message, const QString &sqlState, const QString &detail)
    : DatabaseError(kindOfState(sqlState), message, sqlState, detail)
{
}

DatabaseError::DatabaseError(Kind kind, const QString &message, const QString &sqlState, const QString &detail)
    : std::runtime_error(message.toStdString()), m_message(message), m_sqlState(sqlState), m_detail(detail), m_kind(kind)
{
}

// The order matters: 08001 and 08004 must be tested before the "08" prefix, which would report
// them as a lost connection. So 08006 gives ConnectionLost, while 40000 or an empty state gives
// Statement.
DatabaseError::Kind DatabaseError::kindOfState(const QString &sqlState)
{
    if (sqlState == QLatin1String("57014"))
        return Kind::StatementTimeout;
    if (sqlState == QLatin1String("55P03"))
        return Kind::LockTimeout;
    if (sqlState == QLatin1String("08001") || sqlState == QLatin1String("08004"))
        return Kind::ConnectFailed;
    // 08: connection exception; 57P01-57P03: the server is shutting down, crashed or starting.
    if (sqlState.startsWith(QLatin1String("08")) || sqlState == QLatin1String("57P01") ||
        sqlState == QLatin1String("57P02") || sqlState == QLatin1String("57P03"))
        return Kind::ConnectionLost;
    return Kind::Statement;
}

} // namespace karvo::db
