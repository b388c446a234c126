#include "integration/TraceabilityWorker.h"

#include "integration/Integracao.h"
#include "platform/db/Database.h"

#include <QPointer>
#include <QThread>

namespace karvo::integration {

TraceabilityWorker *TraceabilityWorker::start(db::Database *database, Job job, QObject *parent)
{
    auto *worker = new TraceabilityWorker(parent);
    const QString name = database ? database->name() : QString();
    QPointer<db::Database> source(database);
    QPointer<TraceabilityWorker> target(worker);
    QThread *thread = QThread::create([source, name, job = std::move(job), target] {
        bool ok = false;
        QString result;
        QString error;
        try {
            if (!source)
                throw IntegrationError(QStringLiteral("Banco de dados não conectado"));
            const std::unique_ptr<db::Database> connection = source->openWorker();
            ScopedDatabaseName scope(name, connection.get());
            result = job(name);
            ok = true;
        } catch (const std::exception &e) {
            error = errorText(e);
        }
        if (target) {
            QMetaObject::invokeMethod(target, [target, ok, result, error] {
                if (!target)
                    return;
                emit target->finished(ok, result, error);
                target->deleteLater();
            }, Qt::QueuedConnection);
        }
    });
    thread->setParent(nullptr);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return worker;
}

} // namespace karvo::integration
