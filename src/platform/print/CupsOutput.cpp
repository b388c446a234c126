/*
 * Talks IPP to a print server through libcups: it lists queues, hands over raw jobs and polls for
 * their end. Each public call that needs the server builds a Connection, whose destructor closes
 * it, and turns failures into a PrintError naming the stage. Sending and confirming are separate
 * calls on separate connections, linked only by the job id that sendRawJob() returns and
 * confirmRawJob() takes. The configured server name is the one piece of state the calls share
 * here, guarded by a mutex.
 */
#include "platform/print/CupsOutput.h"

#include "platform/print/AbortSignal.h"
#include "platform/print/PrintError.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <mutex>

#include <cups/cups.h>

namespace karvo::print {

namespace {

// Guards g_server. cupsServer() returns a copy, so the lock is not held while a connection is
// made.
std::mutex g_mutex;
QString g_server;

// Aborts a request once its time-out passes (the callback's answer 0 means "give up").
int giveUp(http_t *, void *)
{
    return 0;
}

// Owns one HTTP connection. The constructor throws when it cannot connect, and the destructor then
// does not run, so m_http is never null in a finished object.
class Connection
{
public:
    explicit Connection(const Deadlines &deadlines)
    {
        const QString configured = cupsServer();
        // The unqualified name is this namespace's function; ::cupsServer() is the one in libcups,
        // asked when nothing is configured.
        const QByteArray server = configured.isEmpty() ? QByteArray(::cupsServer()) : configured.toLocal8Bit();
        QByteArray host = server;
        int port = ippPort();
        // "host:port" (not a socket path, not a bare IPv6 address)
        if (!server.startsWith('/') && server.count(':') == 1) {
            // print1:8631 becomes host print1 and port 8631. An address such as ::1 has two colons
            // and stays whole, with the default port.
            const qsizetype colon = server.indexOf(':');
            host = server.left(colon);
            port = server.mid(colon + 1).toInt();
        }
        m_http = httpConnect2(host.constData(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, deadlines.openMs, nullptr);
        if (!m_http)
            throw PrintError(Stage::Queue,
                             QStringLiteral("the print server %1 does not answer").arg(QString::fromLocal8Bit(server)),
                             0, int(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE));
        // libcups takes this time-out in seconds, so 8000 ms becomes 8.0.
        httpSetTimeout(m_http, deadlines.writeMs / 1000.0, giveUp, nullptr);
    }
    ~Connection() { httpClose(m_http); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    http_t *get() const { return m_http; }

private:
    http_t *m_http = nullptr;
};

// libcups keeps its last error per thread and later calls overwrite it, so read it before any
// clean-up request.
QString lastError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

// The job's IPP state; 0 when the server does not know it.
int jobState(http_t *http, int jobId)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    // The request goes to whichever server http is connected to; localhost in the URI does not
    // choose it.
    const QByteArray uri = QByteArrayLiteral("ipp://localhost/jobs/") + QByteArray::number(jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char *const wanted[] = {"job-state"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, wanted);
    // cupsDoRequest() frees the request itself, so only the response is deleted below. A failed
    // request also ends as 0, because no state attribute is found.
    ipp_t *response = cupsDoRequest(http, request, "/");
    ipp_attribute_t *state = response ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM) : nullptr;
    const int value = state ? ippGetInteger(state, 0) : 0;
    ippDelete(response);
    return value;
}

QStringList queueNames(http_t *http)
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(http, &dests);
    QStringList names;
    // An entry with an instance is a saved set of options for a queue, not a queue of its own;
    // skipping it keeps such names from appearing twice.
    for (int i = 0; i < count; ++i)
        if (!dests[i].instance)
            names << QString::fromUtf8(dests[i].name);
    cupsFreeDests(count, dests);
    return names;
}

QString defaultQueue(http_t *http)
{
    // A null name asks for the default destination.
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
    // Both sides are upper-cased, so lab finds Warehouse_Label_2. An empty text matches the first
    // queue.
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
    // Looked up only to learn that the queue exists, so a wrong name fails with stage Queue before
    // a job is created.
    cups_dest_t *dest = cupsGetNamedDest(http, name.constData(), nullptr);
    if (!dest)
        throw PrintError(Stage::Queue, QStringLiteral("no printer named %1").arg(queue), 0, int(cupsLastError()));
    cupsFreeDests(1, dest);

    const QByteArray docName = title.toUtf8();
    const int job = cupsCreateJob(http, name.constData(), docName.constData(), 0, nullptr);
    if (job <= 0)
        throw PrintError(Stage::CreateJob, lastError(), 0, int(cupsLastError()));
    // The 1 marks this as the job's last document, and the raw format asks the server to pass the
    // data on unconverted.
    if (cupsStartDocument(http, name.constData(), job, docName.constData(), CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
        // Code and text are saved first, because cancelling the job replaces the last error.
        const int code = int(cupsLastError());
        const QString text = lastError();
        cupsCancelJob2(http, name.constData(), job, 0);
        throw PrintError(Stage::Transfer, text, 0, code);
    }
    // Empty data skips the write and goes straight to finishing the document.
    if (!data.isEmpty() && cupsWriteRequestData(http, data.constData(), size_t(data.size())) != HTTP_STATUS_CONTINUE) {
        const int code = int(cupsLastError());
        const QString text = lastError();
        // The document request is still open on this connection, so it is ended before the cancel
        // request can use the same one.
        cupsFinishDocument(http, name.constData());
        cupsCancelJob2(http, name.constData(), job, 0);
        throw PrintError(Stage::Transfer, text, 0, code);
    }
    // All bytes have been written by now, so this error carries data.size() where the earlier ones
    // carry 0.
    if (cupsFinishDocument(http, name.constData()) != IPP_STATUS_OK)
        throw PrintError(Stage::Schedule, lastError(), data.size(), int(cupsLastError()));
    return job;
}

int cupsJobState(const QString &queue, int jobId, const Deadlines &deadlines)
{
    Q_UNUSED(queue); // a job id names one job on its server
    Connection c(deadlines);
    return jobState(c.get(), jobId);
}

Delivery confirmRawJob(const QString &queue, int jobId, qint64 bytes, const Deadlines &deadlines)
{
    Delivery d;
    d.bytes = bytes;
    d.queue = queue;
    d.jobId = jobId;
    // Both clocks start before the connection is opened, so connecting uses up part of the wait:
    // with 3000 ms allowed and 1000 ms spent connecting, 2000 ms remain for polling.
    const QDeadlineTimer deadline(deadlines.confirmMs);
    QElapsedTimer waited;
    waited.start();
    Connection c(deadlines);
    for (;;) {
        // Cancelled, aborted and completed are 7, 8 and 9, so one comparison covers them; held (4)
        // and stopped (6) are named singly because processing (5) lies between. A 0 keeps the loop
        // going until the deadline.
        d.jobState = jobState(c.get(), jobId);
        // Held and stopped jobs wait for someone at the print server: no point waiting here.
        if (d.jobState >= IPP_JSTATE_CANCELED || d.jobState == IPP_JSTATE_HELD || d.jobState == IPP_JSTATE_STOPPED ||
            deadline.hasExpired())
            break;
        // Looked at after the state, so a job that has already finished is reported as such even
        // if the signal fired. Throwing ends only the wait; the job stays with the server.
        const AbortSignal *abort = currentAbortSignal();
        if (abort && abort->fired())
            throw PrintError(Stage::Schedule, QStringLiteral("the wait for job %1 was cancelled").arg(jobId), bytes);
        // Sleeps 50 ms, or less near the end: with 30 ms left it sleeps 30, and at least 1 so that
        // it does not spin. The state is asked once more after the last sleep.
        QThread::msleep(quint64(qBound(qint64(1), deadline.remainingTime(), qint64(50))));
    }
    d.waitedMs = int(waited.elapsed());
    switch (d.jobState) {
    // Outcome and reason keep their defaults, Printed and None.
    case IPP_JSTATE_COMPLETED:
        d.detail = QStringLiteral("job %1 of %2 completed").arg(jobId).arg(queue);
        return d;
    case IPP_JSTATE_CANCELED:
    case IPP_JSTATE_ABORTED:
        throw PrintError(Stage::Schedule,
                         QStringLiteral("the print server %1 job %2 of %3")
                             .arg(d.jobState == IPP_JSTATE_CANCELED ? QStringLiteral("cancelled") : QStringLiteral("aborted"))
                             .arg(jobId)
                             .arg(queue),
                         bytes, d.jobState);
    // Reached with 0, pending, held, processing or stopped. The job may still print later, so this
    // is a result and not an error.
    default:
        d.outcome = Delivery::Outcome::NotConfirmed;
        d.reason = Delivery::Unconfirmed::SpoolerPending;
        d.deadlineMs = deadlines.confirmMs;
        d.detail = QStringLiteral("job %1 of %2 not finished after %3 ms (job state %4)")
                       .arg(jobId)
                       .arg(queue)
                       .arg(d.waitedMs)
                       .arg(d.jobState);
        return d;
    }
}

} // namespace karvo::print
