#pragma once

// Runs one use of the traceability client off the screen's thread. The job runs on a thread of
// its own with a database connection of its own, opened with the session parameters of the
// module's connection; on that thread the module's database name resolves to the job's
// connection, so a client given that name as DataBaseNameLog reads the catalogue and writes
// the call log there (after the station's commit, never inside its transaction). The job's
// steps keep their order; the result is delivered as a signal to the receiver's thread.
//
//   auto *w = TraceabilityWorker::start(Database::find("Data_Base"), [=](const QString &db) {
//       TFMXEcoTrace client(host, port);
//       client.setCodigoEmpresaAutenticacao(empresa);
//       client.setDataBaseNameLog(db);
//       client.setIdentificador(texto);
//       client.EnviaClassificaoAbateEcotraceMETODO(query.get()); // a query created in the job
//       return QString();
//   }, this);
//   connect(w, &TraceabilityWorker::finished, this, ...);
//
// Everything the job touches (client, queries, credentials) is created inside the job.

#include <QObject>
#include <QString>

#include <functional>

namespace karvo::db {
class Database;
}

namespace karvo::integration {

class TraceabilityWorker : public QObject
{
    Q_OBJECT
public:
    // The job gets the database name to use; its answer is the result text. An exception
    // ends it with the exception's text as the error.
    using Job = std::function<QString(const QString &databaseName)>;

    // Starts job at once. The worker object belongs to parent (its thread receives finished)
    // and deletes itself after finished was delivered.
    static TraceabilityWorker *start(db::Database *database, Job job, QObject *parent);
    // The same from a session's parameters read earlier (Database::sessionConninfo() and
    // params()), for a caller that must not touch the module's connection now; the job's
    // connection answers to databaseName on its thread.
    static TraceabilityWorker *start(const QString &databaseName, const QString &conninfo, const QStringList &params,
                                     Job job, QObject *parent);

    // Waits until no job runs any more; false when some still run after timeoutMs.
    static bool waitForAll(int timeoutMs);
    static int running();

    // For unloading the module: refuses new jobs (they end at once with the cancelled error),
    // cancels the running ones (their exchange under way is aborted and every later one fails
    // at once, so their remaining attempts end quickly and are logged as failed) and joins
    // their threads. False when a thread still runs after timeoutMs: the module's code must
    // then stay loaded.
    static bool stopAll(int timeoutMs);
    // Accepts jobs again (the module was set up again after stopAll).
    static void allowJobs();

signals:
    void finished(bool ok, const QString &result, const QString &error);

private:
    explicit TraceabilityWorker(QObject *parent) : QObject(parent) {}
};

} // namespace karvo::integration
