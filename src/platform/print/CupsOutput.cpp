/*
 * Looks up queues, submits raw jobs and reads job states through libcups. Each public call that
 * talks to the server builds a Connection, which resolves the server setting, applies the
 * deadlines and closes the link on every exit, exceptions included. A job passes through lookup,
 * creation, document start, data and finish in that order, and the step that fails decides the
 * stage in the PrintError. The server name is the only state shared between calls.
 */
#include "platform/print/CupsOutput.h"

#include "platform/print/PrintError.h"

#include <mutex>

#include <cups/cups.h>

namespace karvo::print {

namespace {

// Guards g_server, which one thread may set while others are connecting; readers get a copy and
// hold no lock during network traffic.
std::mutex g_mutex;
QString g_server;

// Aborts a request once its time-out passes (the callback's answer 0 means "give up").
int giveUp(http_t *, void *)
{
    return 0;
}

class Connection
{
public:
    explicit Connection(const Deadlines &deadlines)
    {
        const QString configured = cupsServer();
        // The qualified ::cupsServer() is the libcups function, not the one of the same name in
        // this namespace. Its text is copied into a QByteArray because the pointer belongs to
        // libcups.
        const QByteArray server = configured.isEmpty() ? QByteArray(::cupsServer()) : configured.toLocal8Bit();
        QByteArray host = server;
        int port = ippPort();
        // "host:port" (not a socket path, not a bare IPv6 address)
        if (!server.startsWith('/') && server.count(':') == 1) {
            // "printhost:8631" gives host "printhost" and port 8631. "::1" has two colons, so it
            // stays whole and keeps the default port.
            const qsizetype colon = server.indexOf(':');
            host = server.left(colon);
            port = server.mid(colon + 1).toInt();
        }
        m_http = httpConnect2(host.constData(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, deadlines.openMs, nullptr);
        if (!m_http)
            throw PrintError(Stage::Queue,
                             QStringLiteral("the print server %1 does not answer").arg(QString::fromLocal8Bit(server)),
                             0, int(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE));
        // libcups takes seconds: the standard 8000 ms become 8.0. Without the callback's 0 the
        // library could go on waiting after the time-out.
        httpSetTimeout(m_http, deadlines.writeMs / 1000.0, giveUp, nullptr);
    }
    ~Connection() { httpClose(m_http); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    http_t *get() const { return m_http; }

private:
    http_t *m_http = nullptr;
};

QString lastError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

QStringList queueNames(http_t *http)
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(http, &dests);
    QStringList names;
    // Saved instances of a destination ("name/instance") repeat the queue's name; skipping them
    // lists the queue once.
    for (int i = 0; i < count; ++i)
        if (!dests[i].instance)
            names << QString::fromUtf8(dests[i].name);
    cupsFreeDests(count, dests);
    return names;
}

QString defaultQueue(http_t *http)
{
    // A null name asks libcups for the default destination.
    cups_dest_t *dest = cupsGetNamedDest(http, nullptr, nullptr);
    if (!dest)
        throw PrintError(Stage::Queue, QStringLiteral("there is no default printer"), 0, int(cupsLastError()));
    const QString name = QString::fromUtf8(dest->name);
    cupsFreeDests(1, dest);
    return name;
}

} // namespace

void setCupsServer(const QString &server)
{
    std::lock_guard lock(g_mutex);
    g_server = server;
}

QString cupsServer()
{
    std::lock_guard lock(g_mutex);
    return g_server;
}

QStringList cupsQueues(const Deadlines &deadlines)
{
    Connection c(deadlines);
    return queueNames(c.get());
}

QString cupsDefaultQueue(const Deadlines &deadlines)
{
    Connection c(deadlines);
    return defaultQueue(c.get());
}

QString cupsQueueContaining(const QString &text, const Deadlines &deadlines)
{
    Connection c(deadlines);
    // An empty text is contained in any name, so the first queue is returned then.
    const QString wanted = text.toUpper();
    for (const QString &name : queueNames(c.get()))
        if (name.toUpper().contains(wanted))
            return name;
    throw PrintError(Stage::Queue, QStringLiteral("no printer whose name contains %1").arg(text), 0,
                     int(IPP_STATUS_ERROR_NOT_FOUND));
}

int sendRawJob(const QString &queue, const QString &title, const QByteArray &data, const Deadlines &deadlines)
{
    Connection c(deadlines);
    http_t *http = c.get();
    const QByteArray name = queue.toUtf8();
    // Only proves that the queue exists, so that a wrong name fails as Queue before a job is
    // created; the destination itself is freed at once.
    cups_dest_t *dest = cupsGetNamedDest(http, name.constData(), nullptr);
    if (!dest)
        throw PrintError(Stage::Queue, QStringLiteral("no printer named %1").arg(queue), 0, int(cupsLastError()));
    cupsFreeDests(1, dest);

    const QByteArray docName = title.toUtf8();
    const int job = cupsCreateJob(http, name.constData(), docName.constData(), 0, nullptr);
    // Job ids start at 1; 0 means that creation failed, and there is nothing to cancel yet.
    if (job <= 0)
        throw PrintError(Stage::CreateJob, lastError(), 0, int(cupsLastError()));
    if (cupsStartDocument(http, name.constData(), job, docName.constData(), CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
        // Code and text are saved before the cancel, since that request replaces the last error
        // libcups holds for this thread.
        const int code = int(cupsLastError());
        const QString text = lastError();
        cupsCancelJob2(http, name.constData(), job, 0);
        throw PrintError(Stage::Transfer, text, 0, code);
    }
    if (!data.isEmpty() && cupsWriteRequestData(http, data.constData(), size_t(data.size())) != HTTP_STATUS_CONTINUE) {
        const int code = int(cupsLastError());
        const QString text = lastError();
        // The document request is still open on this connection and has to be ended before the
        // cancel can be sent over it.
        cupsFinishDocument(http, name.constData());
        cupsCancelJob2(http, name.constData(), job, 0);
        throw PrintError(Stage::Transfer, text, 0, code);
    }
    // The server's verdict on the document arrives only here. The data has left by now, so the
    // error carries the full size as bytes written.
    if (cupsFinishDocument(http, name.constData()) != IPP_STATUS_OK)
        throw PrintError(Stage::Schedule, lastError(), data.size(), int(cupsLastError()));
    return job;
}

int cupsJobState(const QString &queue, int jobId, const Deadlines &deadlines)
{
    Connection c(deadlines);
    cups_job_t *jobs = nullptr;
    const QByteArray name = queue.toUtf8();
    // Asks for jobs of all users and in all states, since a finished job would be missing from the
    // active list. A failed request gives a count of -1, so the loop is skipped and the result is
    // 0, as for an unknown job.
    const int count = cupsGetJobs2(c.get(), &jobs, name.constData(), 0, CUPS_WHICHJOBS_ALL);
    int state = 0;
    for (int i = 0; i < count; ++i)
        if (jobs[i].id == jobId)
            state = int(jobs[i].state);
    cupsFreeJobs(count, jobs);
    return state;
}

} // namespace karvo::print
