#pragma once

#include <QString>

#include <stdexcept>

namespace karvo::db {

// A failure of the database or of the data-access layer. message() is the server's own
// message text (or ours for a client-side failure); sqlState() the five-character code.
class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString &message, const QString &sqlState = {}, const QString &detail = {});

    QString message() const { return m_message; }
    QString sqlState() const { return m_sqlState; }
    QString detail() const { return m_detail; }
    // True when the connection itself is gone (the server closed it, the network failed).
    bool connectionLost() const { return m_sqlState.startsWith(QLatin1String("08")); }

private:
    QString m_message;
    QString m_sqlState;
    QString m_detail;
};

} // namespace karvo::db
