/*
 * Runs a step on the application object's thread and returns once it has finished.
 */
#include "labels/NaTela.h"

#include <QCoreApplication>
#include <QThread>

void ExecutaNaTela(const std::function<void()> &passo)
{
    QCoreApplication *app = QCoreApplication::instance();
    // A blocking queued call to the current thread would deadlock, so this case runs directly.
    if (!app || QThread::currentThread() == app->thread()) {
        passo();
        return;
    }
    QMetaObject::invokeMethod(app, passo, Qt::BlockingQueuedConnection);
}
