#pragma once

// What the traceability client's source files share and no one else uses: the failure of an
// operation that went out unanswered, and the reading of the service's answer texts
// (EcoTraceAnswers.cpp).

#include "integration/Integracao.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace karvo::integration::detail {

// An operation that went out without an answer coming back.
class SemResposta : public IntegrationError
{
public:
    using IntegrationError::IntegrationError;
};

// The text of a failed exchange: a socket error becomes "Socket Error - Servidor não Localizado".
QString socketText(const QString &message);

// The text of a JSON value as the log and the query texts want it: strings without quotes,
// numbers as written, null as nothing.
QString valueText(const QJsonValue &v);

// The JSON object of a text, or nothing (the reader's error text in *error).
std::optional<QJsonObject> readObject(const QString &text, QString *error = nullptr);

// The member "message" of a JSON object body, or the JSON reader's own error text.
QString messageMember(const QString &body);

// A value percent-encoded for a query string.
QString percent(const QString &v);

} // namespace karvo::integration::detail
