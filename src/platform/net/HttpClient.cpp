#include "platform/net/HttpClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

namespace karvo::net {

QString HttpResponse::text() const
{
    QByteArray charset;
    for (QByteArray part : contentType.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("charset="))
            charset = part.mid(8).trimmed().replace('"', QByteArray());
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

QList<QSslCertificate> loadCertificates(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    QList<QSslCertificate> certs = QSslCertificate::fromData(data, QSsl::Pem);
    if (certs.isEmpty())
        certs = QSslCertificate::fromData(data, QSsl::Der);
    return certs;
}

HttpClient::HttpClient(HttpOptions options)
    : m_options(std::move(options)), m_nam(std::make_unique<QNetworkAccessManager>()),
      m_thread(QThread::currentThread())
{
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

namespace {

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->inherits("QGuiApplication") && QThread::currentThread() == app->thread();
}

QString transportMessage(QNetworkReply::NetworkError code, const QString &qtText)
{
    // Worded as the sockets layer words it: callers recognise "Socket Error" failures.
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Socket Error # 111 Connection refused.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Socket Error # 11001 Host not found.");
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("Socket Error # 101 Network is unreachable.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Connection Closed Gracefully.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("SSL negotiation failed: %1").arg(qtText);
    default:
        return qtText;
    }
}

} // namespace

HttpResponse HttpClient::send(const HttpRequest &request)
{
    HttpResponse response;
    if (QThread::currentThread() != m_thread) {
        response.errorMessage = QStringLiteral("HTTP client used outside the thread that created it");
        return response;
    }
    if (onGuiThread()) {
        response.errorMessage = QStringLiteral("HTTP exchange refused on the user-interface thread");
        return response;
    }

    QNetworkRequest req(request.url);
    for (const auto &[name, value] : request.headers)
        req.setRawHeader(name, value);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!m_options.extraCaCertificates.isEmpty())
            tls.addCaCertificates(m_options.extraCaCertificates);
        req.setSslConfiguration(tls);
    }

    QNetworkReply *reply = m_nam->sendCustomRequest(req, request.method, request.body);
    QEventLoop loop;
    QTimer connectTimer;
    QTimer readTimer;
    connectTimer.setSingleShot(true);
    readTimer.setSingleShot(true);
    connectTimer.setTimerType(Qt::PreciseTimer);
    readTimer.setTimerType(Qt::PreciseTimer);
    enum class Expired { None, Connect, Read } expired = Expired::None;
    QString sslText;

    auto dataMoving = [&] {
        connectTimer.stop();
        readTimer.start(m_options.readTimeoutMs);
    };
    QObject::connect(reply, &QNetworkReply::requestSent, &loop, dataMoving);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, dataMoving);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, dataMoving);
    QObject::connect(reply, &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError> &errors) {
        QStringList texts;
        for (const QSslError &e : errors)
            texts << e.errorString();
        sslText = texts.join(QLatin1String("; "));
    });
    QObject::connect(&connectTimer, &QTimer::timeout, &loop, [&] {
        expired = Expired::Connect;
        reply->abort();
    });
    QObject::connect(&readTimer, &QTimer::timeout, &loop, [&] {
        expired = Expired::Read;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectTimer.start(m_options.connectTimeoutMs);
    if (!reply->isFinished())
        loop.exec();
    connectTimer.stop();
    readTimer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (expired != Expired::None) {
        response.timedOut = true;
        response.errorMessage = expired == Expired::Connect ? QStringLiteral("Connect timed out.")
                                                            : QStringLiteral("Read timed out.");
    } else if (status.isValid()) {
        response.answered = true;
        response.status = status.toInt();
        response.body = reply->readAll();
        response.contentType = reply->rawHeader("Content-Type");
    } else {
        response.errorMessage = transportMessage(reply->error(), sslText.isEmpty() ? reply->errorString() : sslText);
    }
    reply->deleteLater();
    // The reply goes with the next pass of this thread's event loop; run it now so that a
    // worker without its own loop does not keep it.
    QCoreApplication::sendPostedEvents(reply, QEvent::DeferredDelete);
    return response;
}

} // namespace karvo::net
