/*
 * Lends a connection to a job on a second thread and brings the job's steps and its end back to
 * the owner's thread. run() lends the connection and queues the job; the end arrives through the
 * event loop or earlier through finish(), and both go through deliver(). The two threads share one
 * LentConnectionProgress per run, and comparing its pointer with m_progress tells a queued call
 * whether its run is still the current one.
 */
#include "platform/db/LentConnectionWorker.h"

#include "platform/db/Database.h"

#include <QDeadlineTimer>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace karvo::db {

// The mutex guards done and steps. Shared ownership keeps this alive for queued calls that arrive
// after the run was delivered.
struct LentConnectionProgress
{
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    // Posted by the job, not yet run on the caller's thread.
    std::deque<std::function<void()>> steps;
};

LentConnectionWorker::LentConnectionWorker(QObject *parent) : QObject(parent) {}

// quit() only ends the event loop, so wait() lasts until a job under way has returned. Only then
// can the context be deleted from this thread and the connection be taken back.
LentConnectionWorker::~LentConnectionWorker()
{
    if (!m_thread)
        return;
    m_thread->quit();
    m_thread->wait();
    delete m_context;
    if (m_busy && m_db)
        m_db->lendTo(nullptr);
}

bool LentConnectionWorker::run(Database &db, std::function<void()> job, std::function<void()> done)
{
    return run(
        db, [job = std::move(job)](const ScreenSteps &) { job(); }, std::move(done));
}

bool LentConnectionWorker::run(Database &db, std::function<void(const ScreenSteps &)> job, std::function<void()> done)
{
    if (m_busy)
        return false;
    if (!m_thread) {
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("lent-connection"));
        // Has no parent, because Qt refuses to move an object with a parent to another thread.
        m_context = new QObject;
        m_context->moveToThread(m_thread.get());
        m_thread->start();
    }
    m_busy = true;
    m_db = &db;
    m_done = std::move(done);
    m_progress = std::make_shared<LentConnectionProgress>();
    ScreenSteps steps;
    steps.m_worker = this;
    steps.m_progress = m_progress;
    // Lent before the job is queued, so the job's first statement already finds the connection
    // usable on its thread.
    db.lendTo(m_thread.get());
    QMetaObject::invokeMethod(
        m_context,
        [this, job = std::move(job), steps, progress = m_progress] {
            try {
                job(steps);
            } catch (...) {
                // the job answers its own failures; nothing may cross the thread's edge
            }
            {
                std::lock_guard lock(progress->mutex);
                progress->done = true;
            }
            progress->returned.notify_all();
            QMetaObject::invokeMethod(
                this,
                [this, progress] {
                    // False when finish() delivered this run first, even if another run has
                    // started since.
                    if (m_progress == progress)
                        deliver();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

void LentConnectionWorker::ScreenSteps::post(std::function<void()> step) const
{
    if (!m_worker || QThread::currentThread() == m_worker->thread()) {
        step();
        return;
    }
    {
        std::lock_guard lock(m_progress->mutex);
        m_progress->steps.push_back(std::move(step));
    }
    LentConnectionWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, progress = m_progress] { worker->runSteps(progress); }, Qt::QueuedConnection);
}

void LentConnectionWorker::runSteps(const std::shared_ptr<LentConnectionProgress> &progress)
{
    // Steps of a job whose end was delivered have all run with it.
    if (m_progress != progress)
        return;
    for (;;) {
        std::function<void()> step;
        {
            std::lock_guard lock(progress->mutex);
            if (progress->steps.empty())
                return;
            // Taken out under the lock but run without it, so the job can go on posting while a
            // step runs.
            step = std::move(progress->steps.front());
            progress->steps.pop_front();
        }
        step();
        if (m_progress != progress)
            return;
    }
}

bool LentConnectionWorker::finish(int timeoutMs)
{
    if (!m_busy)
        return true;
    {
        std::unique_lock lock(m_progress->mutex);
        // Steps posted during this wait stay queued, as it blocks the thread that runs them;
        // deliver() runs them afterwards.
        if (!m_progress->returned.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                           [this] { return m_progress->done; }))
            return false;
    }
    deliver();
    return true;
}

void LentConnectionWorker::deliver()
{
    // Whatever the job showed comes first, in its order.
    const std::shared_ptr<LentConnectionProgress> progress = m_progress;
    runSteps(progress);
    m_db->lendTo(nullptr);
    m_db = nullptr;
    m_busy = false;
    m_progress.reset();
    // Moved out after the state is cleared, so done may call run() again at once.
    const std::function<void()> done = std::exchange(m_done, {});
    if (done)
        done();
}

} // namespace karvo::db
