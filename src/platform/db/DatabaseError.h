#pragma once

#include <QString>

#include <stdexcept>

namespace karvo::db {

// A failure of the database or of the data-access layer. message() is the server's own
// message text (or ours for a client-side failure); sqlState() the five-character code.
class DatabaseError : public std::runtime_error
{
public:
    // What kind of failure it was, for callers that answer each differently.
    enum class Kind {
        Statement,      // the statement itself failed (constraint, syntax, raised by a routine...)
        StatementTimeout, // the statement ran past the connection's statement limit
        LockTimeout,    // a lock wait ran past the connection's lock limit
        ConnectionLost, // the connection is gone (server restarted or closed it, network failure,
                        // or the server gave no answer within the limit and the link was dropped)
        ConnectFailed,  // a new connection could not be made (refused, unreachable, connect time-out)
    };

    explicit DatabaseError(const QString &message, const QString &sqlState = {}, const QString &detail = {});
    DatabaseError(Kind kind, const QString &message, const QString &sqlState, const QString &detail = {});

    QString message() const { return m_message; }
    QString sqlState() const { return m_sqlState; }
    QString detail() const { return m_detail; }
    Kind kind() const { return m_kind; }
    // True when the connection itself is gone and must be made again before the next statement.
    bool connectionLost() const { return m_kind == Kind::ConnectionLost || m_kind == Kind::ConnectFailed; }
    // True when a wait ran out (statement, lock, or an unanswered request).
    bool timedOut() const { return m_kind == Kind::StatementTimeout || m_kind == Kind::LockTimeout || m_unanswered; }
    // True when the server did not answer in time and the connection was dropped for it.
    bool unanswered() const { return m_unanswered; }
    void setUnanswered(bool value) { m_unanswered = value; }

    static Kind kindOfState(const QString &sqlState);

private:
    QString m_message;
    QString m_sqlState;
    QString m_detail;
    Kind m_kind = Kind::Statement;
    bool m_unanswered = false;
};

} // namespace karvo::db
