#include "integration/TraceabilityWorker.h"

#include "integration/Integracao.h"
#include "platform/db/Database.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace karvo::integration {

namespace {

std::mutex g_runningMutex;
std::condition_variable g_runningChanged;
int g_running = 0;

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
        g_runningChanged.notify_all();
    }
};

} // namespace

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

TraceabilityWorker *TraceabilityWorker::start(db::Database *database, Job job, QObject *parent)
{
    auto *worker = new TraceabilityWorker(parent);
    // The session's parameters are read here: the job's thread never touches the owner's
    // connection, which its thread goes on using.
    const QString name = database ? database->name() : QString();
    QString conninfo;
    QStringList params;
    QString openError;
    try {
        if (!database)
            throw IntegrationError(QStringLiteral("Banco de dados não conectado"));
        conninfo = database->sessionConninfo();
        params = database->params();
    } catch (const std::exception &e) {
        openError = errorText(e);
    }

    struct Outcome
    {
        bool ok = false;
        QString result;
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto counted = std::make_shared<RunningJob>();
    QThread *thread = QThread::create([outcome, counted, name, conninfo, params, openError, job = std::move(job)]() mutable {
        const std::shared_ptr<RunningJob> runs = std::move(counted);
        try {
            if (!openError.isEmpty())
                throw IntegrationError(openError);
            const std::unique_ptr<db::Database> connection = db::Database::openWorker(conninfo, params);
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
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return worker;
}

} // namespace karvo::integration
