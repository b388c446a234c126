/*
 * Sends the reports and prints the labels that registrations owe, away from the thread that owns
 * the Deliverer. Requests are queued as a job, which runs on a worker with its own database, and a
 * completion, which runs back on the Deliverer's thread; one job runs at a time. Labels claimed by
 * a job start when it ends, each followed by a separate watcher, so they may print while later
 * jobs run. Call attach before the first request, because it supplies the connection settings the
 * workers use. Failed work is picked up again by a retry timer and a periodic scan.
 */
#include "delivery/Deliverer.h"

#include "delivery/EtiquetaCarcaca.h"
#include "delivery/Relatorios.h"

#include "integration/Integracao.h"
#include "integration/TraceabilityWorker.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/net/HttpClient.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <climits>

namespace karvo::delivery {

namespace {

using integration::TraceabilityWorker;

// Code running without a current Cancellation is never taken as cancelled.
bool cancelled()
{
    const net::Cancellation *c = net::Cancellation::current();
    return c && c->cancelled();
}

// One report row claimed, sent and recorded in the claim's own transaction (claimReportRow).
template <typename Claim> void deliverOne(db::Database &claims, const Deliverer::Context &c, Claim claim)
{
    // The transaction stays open while the report is sent. If the station dies midway, the server
    // undoes the claim and the row can be claimed again.
    claims.startTransaction();
    try {
        const std::optional<WorkItem> row = claim();
        // The claim may come back empty, for the row was listed earlier and its state can have
        // changed since.
        if (!row || cancelled()) {
            claims.rollback();
            return;
        }
        const ReportOutcome outcome = EnviaRelatorio(*row, c.databaseName);
        recordReport(claims, *row, outcome, c.settings.firstRetrySeconds, c.settings.maxRetrySeconds);
        claims.commit();
    } catch (...) {
        // The connection itself may be what failed. Rolling back without a live transaction could
        // throw in its turn and replace the first error.
        if (claims.isConnected() && claims.inTransaction())
            claims.rollback();
        throw;
    }
}

// The registration's reports in their order, then its label taken for printing.
void deliverRegistration(db::Database &work, const Deliverer::Context &c, qint64 registrationId,
                         Deliverer::JobResult &r)
{
    // Claims have their own connection, so their transactions and rollbacks stay apart from what
    // is read through work.
    const std::unique_ptr<db::Database> claims = db::Database::openWorker(c.conninfo, c.params);
    const QList<WorkItem> rows = registrationWork(*claims, registrationId);
    // A registration with nothing but labels skips this early summary and reports only the one at
    // the end.
    if (r.progress && std::any_of(rows.begin(), rows.end(), [](const WorkItem &w) { return w.kind != Kind::Label; }))
        r.progress(summary(work, c.workstation));
    for (const WorkItem &row : rows) {
        if (row.kind == Kind::Label || row.state != State::Pending)
            continue;
        deliverOne(*claims, c, [&] { return claimReportRow(*claims, row.id); });
    }
    for (const WorkItem &row : rows) {
        if (row.kind != Kind::Label || row.state != State::Pending || cancelled())
            continue;
        // The label is only claimed here; startLabel prints it once the job has ended. The false
        // marks it as an original, where reprint passes true.
        if (const std::optional<qint64> print = claimLabel(*claims, row.id, c.workstation, c.mark))
            r.labels << Deliverer::LabelStart{*print, row, false};
    }
    r.summary = summary(work, c.workstation);
}

// Every due report of the workstation, each once in this round; at a station's start every
// pending one that another station left (this station's own go with their registration).
void deliverDue(db::Database &work, const Deliverer::Context &c, bool anyDue, Deliverer::JobResult &r)
{
    const std::unique_ptr<db::Database> claims = db::Database::openWorker(c.conninfo, c.params);
    for (const qint64 id : dueReports(*claims, c.workstation, anyDue, anyDue ? c.mark : 0)) {
        // Rows not reached yet are left unclaimed, and the summary below is still taken.
        if (cancelled())
            break;
        deliverOne(*claims, c, [&] { return claimReportRow(*claims, id); });
    }
    r.summary = summary(work, c.workstation);
}

// The field now is left out on purpose: it moves with every reading and would make each summary
// look changed.
bool sameCounts(const Summary &a, const Summary &b)
{
    return a.pending == b.pending && a.failed == b.failed && a.unanswered == b.unanswered &&
           a.nextAttempt == b.nextAttempt;
}

} // namespace

// The mark is drawn from 1 to INT_MAX - 1, so it is never the 0 that deliverDue passes for an
// ordinary scan.
Deliverer::Deliverer(const QString &databaseName, const QString &workstation, int company, DeliverySettings settings,
                     QObject *parent)
    : QObject(parent), m_mark(int(QRandomGenerator::system()->bounded(1, INT_MAX)))
{
    m_context.databaseName = databaseName;
    m_context.workstation = workstation;
    m_context.company = company;
    m_context.mark = m_mark;
    m_context.settings = settings;
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { scan(false); });
    // A setting of 0 or less becomes one second, since a zero interval would fire without pause.
    m_periodicScan.setInterval(std::max(1, settings.scanSeconds) * 1000);
    connect(&m_periodicScan, &QTimer::timeout, this, [this] { scan(false); });
}

Deliverer::~Deliverer() = default;

void Deliverer::attach(db::Database &station)
{
    m_context.conninfo = station.sessionConninfo();
    m_context.params = station.params();
    // The advisory lock belongs to the station's session. It lasts until detach or the end of that
    // session, when the server drops it by itself, even after a crash.
    db::Query q(&station, QStringLiteral("SELECT pg_try_advisory_lock(:chave, :marca) tomada"));
    q.paramByName(QStringLiteral("chave")).setAsInteger(kStationMarkKey);
    q.paramByName(QStringLiteral("marca")).setAsInteger(m_mark);
    q.open();
    q.close();
}

// Only the session that took the lock can release it, so this needs the same database that attach
// was given. Errors become a warning, so that closing the station goes on.
void Deliverer::detach(db::Database &station)
{
    try {
        if (!station.isConnected() || station.isLent())
            return;
        db::Query q(&station, QStringLiteral("SELECT pg_advisory_unlock(:chave, :marca) solta"));
        q.paramByName(QStringLiteral("chave")).setAsInteger(kStationMarkKey);
        q.paramByName(QStringLiteral("marca")).setAsInteger(m_mark);
        q.open();
        q.close();
    } catch (const std::exception &e) {
        qWarning("station mark not released: %s", e.what());
    }
}

// Printing labels count as well, because they outlive the job that claimed them.
bool Deliverer::busy() const
{
    return m_running || !m_queue.empty() || m_labelsPrinting > 0;
}

void Deliverer::start(const QDate &day)
{
    enqueue(
        [day](db::Database &work, const Context &c, JobResult &r) {
            // Abandoned labels are marked first, so the list read next already shows them as
            // interrupted.
            interruptAbandonedLabels(work, c.workstation);
            // What this station registered since it opened is its own to deliver.
            r.items = openWork(work, c.workstation, day, c.mark);
            r.summary = summary(work, c.workstation);
        },
        [this](const JobResult &r) {
            emit openWorkFound(r.items);
            if (r.summary && r.summary->pending + r.summary->failed > 0)
                scan(true);
        });
    // The timer starts at once and does not wait for the job above; a scan it asks for queues
    // behind that job.
    m_periodicScan.start();
}

void Deliverer::deliver(qint64 registrationId)
{
    if (registrationId <= 0)
        return;
    enqueue([registrationId](db::Database &work, const Context &c,
                             JobResult &r) { deliverRegistration(work, c, registrationId, r); },
            [](const JobResult &) {});
}

void Deliverer::scan(bool anyDue)
{
    // One scan waiting is enough: it takes every row due when it runs.
    if (m_scanQueued && !anyDue)
        return;
    // The completion clears this flag, and it runs after a failed job too, so one failure cannot
    // hold back later scans. A scan with anyDue is queued regardless, because an ordinary one
    // takes fewer rows.
    m_scanQueued = true;
    enqueue([anyDue](db::Database &work, const Context &c, JobResult &r) { deliverDue(work, c, anyDue, r); },
            [this](const JobResult &) { m_scanQueued = false; });
}

void Deliverer::resend(qint64 workId)
{
    enqueue([workId](db::Database &work, const Context &c,
                     JobResult &r) { r.accepted = karvo::delivery::resend(work, workId, c.workstation); },
            [this, workId](const JobResult &r) {
                // The answer is sent in every case, with false when the job failed. An accepted
                // row is scanned for at once and need not wait for the timer.
                emit resendDone(workId, r.accepted);
                if (r.accepted)
                    scan(false);
            });
}

void Deliverer::reprint(qint64 labelId, const QString &reason)
{
    enqueue(
        [labelId, reason](db::Database &work, const Context &c, JobResult &r) {
            const std::optional<WorkItem> label = workItem(work, labelId);
            // An unknown id or a row that is not a label leaves accepted false, and reprintDone
            // passes that on.
            if (!label || label->kind != Kind::Label)
                return;
            if (const std::optional<qint64> print = claimReprint(work, labelId, reason, c.workstation, c.mark)) {
                r.labels << LabelStart{*print, *label, true};
                r.accepted = true;
            }
        },
        [this, labelId](const JobResult &r) { emit reprintDone(labelId, r.accepted); });
}

void Deliverer::readOpenWork(const QDate &day)
{
    enqueue([day](db::Database &work, const Context &c,
                  JobResult &r) { r.items = openWork(work, c.workstation, day); },
            [this](const JobResult &r) { emit openWorkRead(r.items); });
}

// The completion runs whether the job succeeded or not, so it must cope with a result that was
// filled only in part or not at all.
void Deliverer::enqueue(Job job, std::function<void(const JobResult &)> done)
{
    m_queue.push_back(Queued{std::move(job), std::move(done)});
    runNext();
}

void Deliverer::runNext()
{
    if (m_running || m_queue.empty())
        return;
    Queued next = std::move(m_queue.front());
    m_queue.pop_front();
    m_running = true;
    // Both the worker and the completion hold the result, so it outlives whichever ends first. The
    // completion reads it only after the worker has finished.
    auto result = std::make_shared<JobResult>();
    // Called from the worker, so the summary is posted to the Deliverer's thread, where
    // takeSummary may touch the timer and emit signals. A summary for a Deliverer already gone is
    // dropped.
    result->progress = [self = QPointer<Deliverer>(this)](const Summary &s) {
        QMetaObject::invokeMethod(
            self, [self, s] { if (self) self->takeSummary(s); }, Qt::QueuedConnection);
    };
    // A copy, so that the worker does not read m_context while the Deliverer's thread uses it.
    const Context context = m_context;
    auto *worker = TraceabilityWorker::start(
        context.databaseName, context.conninfo, context.params,
        [context, result, job = std::move(next.job)](const QString &name) {
            db::Database *work = integration::ScopedDatabaseName::resolve(name);
            if (!work)
                throw integration::IntegrationError(QStringLiteral("Banco de dados não conectado"));
            job(*work, context, *result);
            return QString();
        },
        this);
    connect(worker, &TraceabilityWorker::finished, this,
            [this, result, done = std::move(next.done)](bool ok, const QString &, const QString &error) {
                // Cleared before the completion runs, because that may queue a job and start it
                // through runNext. The runNext further down then finds a job running and returns.
                m_running = false;
                if (!ok) {
                    qWarning("delivery job failed: %s", qUtf8Printable(error));
                    emit jobFailed(error);
                    // What it was to do stays owed: looked for again after the first wait.
                    if (!m_retry.isActive())
                        m_retry.start(m_context.settings.firstRetrySeconds * 1000);
                }
                // Labels are started even when the job failed afterwards: they are already claimed
                // for this station.
                for (const LabelStart &label : std::as_const(result->labels))
                    startLabel(label);
                if (result->summary)
                    takeSummary(*result->summary);
                done(*result);
                runNext();
                checkIdle();
            });
}

void Deliverer::takeSummary(const Summary &s)
{
    // Shown while a registration's reports go (they are pending then) and when they are done.
    const bool changed = !sameCounts(s, m_summary);
    m_summary = s;
    if (s.failed > 0 && s.nextAttempt.isValid() && s.now.isValid()) {
        // The server's clock decides when a row is due; the wait is measured against it.
        const qint64 ms = std::max<qint64>(0, s.now.msecsTo(s.nextAttempt)) + 1000;
        // A next attempt 30 seconds ahead gives 31000 ms, one already past gives 1000. A running
        // timer is only ever brought forward: 120 seconds left becomes 31, while 10 seconds left
        // stays.
        if (!m_retry.isActive() || m_retry.remainingTime() > ms)
            m_retry.start(int(std::min<qint64>(ms, INT_MAX)));
    }
    if (changed)
        emit summaryChanged(s);
}

void Deliverer::startLabel(const LabelStart &start)
{
    const QString conninfo = m_context.conninfo;
    const int empresa = m_context.company;
    // The run opens its own connection on its thread, set up as every connection of the module,
    // working for the station's company.
    FabricaConexao fabrica = [conninfo, empresa] {
        // The factory holds copies of the connection string and company and not the Deliverer, so
        // it does not depend on the Deliverer's lifetime.
        auto conexao = db::Database::openWorker(conninfo, {});
        conexao->execute(QStringLiteral("CALL pkg_karvo.set_empresa(:e)"), {{QStringLiteral("e"), empresa}});
        return conexao;
    };
    std::shared_ptr<AndamentoEtiqueta> run;
    QString falha;
    try {
        // If the run cannot be created, run stays null and falha holds the reason. The watcher is
        // started all the same, so the print is recorded as failed.
        run = TGeraEtiquetaTesteira::CriarEtq(ImprimeEtiquetaCarcaca(start.label, start.copy), false, fabrica);
    } catch (const std::exception &e) {
        falha = integration::errorText(e);
    }
    ++m_labelsPrinting;
    auto outcome = std::make_shared<PrintOutcome>();
    // Filled in beforehand as a failure, which is what labelEnded reports when there was no run.
    auto fim = std::make_shared<LabelRunEnd>(LabelRunEnd{LabelOutcome::Failed, falha, {}});
    const qint64 printId = start.printId;
    // The run's end is recorded from a worker of its own, whatever happens to this station
    // meanwhile.
    auto *watcher = TraceabilityWorker::start(
        m_context.databaseName, m_context.conninfo, m_context.params,
        [run, falha, printId, outcome, fim](const QString &name) {
            if (run) {
                // Looks every 20 ms for the end of the run. After a cancellation the run gets up
                // to 5 seconds more, counted once from the moment it is noticed; if it has still
                // not ended, the print is recorded as interrupted.
                std::optional<QDeadlineTimer> fimCancelado;
                while (!run->processoTerminado) {
                    if (cancelled() && !fimCancelado)
                        fimCancelado = QDeadlineTimer(5000);
                    if (fimCancelado && fimCancelado->hasExpired())
                        break;
                    QThread::msleep(20);
                }
                *outcome = run->processoTerminado ? desfechoEtiqueta(*run)
                                                  : PrintOutcome{State::Interrupted, TGeraEtiquetaTesteira::kTextoCancelada, {}};
                *fim = run->processoTerminado ? run->end()
                                              : LabelRunEnd{LabelOutcome::Failed, TGeraEtiquetaTesteira::kTextoCancelada, {}};
            } else {
                *outcome = PrintOutcome{State::Failed, falha, {}};
            }
            // The database is needed only now. The outcome is already set, so labelEnded carries
            // it even when it cannot be recorded.
            db::Database *work = integration::ScopedDatabaseName::resolve(name);
            if (!work)
                throw integration::IntegrationError(QStringLiteral("Banco de dados não conectado"));
            recordPrint(*work, printId, *outcome);
            return QString();
        },
        this);
    connect(watcher, &TraceabilityWorker::finished, this, [this, outcome, fim](bool ok, const QString &, const QString &error) {
        // Done on success and failure alike; otherwise busy would stay true for good.
        --m_labelsPrinting;
        if (!ok) {
            qWarning("label outcome not recorded: %s", qUtf8Printable(error));
            emit jobFailed(error);
        }
        emit labelEnded(*outcome, *fim);
        checkIdle();
    });
}

void Deliverer::checkIdle()
{
    // A job that claims one label is not idle when it ends, as m_labelsPrinting is then 1; idle
    // follows when that label's watcher finishes.
    if (!busy())
        emit idle();
}

} // namespace karvo::delivery
