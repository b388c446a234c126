/*
 * Runs each job on a thread of its own with its own database connection and reports the outcome
 * through a signal. Both start overloads reduce their input to a StartOptions, and startJob turns
 * that into a counted, registered and cancellable thread. Problems found before the thread exists
 * are carried into it, so the caller always gets a worker and learns of them through finished. The
 * running count serves waitForAll, while the job registry serves stopAll, which cancels and joins.
 * One mutex guards the count, the registry and the refusing flag, and it is not held while a
 * thread is joined.
 */
#include "integration/TraceabilityWorker.h"

#include "integration/Integracao.h"
#include "platform/db/Database.h"

#include "platform/net/HttpClient.h"

#include <QDeadlineTimer>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

namespace karvo::integration {

namespace {

std::mutex g_runningMutex;
std::condition_variable g_runningChanged;
int g_running = 0;
bool g_refusing = false;

// A job's thread and its stop request. The registry owns the thread object: it is deleted only
// after the thread ended, so nothing of a job outlives a successful stopAll().
struct JobControl
{
    // Declared before the thread so that it is destroyed after it: the job's code holds a plain
    // pointer to this member.
    net::Cancellation cancellation;
    std::unique_ptr<QThread> thread;
};
std::list<std::shared_ptr<JobControl>> g_jobs; // guarded by g_runningMutex

// Removes the jobs whose thread has ended; their thread objects are deleted here.
void reapFinished()
{
    // Finished jobs are moved here under the lock, then joined and released without it, so that
    // other threads are not held up by the wait.
    std::list<std::shared_ptr<JobControl>> done;
    {
        std::lock_guard lock(g_runningMutex);
        for (auto it = g_jobs.begin(); it != g_jobs.end();) {
            if ((*it)->thread->isFinished()) {
                done.push_back(*it);
                it = g_jobs.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto &job : done)
        job->thread->wait();
}

struct RunningJob
{
    RunningJob()
    {
        std::lock_guard lock(g_runningMutex);
        ++g_running;
    }
    ~RunningJob()
    {
        {
            std::lock_guard lock(g_runningMutex);
            --g_running;
        }
        // Notifies after the lock is released, so a woken waiter can take the mutex at once.
        g_runningChanged.notify_all();
    }
};

} // namespace

// Waits for the count to reach zero, not for the threads to be joined; a thread may still be
// winding down when this returns true. Only stopAll joins.
bool TraceabilityWorker::waitForAll(int timeoutMs)
{
    std::unique_lock lock(g_runningMutex);
    return g_runningChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_running == 0; });
}

int TraceabilityWorker::running()
{
    std::lock_guard lock(g_runningMutex);
    return g_running;
}

bool TraceabilityWorker::stopAll(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    std::list<std::shared_ptr<JobControl>> jobs;
    {
        std::lock_guard lock(g_runningMutex);
        g_refusing = true;
        jobs = g_jobs;
    }
    // Cancels all jobs before waiting for the first, so that they wind down side by side.
    for (const auto &job : jobs)
        job->cancellation.cancel();
    bool allEnded = true;
    for (const auto &job : jobs)
        allEnded = job->thread->wait(deadline) && allEnded;
    reapFinished();
    return allEnded;
}

void TraceabilityWorker::allowJobs()
{
    std::lock_guard lock(g_runningMutex);
    g_refusing = false;
}

namespace {

struct StartOptions
{
    QString name;
    QString conninfo;
    QStringList params;
    QString openError;
};

} // namespace

static TraceabilityWorker *startJob(StartOptions options, TraceabilityWorker::Job job, TraceabilityWorker *worker);

TraceabilityWorker *TraceabilityWorker::start(db::Database *database, Job job, QObject *parent)
{
    // The session's parameters are read here: the job's thread never touches the owner's
    // connection, which its thread goes on using.
    StartOptions options;
    options.name = database ? database->name() : QString();
    try {
        if (!database)
            throw IntegrationError(QStringLiteral("Banco de dados não conectado"));
        options.conninfo = database->sessionConninfo();
        options.params = database->params();
    } catch (const std::exception &e) {
        // Kept as text instead of thrown, so that a missing or failing connection is reported
        // through finished like any other job error.
        options.openError = errorText(e);
    }
    return startJob(std::move(options), std::move(job), new TraceabilityWorker(parent));
}

TraceabilityWorker *TraceabilityWorker::start(const QString &databaseName, const QString &conninfo,
                                              const QStringList &params, Job job, QObject *parent)
{
    StartOptions options{databaseName, conninfo, params, {}};
    if (conninfo.isEmpty())
        options.openError = QStringLiteral("Banco de dados não conectado");
    return startJob(std::move(options), std::move(job), new TraceabilityWorker(parent));
}

static TraceabilityWorker *startJob(StartOptions options, TraceabilityWorker::Job job, TraceabilityWorker *worker)
{
    // Apart from stopAll, this is the only place that clears ended jobs, so the last one stays
    // registered until the next start.
    reapFinished();
    const QString name = options.name;
    const QString conninfo = options.conninfo;
    const QStringList params = options.params;
    const QString openError = options.openError;

    struct Outcome
    {
        bool ok = false;
        QString result;
        QString error;
    };
    // Written by the job's thread and read only after its finished signal, which is why it needs
    // no lock.
    auto outcome = std::make_shared<Outcome>();
    // Counted before the thread starts, so waitForAll called right after start already sees this
    // job.
    auto counted = std::make_shared<RunningJob>();
    auto control = std::make_shared<JobControl>();
    bool refused = false;
    {
        std::lock_guard lock(g_runningMutex);
        refused = g_refusing;
    }
    // A refused job still gets its thread; it fails at the first check there, so its receiver is
    // told as usual.
    if (refused)
        control->cancellation.cancel();
    // A plain pointer, because control owns the thread and the thread owns the lambda: a shared
    // pointer captured there would form a cycle and neither would be freed.
    net::Cancellation *cancellation = &control->cancellation;
    QThread *thread = QThread::create([outcome, counted, cancellation, name, conninfo, params, openError,
                                       job = std::move(job)]() mutable {
        // Moved into a local so that this reference goes when the body returns, not when the
        // lambda is destroyed. Being declared first, it is released last, after the connection has
        // closed.
        const std::shared_ptr<RunningJob> runs = std::move(counted);
        const net::Cancellation::Scope cancelScope(cancellation);
        try {
            if (cancellation->cancelled())
                throw IntegrationError(QStringLiteral("Operação cancelada: o módulo está sendo encerrado"));
            if (!openError.isEmpty())
                throw IntegrationError(openError);
            const std::unique_ptr<db::Database> connection = db::Database::openWorker(conninfo, params);
            // Declared after the connection, so the name stops resolving to it before it is
            // closed.
            ScopedDatabaseName scope(name, connection.get());
            outcome->result = job(name);
            outcome->ok = true;
        } catch (const std::exception &e) {
            outcome->error = errorText(e);
        }
    });
    // Delivered on the worker's thread once the job's thread has ended; a worker deleted in the
    // meantime (its parent went away) takes the connection with it and gets nothing.
    QObject::connect(thread, &QThread::finished, worker, [worker, outcome] {
        emit worker->finished(outcome->ok, outcome->result, outcome->error);
        worker->deleteLater();
    });
    control->thread.reset(thread);
    {
        std::lock_guard lock(g_runningMutex);
        // Registered before it starts, so stopAll can find it. A thread not yet started does not
        // count as finished, so reapFinished leaves it alone.
        g_jobs.push_back(control);
    }
    thread->start();
    return worker;
}

} // namespace karvo::integration
