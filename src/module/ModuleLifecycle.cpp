#include "module/ModuleLifecycle.h"

#include "module/DataModuleLibrary.h"
#include "module/ModuleGlobals.h"

#include "common/RotinasBanco.h"
#include "platform/db/Database.h"
#include "platform/io/Clock.h"
#include "platform/lang/LanguageDispatcher.h"
#include "platform/ui/Dialogs.h"
#include "forms/U_Erro.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "integration/TraceabilityWorker.h"
#include "station/U_PesagemDIF.h"

#include <QApplication>
#include <QEvent>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QLocale>
#include <QWidget>

#include <libpq-fe.h>

QPointer<TDataModule_Library> DataModule_Library;
QPointer<TF_PesagemDIF> F_PesagemDIF;
QPointer<TF_Erro> F_Erro;

namespace {

bool g_loaded = false;
constexpr qint64 kMaxClockDifferenceSecs = 3 * 60 * 60;

int languageFrom(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 1;
}

// Ends a local event loop when the watched form closes or goes away.
class CloseWatcher : public QObject
{
public:
    CloseWatcher(QWidget *form, QEventLoop *loop) : QObject(form), m_loop(loop) { form->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
            QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop *m_loop;
};

template <typename T>
void freeGlobal(QPointer<T> &ref)
{
    T *object = ref.data();
    ref.clear();
    delete object;
}

} // namespace

namespace ModuleLifecycle {

void ensureLoaded()
{
    if (g_loaded || !QCoreApplication::instance())
        return;
    g_loaded = true;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        F_Erro = new TF_Erro(nullptr);
    DataModule_Library = new TDataModule_Library(QCoreApplication::instance());
    // Dates the module shows or reads as short dates are day/month/year with four-digit years.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

void sincroniza(void *hostConnection)
{
    ensureLoaded();
    if (F_Erro)
        karvo::forms::installErrorHandler(F_Erro);
    TDataModule_Library *dm = DataModule_Library;
    karvo::db::Database *db = dm->Database1;

    db->close(); // closes every query on it; the host's handle is only forgotten
    db->adopt(static_cast<PGconn *>(hostConnection));
    QString lines;
    LeParametrosSessaoBDE(lines, db);
    db->params() = lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    dm->siLangDispatcher_Main->setActiveLanguage(
        languageFrom(db->paramValue(QStringLiteral("LANGUAGE"), QStringLiteral("1"))));

    // Every connection made from this session (label runs, traceability reports, the
    // station's reconnection) is set up like the module's own, for the session's company.
    dm->InstalaPreparacaoSessao(EmpresaSessao(db).toDouble());
    const QString conninfo = db->sessionConninfo();
    const QStringList params = db->params();
    DefineFabricaConexaoPadrao([conninfo, params] { return karvo::db::Database::openWorker(conninfo, params); });
}

bool relogioDivergente(const QDateTime &servidor, const QDateTime &local)
{
    return local.secsTo(servidor) > kMaxClockDifferenceSecs || servidor.secsTo(local) > kMaxClockDifferenceSecs;
}

void abrePesagemDIF(bool modal)
{
    ensureLoaded();
    auto *form = new TF_PesagemDIF(DataModule_Library ? DataModule_Library->siLangDispatcher_Main : nullptr, nullptr);
    F_PesagemDIF = form;
    if (!modal) {
        form->show();
        return;
    }
    try {
        if (relogioDivergente(DataHoraServidor(), karvo::io::Clock::current().now())) {
            karvo::ui::Dialogs::current().warning(QApplication::applicationDisplayName(),
                                                  QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
        } else {
            runModal(form);
        }
    } catch (...) {
        delete form;
        throw;
    }
    delete form;
}

void runModal(QWidget *form)
{
    QEventLoop loop;
    new CloseWatcher(form, &loop);
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
    if (form->isVisible())
        loop.exec();
}

void releaseAll()
{
    // A station's reports still running go on to their end (the label request comes after
    // the traceability steps), then label runs still printing finish: their code goes with
    // the library.
    QDeadlineTimer prazo(15000);
    auto relatoriosPendentes = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *station = qobject_cast<TF_PesagemDIF *>(w); station && station->servicos() && station->servicos()->ocupado())
                return true;
        return karvo::integration::TraceabilityWorker::running() > 0;
    };
    while (relatoriosPendentes() && !prazo.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    TGeraEtiquetaTesteira::AguardaTermino(15000);
    karvo::integration::TraceabilityWorker::waitForAll(15000);
    DefineFabricaConexaoPadrao({});
    // Forms of the station go with the module: after the library is unloaded none of its
    // code may remain reachable from the application object.
    QList<QPointer<TF_PesagemDIF>> stations;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *station = qobject_cast<TF_PesagemDIF *>(w))
            stations << station;
    for (const QPointer<TF_PesagemDIF> &station : stations)
        delete station.data(); // a station may own others' windows; deleted ones read as null
    F_PesagemDIF.clear();
    freeGlobal(F_Erro); // it stops being the application's exception handler
    freeGlobal(DataModule_Library);
    g_loaded = false;
}

} // namespace ModuleLifecycle

// The load sequence runs when the host loads the library, after this unit's globals exist.
static const bool s_loadedAtStart = (ModuleLifecycle::ensureLoaded(), true);
