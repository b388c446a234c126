#pragma once

// The label generator: one background run per label request. CriarEtq copies the request and
// starts the run at once; the run goes through the requested labels (box number, second copy,
// printing with the primary and secondary layouts, progress on the caller's screen) and frees
// itself at the end. Everything the operator sees goes through synchronous calls to the
// user-interface thread. Runs that print straight to a port hold the print lock from their
// first send to their end, in request order (each takes its place when it is requested). The run's database work uses a connection of its own, never the
// module's connection (which may be inside the station's open transaction).

#include "labels/Etiqueta.h"
#include "labels/LabelOutcome.h"
#include "labels/LabelRunContext.h"
#include "labels/LoteEntrada.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace karvo::print {
class AbortSignal;
}
class LabelDeliveries;

namespace karvo::db {
class Database;
class Query;
}

// Opens the run's own database connection; called on the label thread.
using FabricaConexao = std::function<std::unique_ptr<karvo::db::Database>()>;

// Installs the connection factory that runs use when their caller gives none (the module
// installs one that sets the connection up as its own). Without one, a run opens a worker
// connection with the session parameters of the database named in the request.
void DefineFabricaConexaoPadrao(FabricaConexao fabrica);

// What the caller may watch of a run; it stays valid after the run has freed itself.
struct AndamentoEtiqueta
{
    std::atomic<bool> processoTerminado{false};
    std::atomic<bool> retornoValidacaoTesteira{false};
    std::atomic<bool> etiquetaImpressa{false};
    std::atomic<int> iteracaoEtiquetas{0};
    // Labels of the run that were printed (with imprimeTesteira false: that passed and were
    // recorded); the run asked for qtdEtiquetas of them.
    std::atomic<int> etiquetasImpressas{0};
    std::atomic<int> qtdEtiquetas{0};
    // Asks the run to stop before its next label.
    void Terminate() { terminar = true; }
    std::atomic<bool> terminar{false};
    // Set by CancelaTodas: the run shows nothing more and ends as soon as it can.
    std::atomic<bool> cancelado{false};

    // The last failure text of the run (what the operator was shown, or would have been shown
    // after a cancellation); empty while nothing failed.
    QString falha() const;
    void registraFalha(const QString &texto);

    // How the run ended for its labels: printed, sent without confirmation, or failed, with
    // what is known (see LabelRunEnd). Complete once processoTerminado is true.
    LabelRunEnd end() const;
    void setEnd(const LabelRunEnd &end);
    // The bytes the run handed to its printers, in order (complete once processoTerminado is
    // true).
    QByteArray conteudo() const;
    void setConteudo(const QByteArray &bytes);

private:
    mutable std::mutex m_mutex;
    QString m_falha;
    LabelRunEnd m_end;
    QByteArray m_conteudo;
};

class BalanceLocks;

// The run is the context of its production checks, box records and shelf placement.
class TGeraEtiquetaTesteira final : private LabelRunContext
{
public:
    // Starts a run for a copy of etq. fabrica: the run's database connection (default: see
    // DefineFabricaConexaoPadrao).
    static std::shared_ptr<AndamentoEtiqueta> CriarEtq(const TEtiqueta &etq, bool etqInterna, FabricaConexao fabrica = {});

    // Waits until every run has ended, letting the user-interface thread serve their
    // synchronous calls meanwhile; false when timeoutMs passed first. For unloading the module.
    static bool AguardaTermino(int timeoutMs);
    // Ends every running run within about two seconds, for unloading the module: sends to
    // printers are broken off, runs waiting for the print lock give up their place, database
    // work in progress is cut off, and nothing more is shown. A label not printed by then is
    // recorded as not printed with the text kTextoCancelada. Waits (serving the runs' calls to
    // the user-interface thread) until they have ended or the two seconds have passed.
    static void CancelaTodas();
    static const QString kTextoCancelada;
    // The same, recording the labels not printed with texto instead.
    static void CancelaTodas(const QString &texto);
    static int ExecucoesAtivas();

    // How long the confirmation panel stays visible after a printed label (800 ms).
    static void DefineTempoConfirmacao(int ms);

    TGeraEtiquetaTesteira(const TGeraEtiquetaTesteira &) = delete;
    TGeraEtiquetaTesteira &operator=(const TGeraEtiquetaTesteira &) = delete;

private:
    TGeraEtiquetaTesteira(const TEtiqueta &etq, bool etqInterna, FabricaConexao fabrica);
    ~TGeraEtiquetaTesteira();

    void Execute();
    void executaEtiquetas();

    // Worker-side steps; undoing a box is DesfazLoteEntrada.cpp's.
    void iniciaProcesso();
    QString geraNumeroCaixa();
    void desfazLoteEntrada(const QString &motivo) override;
    void marcaSegundaVia(int valor);

    // Printing (ImprimeEtiqueta.cpp).
    bool imprimeEtiqueta(bool secundaria);
    bool imprimeNovoLayout(double idLayout, const QString &sqlLayout);
    bool imprimeLayoutAntigo(double idLayout, karvo::db::Query &layout);
    bool imprimeArquivoPorta(const QString &arquivo, const QString &porta);
    int imprimeArquivoSpool(const QString &arquivo, const QString &impressora);
    void marcaRegistroAbateImpresso(const TEtiqueta &etq);
    QVariant empresaEtiqueta();
    QVariant maquinaEtiqueta();

    // User-interface steps, run there synchronously (LabelRunScreen.cpp).
    void mostraMensagemSincronizada();
    void mostra(const QString &texto, int fonte) override;
    void iniciaBarraStatus();
    void iniciaBarraProgresso();
    void atualizaTelaAposEtiqueta();
    void mostraPainelConfirmacao();
    void escondePainelConfirmacao();

    karvo::db::Database &db() override;
    bool cancelado() const { return m_andamento->cancelado; }
    // The runs in progress and the run's connection (LabelRunRegistry.cpp).
    void abreConexao();
    void fechaConexao();
    void interrompe(const QString &texto); // with the registry's lock held
    void tomaLockImpressao();
    // Adds the end of one label to the run's end.
    void addLabelEnd(const LabelRunEnd &end);

public:
    // Fields of the run (the request copy and the run's state).
    bool validouEtq = false;
    bool etiquetaImpressa = false;
    bool Impressaodll = false;
    QString mensagemSincronizada;
    int tamanhoFonteMsg = 0;
    bool disparaSomErro = false;
    int quantidadeEtiquetasInternas = 0;
    TEtiqueta etiqueta;
    QString dataBaseNameThread;
    bool FprocessoTerminado = false;
    TLoteAbate loteAbate;

private:
    FabricaConexao m_fabrica;
    std::unique_ptr<karvo::db::Database> m_db;
    std::shared_ptr<AndamentoEtiqueta> m_andamento;
    std::optional<std::uint64_t> m_lugar; // place in the print lock's line
    bool m_comLock = false;
    std::shared_ptr<karvo::print::AbortSignal> m_interrompe;
    int m_socketBanco = -1; // the connection's socket while it is open (guarded by the registry's lock)
    std::optional<QVariant> m_empresa;
    std::optional<QVariant> m_maquina;
    ReprocessoExecucao m_reprocesso;          // what the run's boxes reprocessed
    LabelDeliveries *m_entregas = nullptr; // what the sends of the run's thread learned
    std::optional<LabelRunEnd> m_labelsEnd;  // the worst end of the labels so far
    bool m_imprimindo = false;               // a label's print step is under way
    int m_mostradas = 0;                     // failure texts shown so far
    bool m_itemConcluido = false; // the current label closed its generic order item
    std::unique_ptr<BalanceLocks> m_saldos; // the balances the current label's checks read
    QString m_textoCancelada = kTextoCancelada;
};
