#pragma once

// Runs a job on a thread of its own with the caller's connection lent to it, and hands its
// end back on the caller's thread. The connection stays the caller's session, its open
// transaction included, so the job goes on where the caller left off; while the job runs the
// caller's thread stays free (it paints, reads devices, times out) but must not use the
// connection, which refuses statements from any thread other than the job's.
//
//   m_worker->run(*db, [..] { /* statements, on the worker's thread */ },
//                 [..] { /* on the caller's thread, the connection given back */ });
//
// A job may show steps on the caller's thread while it runs (ScreenSteps): they are owned by
// the job's run, not by what posted them, run in the order posted, and all of them run before
// the job's end is delivered, also when finish() delivers it at once. A worker destroyed before
// the end drops the steps still waiting with it.

#include <QObject>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

namespace karvo::db {

class Database;
struct LentConnectionProgress;

class LentConnectionWorker : public QObject
{
    Q_OBJECT
public:
    explicit LentConnectionWorker(QObject *parent = nullptr);
    // Waits for a running job (its end is not delivered any more).
    ~LentConnectionWorker() override;

    // Starts job at once on the worker's thread with db lent to it; done runs on this object's
    // thread once the job returned and db is given back. One job at a time: false (and
    // nothing run) while one runs. The job must not let an exception out; one that does is
    // dropped at the thread's edge.
    bool run(Database &db, std::function<void()> job, std::function<void()> done);

    // Hands steps of the running job to the caller's thread; a copy may be kept by the job.
    class ScreenSteps
    {
    public:
        // From the job's thread: step runs on the caller's thread, after the steps posted before
        // it and before the job's end. From the caller's thread (a job run in place): at once.
        void post(std::function<void()> step) const;

    private:
        friend class LentConnectionWorker;
        LentConnectionWorker *m_worker = nullptr;
        std::shared_ptr<struct LentConnectionProgress> m_progress;
    };
    // The same, with the job given the handle of its steps.
    bool run(Database &db, std::function<void(const ScreenSteps &)> job, std::function<void()> done);
    // A job runs or its end has not been delivered yet.
    bool busy() const { return m_busy; }
    // Waits until the running job returned, gives its connection back and delivers its end
    // here and now. True when none runs any more; false when the job still runs after
    // timeoutMs.
    bool finish(int timeoutMs);

private:
    void deliver();
    void runSteps(const std::shared_ptr<LentConnectionProgress> &progress);

    std::unique_ptr<QThread> m_thread;
    QObject *m_context = nullptr; // lives on m_thread
    bool m_busy = false;
    Database *m_db = nullptr;
    std::function<void()> m_done;
    // Shared with the job, which marks its own return and holds the steps it posted.
    std::shared_ptr<LentConnectionProgress> m_progress;
};

} // namespace karvo::db
