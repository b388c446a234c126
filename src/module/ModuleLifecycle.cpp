#include "module/ModuleLifecycle.h"

#include "module/DataModuleLibrary.h"
#include "module/ModuleGlobals.h"
#include "module/SchemaVersion.h"

#include "common/RotinasBanco.h"
#include "platform/db/Database.h"
#include "platform/io/Clock.h"
#include "platform/lang/Formats.h"
#include "platform/lang/LanguageDispatcher.h"
#include "platform/lang/PlatformTranslations.h"
#include "platform/ui/Dialogs.h"
#include "forms/PesquisasGlobais.h"
#include "forms/U_Erro.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "integration/TraceabilityWorker.h"
#include "station/U_PesagemDIF.h"
#include "soap/IsmpRegistration.h"

#include <QApplication>
#include <QEvent>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QLocale>
#include <QWidget>

#include "module/ModuleStatus.h"
#include "platform/ui/ExceptionEdge.h"

#include <dlfcn.h>
#include <stdexcept>

#include <libpq-fe.h>

QPointer<TDataModule_Library> DataModule_Library;
QPointer<TF_PesagemDIF> F_PesagemDIF;
QPointer<TF_Erro> F_Erro;

namespace {

bool g_loaded = false;
// The outcome of the last DBSync: the station opens only on a synchronised module.
bool g_sincronizado = false;
QString g_falhaSincronizacao = QStringLiteral("DBSync não foi chamado");
// Set once LibExit had to leave a thread running; from then on the code stays loaded.
bool g_fixado = false;
constexpr qint64 kMaxClockDifferenceSecs = 3 * 60 * 60;
// How long LibExit waits for cancelled background work to end.
constexpr int kPrazoEncerramentoMs = 5000;

[[noreturn]] void falha(const QString &texto)
{
    throw std::runtime_error(texto.toStdString());
}

// Keeps this library loaded for the rest of the process: a thread that could not be ended
// still runs its code. Nothing to do when the module is linked into the program itself.
bool fixaBiblioteca()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&fixaBiblioteca), &info) || !info.dli_fname)
        return false;
    Dl_info programa{};
    if (dladdr(dlsym(RTLD_DEFAULT, "main"), &programa) && programa.dli_fname &&
        qstrcmp(programa.dli_fname, info.dli_fname) == 0)
        return true;
    // The reference this takes is never given back, and RTLD_NODELETE keeps the code mapped
    // even after every dlclose.
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

int languageFrom(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 1;
}

// Ends a local event loop when the watched form is really closed (its close handler accepted)
// or goes away. A minimised form is still open: the hide event a minimise sends does not count,
// and neither does a close the form's handler refused.
class CloseWatcher : public QObject
{
public:
    CloseWatcher(QWidget *form, QEventLoop *loop) : QObject(form), m_form(form), m_loop(loop)
    {
        form->installEventFilter(this);
        connect(form, &QObject::destroyed, loop, &QEventLoop::quit);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
            // Decided once the event has been handled: a close can still be refused.
            QMetaObject::invokeMethod(this, [this] {
                if (m_form && !m_form->isVisible())
                    m_loop->quit();
            }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_form;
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

void sincronizaSessao(void *hostConnection);

void ensureLoaded()
{
    if (g_loaded || !QCoreApplication::instance())
        return;
    g_loaded = true;
    karvo::integration::TraceabilityWorker::allowJobs(); // refused since the last release
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        F_Erro = new TF_Erro(nullptr);
        karvo::forms::criaPesquisasGlobais();
    }
    DataModule_Library = new TDataModule_Library(QCoreApplication::instance());
    new karvo::lang::PlatformTranslations(DataModule_Library->siLangDispatcher_Main); // Qt's texts follow the session language
    // So do the numbers and dates of the lookup dialogs' grids.
    QObject::connect(DataModule_Library->siLangDispatcher_Main, &karvo::lang::LanguageDispatcher::languageChanged,
                     DataModule_Library, [](int language) { karvo::forms::formatosPesquisasGlobais(karvo::lang::Formats(language)); });
    // Dates the module shows or reads as short dates are day/month/year with four-digit years.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    karvo::soap::registerIsmpUnits();
}

void sincroniza(void *hostConnection)
{
    g_sincronizado = false;
    g_falhaSincronizacao = QStringLiteral("DBSync não terminou");
    try {
        sincronizaSessao(hostConnection);
    } catch (const std::exception &e) {
        g_falhaSincronizacao = karvo::ui::exceptionText(e);
        throw;
    }
    g_sincronizado = true;
    g_falhaSincronizacao.clear();
}

void sincronizaSessao(void *hostConnection)
{
    if (g_fixado)
        falha(QStringLiteral("O módulo foi encerrado com tarefas ainda em andamento e precisa ser carregado de novo."));
    ensureLoaded();
    if (!DataModule_Library)
        falha(QStringLiteral("O módulo não pôde ser iniciado: o programa hospedeiro não criou o objeto de aplicação."));
    if (F_Erro)
        karvo::forms::installErrorHandler(F_Erro);
    if (!hostConnection)
        falha(QStringLiteral("O programa hospedeiro não informou a conexão com o banco de dados."));
    TDataModule_Library *dm = DataModule_Library;
    karvo::db::Database *db = dm->Database1;

    // An open station may be recording a weighing on the old session from its worker.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *station = qobject_cast<TF_PesagemDIF *>(w))
            station->terminaTrabalhoNoBanco();
    db->close(); // closes every query on it; the host's handle is only forgotten
    db->adopt(static_cast<PGconn *>(hostConnection));
    SchemaVersion::requireCurrent(*db);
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
    if (!g_sincronizado)
        falha(QStringLiteral("O módulo não está conectado ao banco de dados do sistema: %1").arg(g_falhaSincronizacao));
    ensureLoaded();
    // A workstation name the database cannot store would only fail at the first registration.
    VerificaNomeEstacao();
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

bool encerraTarefas(int prazoMs)
{
    const QDeadlineTimer prazo(prazoMs);
    // Running work is cancelled first; the stations then go with the steps they had queued
    // and not started. New reports are refused from here on.
    QList<QPointer<TF_PesagemDIF>> stations;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *station = qobject_cast<TF_PesagemDIF *>(w))
            stations << station;
    (void)karvo::integration::TraceabilityWorker::stopAll(0);
    TGeraEtiquetaTesteira::CancelaTodas();
    for (const QPointer<TF_PesagemDIF> &station : stations)
        delete station.data(); // a station may own others' windows; deleted ones read as null
    F_PesagemDIF.clear();
    TGeraEtiquetaTesteira::CancelaTodas(); // a run a station started while it went
    // Cancelled work ends quickly: reports fail their remaining attempts at once, label runs
    // stop before their next label. Label runs may wait for this thread to show something.
    const bool reportsEnded = karvo::integration::TraceabilityWorker::stopAll(int(qMax<qint64>(0, prazo.remainingTime())));
    const bool labelsEnded = TGeraEtiquetaTesteira::AguardaTermino(int(qMax<qint64>(0, prazo.remainingTime())));
    return reportsEnded && labelsEnded;
}

void releaseAll()
{
    if (!g_loaded)
        return;
    if (!encerraTarefas(kPrazoEncerramentoMs)) {
        // Freeing the data module or letting the host unload the code now would pull it from
        // under a running thread: everything stays as it is and the library stays loaded.
        g_fixado = true;
        karvo::module_status::setPinned(true);
        const bool fixado = fixaBiblioteca();
        falha(QStringLiteral("Tarefas em segundo plano não terminaram em %1 s; o módulo continua carregado%2.")
                  .arg(kPrazoEncerramentoMs / 1000)
                  .arg(fixado ? QString() : QStringLiteral(" (não foi possível fixá-lo na memória)")));
    }
    DefineFabricaConexaoPadrao({});
    g_sincronizado = false;
    g_falhaSincronizacao = QStringLiteral("LibExit já foi chamado");
    karvo::forms::liberaPesquisasGlobais();
    freeGlobal(F_Erro); // it stops being the application's exception handler
    freeGlobal(DataModule_Library);
    g_loaded = false;
}

void reportaFalha(const char *entrada, std::exception_ptr e) noexcept
{
    try {
        QString texto;
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &ex) {
            texto = karvo::ui::exceptionText(ex);
        } catch (...) {
            texto = QStringLiteral("Erro desconhecido");
        }
        karvo::module_status::setFailure(texto.isEmpty() ? QStringLiteral("Erro desconhecido") : texto);
        qCritical("%s: %s", entrada, qUtf8Printable(texto));
        const QCoreApplication *app = QCoreApplication::instance();
        if (qobject_cast<const QApplication *>(app) && QThread::currentThread() == app->thread())
            karvo::ui::reportException(nullptr, e);
    } catch (...) {
        // Nothing may leave the module's edge, not even a failure to report a failure.
    }
}

} // namespace ModuleLifecycle

// The load sequence runs when the host loads the library, after this unit's globals exist.
static const bool s_loadedAtStart = (ModuleLifecycle::ensureLoaded(), true);
