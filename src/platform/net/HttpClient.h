#pragma once

// One HTTP exchange at a time over QNetworkAccessManager, waited for with a local event loop
// and two time-outs: connecting (until the request is on the wire) and reading (between two
// pieces of the answer). Certificates are always verified; extra trusted CA certificates may
// be added, nothing turns verification off.
//
// Threads: the client belongs to the thread that created it and is used only there. send()
// blocks that thread, so it is meant for worker threads; on the user-interface thread of a GUI
// application it refuses to run (the operator's screen never waits on the network).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QThread;

namespace karvo::net {

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers; // sent in this order
    QByteArray body;
};

struct HttpResponse
{
    // True when the server answered with a status line; false for a transport failure.
    bool answered = false;
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    // Transport failure, worded like the sockets layer reports it ("Socket Error # 111
    // Connection refused.", "Connect timed out.", "Read timed out.").
    QString errorMessage;
    // True for a connect or read time-out.
    bool timedOut = false;

    bool errorStatus() const { return answered && (status < 200 || status >= 300); }
    // The body decoded by the charset the answer declares (UTF-8 when it declares none).
    QString text() const;
};

struct HttpOptions
{
    int connectTimeoutMs = 30000;
    int readTimeoutMs = 30000;
    // Trusted in addition to the system's certificate authorities.
    QList<QSslCertificate> extraCaCertificates;
};

// Reads PEM (or DER) certificates from a file; empty when the file cannot be read.
QList<QSslCertificate> loadCertificates(const QString &path);

class HttpClient
{
public:
    explicit HttpClient(HttpOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    HttpOptions &options() { return m_options; }
    const HttpOptions &options() const { return m_options; }

    HttpResponse send(const HttpRequest &request);
    // The thread the client belongs to.
    QThread *thread() const { return m_thread; }

private:
    HttpOptions m_options;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    QThread *m_thread;
};

} // namespace karvo::net
