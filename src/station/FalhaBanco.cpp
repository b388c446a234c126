/*
 * Chooses the operator's text from the exception's runtime type and the state it carries.
 */
#include "station/FalhaBanco.h"

#include "platform/db/DatabaseError.h"

using karvo::db::DatabaseError;

QString TextoFalhaBanco(const std::exception &e)
{
    // The pointer form of dynamic_cast gives null for another exception type, whose own text is
    // then shown.
    const auto *erro = dynamic_cast<const DatabaseError *>(&e);
    if (!erro)
        return QString::fromUtf8(e.what());
    // Tested before the kind, so a timeout that also lost the connection is told as a lost
    // connection.
    if (erro->unanswered() || erro->connectionLost())
        return QStringLiteral("Conexão com o banco de dados perdida. Aguarde a reconexão (linha de estado) e leia o código novamente.");
    switch (erro->kind()) {
    case DatabaseError::Kind::LockTimeout:
        return QStringLiteral("O registro está em uso por outra estação e não foi liberado a tempo. Tente novamente.");
    case DatabaseError::Kind::StatementTimeout:
        return QStringLiteral("O banco de dados não respondeu a tempo. Tente novamente.");
    default:
        return erro->message();
    }
}
