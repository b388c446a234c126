/*
 * Runs a blocking HTTP exchange on Qt's asynchronous network classes by spinning a local event
 * loop until the reply finishes, a timer aborts it or another thread cancels it. send() turns down
 * calls it must not run, builds the request with a replayable or a one-shot body, waits, and sorts
 * the outcome into an HttpResponse. Cancellation joins the threads through a flag and a
 * mutex-guarded callback; send() finds it through a thread-local pointer, so a Scope has to be in
 * place on the worker beforehand. Helpers decode text, judge where secrets may go and load
 * certificates.
 */
#include "platform/net/HttpClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringDecoder>
#include <QThread>
#include <QPointer>
#include <QTimer>

#include <cstring>

namespace karvo::net {

QString HttpResponse::text() const
{
    QByteArray charset;
    // For text/html; charset="ISO-8859-1" the second part is trimmed, matched in any case, cut
    // after the 8 characters of charset= and stripped of its quotes, which leaves ISO-8859-1.
    for (QByteArray part : contentType.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("charset="))
            charset = part.mid(8).trimmed().replace('"', QByteArray());
    }
    if (!charset.isEmpty()) {
        // A charset name Qt does not know gives an invalid decoder, and the body is then read as
        // UTF-8.
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

bool secretsMayGoTo(const QUrl &url, bool allowPlainHttp)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // allowPlainHttp relaxes plain http only: another scheme, or a URL without a host, is refused
    // whatever it says.
    if (scheme != QLatin1String("http") || url.host().isEmpty())
        return false;
    if (allowPlainHttp)
        return true;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QList<QSslCertificate> loadCertificates(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    // PEM is tried first; DER is the fallback when no PEM certificate was found. A file that holds
    // neither gives an empty list, the same as an unreadable one.
    QList<QSslCertificate> certs = QSslCertificate::fromData(data, QSsl::Pem);
    if (certs.isEmpty())
        certs = QSslCertificate::fromData(data, QSsl::Der);
    return certs;
}

namespace {

// Not owned: the Cancellation must outlive the Scope that put it here.
thread_local Cancellation *t_cancellation = nullptr;

} // namespace

void Cancellation::cancel()
{
    // The flag is set before the lock is taken, and setAbort() stores its callback before it reads
    // the flag. Whichever side gets the mutex first, a cancel is therefore seen by at least one of
    // them.
    m_cancelled = true;
    std::lock_guard lock(m_mutex);
    if (m_abort)
        m_abort();
}

void Cancellation::setAbort(std::function<void()> abort)
{
    std::unique_lock lock(m_mutex);
    m_abort = std::move(abort);
    // A cancel() that came between the caller's check and now still ends this exchange.
    if (m_abort && m_cancelled)
        m_abort();
}

// Remembers the Cancellation it replaces, so scopes can nest. They must end in reverse order on
// the thread that made them.
Cancellation::Scope::Scope(Cancellation *c) : m_previous(t_cancellation)
{
    t_cancellation = c;
}

Cancellation::Scope::~Scope()
{
    t_cancellation = m_previous;
}

Cancellation *Cancellation::current()
{
    return t_cancellation;
}

HttpClient::HttpClient(HttpOptions options)
    : m_options(std::move(options)), m_nam(std::make_unique<QNetworkAccessManager>()),
      m_thread(QThread::currentThread())
{
    // A redirect is handed back as the answer: a 302 gives answered and errorStatus() true, and
    // the request's headers do not travel on to another address.
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

namespace {

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // inherits() compares class names, so this code needs no QtGui header. QApplication matches
    // too, being derived from QGuiApplication; a console program has no such thread and gets
    // false.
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
    case QNetworkReply::ContentReSendError: // closed unanswered, and the body may not go twice
        return QStringLiteral("Connection Closed Gracefully.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("SSL negotiation failed: %1").arg(qtText);
    default:
        return qtText;
    }
}

// Decides which requests Qt may repeat on a new connection. PUT and DELETE count as not repeatable
// here, although HTTP itself calls them idempotent.
bool idempotent(const QByteArray &method)
{
    const QByteArray m = method.toUpper();
    return m == "GET" || m == "HEAD" || m == "OPTIONS";
}

// A request body that can be read once only. Qt sends a request again on a new connection
// when the server closed the old one without answering; it needs to rewind the body for that,
// and this body refuses, so the exchange fails instead of reaching the server twice.
class SendOnceBody : public QIODevice
{
public:
    explicit SendOnceBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    // Counts the bytes not yet read plus what QIODevice holds in its own buffer.
    qint64 bytesAvailable() const override { return m_data.size() - m_pos + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, qint64(m_data.size()) - m_pos);
        // -1 tells the reader that the data has ended; an empty body says so on its first read.
        if (n <= 0)
            return -1;
        memcpy(data, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_pos = 0;
};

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
    // Checked before the request is built, so a thread that is already cancelled causes no
    // traffic.
    Cancellation *cancellation = Cancellation::current();
    if (cancellation && cancellation->cancelled()) {
        response.cancelled = true;
        response.errorMessage = QStringLiteral("Operation cancelled.");
        return response;
    }

    QNetworkRequest req(request.url);
    for (const auto &[name, value] : request.headers)
        req.setRawHeader(name, value);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        // Extra CA certificates are added to a copy of the default configuration, so the system's
        // authorities still count and other connections are unaffected.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!m_options.extraCaCertificates.isEmpty())
            tls.addCaCertificates(m_options.extraCaCertificates);
        req.setSslConfiguration(tls);
    }

    // The reply reads from this body without owning it, so it must live until the reply is done.
    std::unique_ptr<SendOnceBody> onceBody;
    QNetworkReply *reply = nullptr;
    if (idempotent(request.method)) {
        reply = m_nam->sendCustomRequest(req, request.method, request.body);
    } else {
        // A sequential device cannot tell its size, so the length is given here. Without the
        // no-buffering attribute Qt would first copy the body into memory of its own, which it
        // could rewind and send again.
        req.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
        req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        onceBody = std::make_unique<SendOnceBody>(request.body);
        reply = m_nam->sendCustomRequest(req, request.method, onceBody.get());
    }
    QEventLoop loop;
    QTimer connectTimer;
    QTimer readTimer;
    QTimer totalTimer;
    for (QTimer *t : {&connectTimer, &readTimer, &totalTimer}) {
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
    }
    // Set before each abort(): afterwards the reply reports only that it was cancelled, which
    // would not tell a time-out from a user's stop.
    enum class Expired { None, Connect, Read, Total, Cancelled } expired = Expired::None;
    QString sslText;

    // Each sign of progress restarts the read timer. With the default options, pieces 20 s apart
    // never reach the 30 s read limit, yet the total timer still ends the exchange at 120 s.
    auto dataMoving = [&] {
        connectTimer.stop();
        readTimer.start(m_options.readTimeoutMs);
    };
    bool sent = false;
    QObject::connect(reply, &QNetworkReply::requestSent, &loop, [&] {
        sent = true;
        dataMoving();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, dataMoving);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, dataMoving);
    // Only collects the texts. As ignoreSslErrors() is not called, the handshake still fails.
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
    QObject::connect(&totalTimer, &QTimer::timeout, &loop, [&] {
        expired = Expired::Total;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectTimer.start(m_options.connectTimeoutMs);
    totalTimer.start(m_options.totalTimeoutMs);
    if (cancellation) {
        const QPointer<QNetworkReply> watched(reply);
        // This callback runs on the thread that calls cancel(), where the reply must not be
        // touched. It therefore queues the abort to the loop's thread; the call waits there if the
        // loop has not started yet, and is dropped if the loop is destroyed first.
        cancellation->setAbort([&loop, &expired, watched] {
            QMetaObject::invokeMethod(&loop, [&expired, watched] {
                if (watched && !watched->isFinished()) {
                    expired = Expired::Cancelled;
                    watched->abort();
                }
            }, Qt::QueuedConnection);
        });
    }
    // A reply that has already finished will not emit finished() again, so entering the loop would
    // wait for a signal that never comes.
    if (!reply->isFinished())
        loop.exec();
    // Must happen before loop and expired go out of scope. Taking the mutex also waits for a
    // cancel() that is just running the callback.
    if (cancellation)
        cancellation->setAbort({});
    connectTimer.stop();
    readTimer.stop();
    totalTimer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    response.requestSent = sent;
    // The expiry is looked at before the status: if a 200 arrives and the body then stalls, the
    // result is timedOut with answered false and status 0, not half an answer.
    if (expired == Expired::Cancelled) {
        response.cancelled = true;
        response.errorMessage = QStringLiteral("Operation cancelled.");
    } else if (expired != Expired::None) {
        response.timedOut = true;
        response.errorMessage = expired == Expired::Connect ? QStringLiteral("Connect timed out.")
                                : expired == Expired::Read  ? QStringLiteral("Read timed out.")
                                                            : QStringLiteral("Request timed out.");
    } else if (status.isValid()) {
        response.answered = true;
        response.status = status.toInt();
        response.body = reply->readAll();
        response.contentType = reply->rawHeader("Content-Type");
    } else {
        // The collected certificate errors say more than Qt's general text, so they are preferred.
        response.errorMessage = transportMessage(reply->error(), sslText.isEmpty() ? reply->errorString() : sslText);
    }
    reply->deleteLater();
    // The reply goes with the next pass of this thread's event loop; run it now so that a
    // worker without its own loop does not keep it.
    QCoreApplication::sendPostedEvents(reply, QEvent::DeferredDelete);
    return response;
}

} // namespace karvo::net
