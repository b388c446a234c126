#pragma once

// One HTTP exchange at a time over QNetworkAccessManager, waited for with a local event loop
// and three time-outs: connecting (until the request is on the wire), reading (between two
// pieces of the answer) and an overall deadline for the whole exchange (a server that drips
// its answer cannot hold the caller past it). Certificates are always verified; extra trusted
// CA certificates may be added, nothing turns verification off.
//
// A request that is not idempotent (POST, PUT, PATCH, ...) goes out at most once per send():
// when the server closes the connection without answering, the exchange fails instead of
// being sent again behind the caller's back.
//
// A Cancellation installed on the calling thread ends the exchange under way at once and
// makes every later send() on that thread fail without touching the network.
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

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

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
    // True for a connect, read or overall time-out.
    bool timedOut = false;
    // True when a Cancellation ended the exchange (or refused it).
    bool cancelled = false;
    // True once the whole request was on the wire: a failure after it (a read time-out, the
    // connection closed unanswered) may have reached a server that took the request.
    bool requestSent = false;

    bool errorStatus() const { return answered && (status < 200 || status >= 300); }
    // The body decoded by the charset the answer declares (UTF-8 when it declares none).
    QString text() const;
};

struct HttpOptions
{
    int connectTimeoutMs = 30000;
    int readTimeoutMs = 30000;
    // The whole exchange, from the request to the last byte of the answer.
    int totalTimeoutMs = 120000;
    // Trusted in addition to the system's certificate authorities.
    QList<QSslCertificate> extraCaCertificates;
};

// Whether a secret (a password, a token) may be sent to url: over https always; over plain
// http only to this computer (localhost, 127.0.0.0/8, ::1) or when allowPlainHttp is set.
bool secretsMayGoTo(const QUrl &url, bool allowPlainHttp);

// Reads PEM (or DER) certificates from a file; empty when the file cannot be read.
QList<QSslCertificate> loadCertificates(const QString &path);

// A stop request for the exchanges of one thread. cancel() may be called from any thread; the
// exchange under way on the watched thread is aborted and later ones fail at once.
class Cancellation
{
public:
    void cancel();
    bool cancelled() const { return m_cancelled.load(); }

    // Installs c for the current thread while the scope lives (nullptr: none).
    class Scope
    {
    public:
        explicit Scope(Cancellation *c);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        Cancellation *m_previous;
    };
    static Cancellation *current();

private:
    friend class HttpClient;
    // The abort of the exchange under way; set and cleared by HttpClient::send.
    void setAbort(std::function<void()> abort);

    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::function<void()> m_abort;
};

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
