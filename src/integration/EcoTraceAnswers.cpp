// The reading of the traceability services' answer texts, shared by the client's source files.

#include "integration/UMetodosECOTRACE_p.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

namespace karvo::integration::detail {

namespace {

const QString kServidorNaoLocalizado = QStringLiteral("Socket Error - Servidor não Localizado");

} // namespace

QString socketText(const QString &message)
{
    return message.toUpper().contains(QLatin1String("SOCKET ERROR")) ? kServidorNaoLocalizado : message;
}

QString valueText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    default: return {};
    }
}

std::optional<QJsonObject> readObject(const QString &text, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &pe);
    if (pe.error != QJsonParseError::NoError) {
        if (error)
            *error = pe.errorString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("JSON object expected");
        return std::nullopt;
    }
    return doc.object();
}

QString messageMember(const QString &body)
{
    QString error;
    const auto o = readObject(body, &error);
    if (!o)
        return error;
    if (!o->contains(QLatin1String("message")))
        return QStringLiteral("JSON member \"message\" not found");
    return valueText(o->value(QLatin1String("message")));
}

QString percent(const QString &v)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(v));
}

} // namespace karvo::integration::detail
