/*
 * Runs one HTTP POST to its end on the calling thread. The reply's signals and two timers drive a
 * local event loop; an abort records its reason in stop, and after the loop that reason is looked
 * at before the network error and the status. The handlers share stop and tlsText by reference,
 * which holds because postSoap does not return while the loop runs.
 */
#include "soap/SoapTransport.h"

#include "soap/SoapError.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QThread>
#include <QTimer>

namespace karvo::soap {

namespace {

bool onGuiThread()
{
    // inherits compares class names at run time, so this needs no GUI header. Without an
    // application object, or with a plain QCoreApplication, the answer is false.
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->inherits("QGuiApplication") && QThread::currentThread() == app->thread();
}

} // namespace

TransportReply postSoap(const QUrl &address, const QByteArray &soapAction, const QByteArray &envelope,
                        const TransportOptions &options)
{
    if (onGuiThread())
        throw SoapError(SoapError::Kind::Usage,
                        QStringLiteral("Chamada ao serviço recusada na thread da interface."));
    // QUrl keeps the scheme in lower case, so an address typed with "HTTPS" passes too.
    if (!address.isValid() || (address.scheme() != u"http" && address.scheme() != u"https"))
        throw SoapError(SoapError::Kind::Usage,
                        QStringLiteral("Endereço do serviço inválido: \"%1\".").arg(address.toDisplayString()));

    // The manager owns the reply, so the throws below free it as the stack unwinds. A redirect is
    // not followed and comes back as its 3xx status.
    QNetworkAccessManager nam;
    nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest req(address);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
    req.setRawHeader("SOAPAction", '"' + soapAction + '"');
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (address.scheme() == u"https") {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!options.extraCaCertificates.isEmpty())
            tls.addCaCertificates(options.extraCaCertificates);
        req.setSslConfiguration(tls);
    }

    QNetworkReply *reply = nam.post(req, envelope);
    QEventLoop loop;
    QTimer connectTimer;
    QTimer totalTimer;
    connectTimer.setSingleShot(true);
    totalTimer.setSingleShot(true);
    enum class Stop { None, Connect, Total, TooLarge } stop = Stop::None;
    QString tlsText;

    // The first reason wins. abort makes the reply finish with a cancel error, so stop is the one
    // record of why.
    auto abortWith = [&](Stop why) {
        if (stop == Stop::None)
            stop = why;
        reply->abort();
    };
    auto checkSize = [&] {
        // Nothing is read before the end, so bytesAvailable is all that has arrived. The declared
        // length lets a large answer be refused early; with the default limit 16777216 bytes pass
        // and 16777217 do not.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->bytesAvailable() > options.maxReplyBytes
            || (length.isValid() && length.toLongLong() > options.maxReplyBytes))
            abortWith(Stop::TooLarge);
    };
    QObject::connect(reply, &QNetworkReply::requestSent, &loop, [&] { connectTimer.stop(); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        connectTimer.stop();
        checkSize();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, checkSize);
    // The errors are noted for the message but not ignored, so the handshake still fails.
    QObject::connect(reply, &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError> &errors) {
        QStringList texts;
        for (const QSslError &e : errors)
            texts << e.errorString();
        tlsText = texts.join(QLatin1String("; "));
    });
    QObject::connect(&connectTimer, &QTimer::timeout, &loop, [&] { abortWith(Stop::Connect); });
    QObject::connect(&totalTimer, &QTimer::timeout, &loop, [&] { abortWith(Stop::Total); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectTimer.start(options.connectTimeoutMs);
    totalTimer.start(options.totalTimeoutMs);
    // A reply that has already finished would have no signal left to end the loop.
    if (!reply->isFinished())
        loop.exec();
    connectTimer.stop();
    totalTimer.stop();

    TransportReply out;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString where = address.toDisplayString(QUrl::RemoveUserInfo);
    switch (stop) {
    case Stop::Connect:
        throw SoapError(SoapError::Kind::Timeout,
                        QStringLiteral("Tempo esgotado ao conectar ao serviço em %1 (%2 ms).")
                            .arg(where)
                            .arg(options.connectTimeoutMs));
    case Stop::Total:
        throw SoapError(SoapError::Kind::Timeout,
                        QStringLiteral("O serviço em %1 não respondeu em %2 ms.").arg(where).arg(options.totalTimeoutMs));
    case Stop::TooLarge:
        throw SoapError(SoapError::Kind::Reply,
                        QStringLiteral("Resposta do serviço maior que %1 bytes.").arg(options.maxReplyBytes));
    case Stop::None:
        break;
    }
    // An HTTP error such as 404 also sets error(), but it has a status and goes on. Without a
    // status there was no HTTP answer, and a closed connection may have cut the body short.
    if (!status.isValid() || reply->error() == QNetworkReply::RemoteHostClosedError) {
        const QString why = tlsText.isEmpty() ? reply->errorString() : tlsText;
        throw SoapError(SoapError::Kind::Transport,
                        QStringLiteral("Falha na comunicação com o serviço em %1: %2").arg(where, why));
    }
    out.status = status.toInt();
    out.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    out.contentType = reply->rawHeader("Content-Type");
    out.body = reply->readAll();
    // Codes below ContentAccessDenied are network and proxy errors, not HTTP ones.
    if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied
        && out.status < 400) {
        // The connection broke while the answer was arriving: what came is not the answer.
        throw SoapError(SoapError::Kind::Transport,
                        QStringLiteral("Falha na comunicação com o serviço em %1: %2").arg(where, reply->errorString()));
    }
    delete reply;
    return out;
}

} // namespace karvo::soap
