// The label runs in progress and the generator's other background work: starting a run on its
// own thread, counting what has not ended, waiting for it and cancelling it when the module is
// unloaded, and the run's database connection, which a cancellation cuts off.

#include "labels/U_GeraEtiquetaProducao.h"

#include "labels/ErroEtiqueta.h"
#include "labels/LabelBackgroundWork.h"
#include "labels/SecaoImpressao.h"

#include "platform/db/Database.h"
#include "platform/print/AbortSignal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <libpq-fe.h>
#include <sys/socket.h>

using karvo::db::Database;

namespace {

std::mutex g_mutex;
std::condition_variable g_fim;
int g_ativas = 0;
std::set<TGeraEtiquetaTesteira *> g_execucoes; // the runs that have not ended yet
std::set<std::shared_ptr<LabelBackgroundWork>> g_tarefas; // other work that has not ended yet
FabricaConexao g_fabricaPadrao;

} // namespace

void BeginLabelBackgroundWork(const std::shared_ptr<LabelBackgroundWork> &work)
{
    std::lock_guard lock(g_mutex);
    ++g_ativas;
    g_tarefas.insert(work);
}

void EndLabelBackgroundWork(const std::shared_ptr<LabelBackgroundWork> &work)
{
    std::lock_guard lock(g_mutex);
    g_tarefas.erase(work);
    --g_ativas;
    g_fim.notify_all();
}

const QString TGeraEtiquetaTesteira::kTextoCancelada =
    QStringLiteral("Etiqueta NÃO impressa: a impressão foi interrompida porque o módulo de pesagem foi encerrado.");

void DefineFabricaConexaoPadrao(FabricaConexao fabrica)
{
    std::lock_guard lock(g_mutex);
    g_fabricaPadrao = std::move(fabrica);
}

int TGeraEtiquetaTesteira::ExecucoesAtivas()
{
    std::lock_guard lock(g_mutex);
    return g_ativas;
}

bool TGeraEtiquetaTesteira::AguardaTermino(int timeoutMs)
{
    const QDeadlineTimer prazo(timeoutMs);
    QCoreApplication *app = QCoreApplication::instance();
    const bool naTela = app && QThread::currentThread() == app->thread();
    for (;;) {
        {
            std::unique_lock lock(g_mutex);
            if (g_ativas == 0)
                return true;
            if (prazo.hasExpired())
                return false;
            if (!naTela) {
                g_fim.wait_for(lock, std::chrono::milliseconds(qMin<qint64>(50, prazo.remainingTime())));
                continue;
            }
        }
        // Runs may be waiting for this thread to show something.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

void TGeraEtiquetaTesteira::CancelaTodas()
{
    CancelaTodas(kTextoCancelada);
}

void TGeraEtiquetaTesteira::CancelaTodas(const QString &texto)
{
    {
        std::lock_guard lock(g_mutex);
        for (TGeraEtiquetaTesteira *run : g_execucoes)
            run->interrompe(texto);
        for (const auto &work : g_tarefas) {
            work->cancelled = true;
            work->abort->fire();
        }
    }
    SecaoImpressao.Acorda();
    AguardaTermino(2000);
}

void TGeraEtiquetaTesteira::interrompe(const QString &texto)
{
    if (!m_andamento->cancelado)
        m_textoCancelada = texto;
    m_andamento->cancelado = true;
    m_andamento->terminar = true;
    m_interrompe->fire();
    // A statement waiting on the server (even one that never answers) ends with a connection
    // error; shutdown, unlike close, leaves the descriptor to its owner.
    if (m_socketBanco >= 0)
        ::shutdown(m_socketBanco, SHUT_RDWR);
}

std::shared_ptr<AndamentoEtiqueta> TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta &etq, bool etqInterna, FabricaConexao fabrica)
{
    auto *run = new TGeraEtiquetaTesteira(etq, etqInterna, std::move(fabrica));
    std::shared_ptr<AndamentoEtiqueta> andamento = run->m_andamento;
    {
        std::lock_guard lock(g_mutex);
        ++g_ativas;
        g_execucoes.insert(run);
    }
    const auto encerra = [run] {
        {
            std::lock_guard lock(g_mutex);
            g_execucoes.erase(run);
        }
        delete run; // the run frees itself
        std::lock_guard lock(g_mutex);
        --g_ativas;
        g_fim.notify_all();
    };
    try {
        std::thread([run, encerra] {
            run->Execute();
            encerra();
        }).detach();
    } catch (...) {
        if (run->m_lugar)
            SecaoImpressao.Cancela(*run->m_lugar);
        andamento->processoTerminado = true;
        encerra();
        throw;
    }
    return andamento;
}

void TGeraEtiquetaTesteira::abreConexao()
{
    FabricaConexao fabrica = m_fabrica;
    if (!fabrica) {
        std::lock_guard lock(g_mutex);
        fabrica = g_fabricaPadrao;
    }
    std::unique_ptr<Database> conexao;
    if (fabrica) {
        conexao = fabrica();
    } else {
        Database *origem = Database::find(dataBaseNameThread);
        if (!origem)
            throw ErroEtiqueta(QStringLiteral("Banco de dados ") + dataBaseNameThread + QStringLiteral(" não conectado."));
        conexao = origem->openWorker();
    }
    if (!conexao || !conexao->handle())
        throw ErroEtiqueta(QStringLiteral("Banco de dados não conectado."));
    std::lock_guard lock(g_mutex);
    m_db = std::move(conexao);
    m_socketBanco = PQsocket(m_db->handle());
    if (cancelado() && m_socketBanco >= 0)
        ::shutdown(m_socketBanco, SHUT_RDWR);
}

void TGeraEtiquetaTesteira::fechaConexao()
{
    {
        std::lock_guard lock(g_mutex);
        m_socketBanco = -1;
    }
    m_db.reset();
}
