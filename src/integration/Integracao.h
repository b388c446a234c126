#pragma once

// Shared pieces of the traceability integration: the operations of the client, the error the
// integration classes raise, and how a database name is resolved on the current thread.

#include <QString>

#include <stdexcept>

namespace karvo::db {
class Database;
}

namespace karvo::integration {

// The operations of the traceability client, each tied to a resource name of the catalogue.
enum class TIntegracao {
    tiCorrelacionamento = 0,
    tiClassificacaoAbate = 1,
    tiCodigoDeBarra = 2,
    tiPesoResgate = 3,
    tiEscalaAbate = 4,
    tiCancelaPeso = 5,
    tiCancelaPesoMorto = 6,
    tiAtualizaPeso = 7,
    tiConsultaSequencialIA = 8,
};

// The catalogue's resource name of an operation ("EnviaClassificacaoAbate", ...).
QString resourceName(TIntegracao op);

// A failure with the user-facing text; what() holds it in UTF-8.
class IntegrationError : public std::runtime_error
{
public:
    explicit IntegrationError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The text of any exception that an attempt can end with.
QString errorText(const std::exception &e);

// While an instance lives, the database name `name` resolves on this thread to `db` instead
// of the registered connection of that name. A worker thread uses it so that the classes that
// address the module's database by name run on the worker's own connection.
class ScopedDatabaseName
{
public:
    ScopedDatabaseName(const QString &name, db::Database *db);
    ~ScopedDatabaseName();
    ScopedDatabaseName(const ScopedDatabaseName &) = delete;
    ScopedDatabaseName &operator=(const ScopedDatabaseName &) = delete;

    // The connection `name` means on this thread: the scoped one, else the registered one
    // (nullptr when there is none).
    static db::Database *resolve(const QString &name);

private:
    QString m_name;
    db::Database *m_previous;
    bool m_hadPrevious;
};

} // namespace karvo::integration
