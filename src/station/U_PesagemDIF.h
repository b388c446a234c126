#pragma once

// The DIF weighing station: the operator reads a carcass badge or traceability label, the
// station finds the slaughter record of the day, weighs the half on the scale, records the
// weighing in one transaction, reports it and requests its label; the last weighings of the
// workstation can be reversed.

#include "forms/C_DetailGrid5.h"
#include "forms/ElidedLabel.h"
#include "labels/LabelOutcome.h"
#include "peripherals/ParametrizacaoPeriferico.h"
#include "station/AceitacaoCodigoDIF.h"
#include "station/AvaliadorLeitura.h"
#include "station/CodigoRetido.h"
#include "station/EstadoEstacao.h"
#include "station/PesagemDIFTextos.h"
#include "station/ServicosPesagemDIF.h"
#include "platform/db/LentConnectionWorker.h"
#include "platform/ui/Dialogs.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSerialPort;
class QStackedWidget;
class QTcpSocket;
class QTimer;
class QToolButton;
QT_END_NAMESPACE

namespace karvo::db {
class Batch;
class DatabaseError;
class QueryModel;
}
namespace karvo::delivery {
struct Summary;
}
namespace karvo::forms {
class DBGrid;
}
namespace karvo::panel {
class DeliveryPanelWindow;
}
namespace karvo::lang {
class Formats;
}
namespace karvo::io {
class RetryTimer;
}
namespace karvo::peripherals {
class DataPacket;
class ReconexaoPorta;
class RegistroPorta;
class TBalanca;
} // namespace karvo::peripherals

class TPesagemDIFDados;
class TAceitacaoCodigoDIF;
class TRegistroPesagemDIF;
struct TDadosRegistro;
struct TResultadoRegistro;
class TF_PesagemDIFConfiguracao;
class TLookupCombo;
class PrinterSupervision;

class TF_PesagemDIF : public TF_DetailGrid5
{
    Q_OBJECT
    Q_PROPERTY(QDateTime DataAbate READ DataAbate WRITE setDataAbate)
    Q_PROPERTY(bool PesagemAutomatica READ PesagemAutomatica WRITE setPesagemAutomatica)
    Q_PROPERTY(QString MovimentacaoPesagem READ MovimentacaoPesagem WRITE setMovimentacaoPesagem)
    Q_PROPERTY(bool VerificaTerminalDIF READ VerificaTerminalDIF WRITE setVerificaTerminalDIF)
public:
    TF_PesagemDIF(karvo::lang::LanguageDispatcher *dispatcher, QWidget *parent);
    ~TF_PesagemDIF() override;

    // The reports and the automatic quality; the station starts with its own and tests or the
    // module may replace them (not owned; nullptr restores the station's own).
    void setServicos(TServicosPesagemDIF *servicos);
    TServicosPesagemDIF *servicos() const;

    // --- components ------------------------------------------------------------------------
    TPesagemDIFDados *dados = nullptr;
    TF_PesagemDIFConfiguracao *F_PesagemDIFConfiguracao = nullptr;
    QFrame *pnlIniciar = nullptr;
    QToolButton *btnIniciarPesagem = nullptr;
    QToolButton *btnEstornar = nullptr;
    QWidget *ToolButtonSeparador = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QToolButton *SpeedButton4 = nullptr;

    QGroupBox *pnlCracha = nullptr;
    QLineEdit *edtEtiqueta = nullptr;
    QCheckBox *ckbLeituraManual = nullptr;
    QGroupBox *pnlClassificacao = nullptr;
    QComboBox *dbcMotivo = nullptr;
    QComboBox *dbcDestino = nullptr;
    QComboBox *dbcTipificacao = nullptr;
    QComboBox *dbcQualidade = nullptr;
    QComboBox *dbcEndereco = nullptr;
    QPushButton *btnF4 = nullptr;
    QPushButton *btnF6 = nullptr;
    QPushButton *btnF7 = nullptr;
    QPushButton *btnF8 = nullptr;
    QPushButton *btnF9 = nullptr;
    QGroupBox *pnlOcorrencia = nullptr;
    QComboBox *cmbBanda = nullptr;
    QComboBox *dbcOcorrencia = nullptr;
    QPushButton *btnAdicionarOcorrencia = nullptr;
    karvo::forms::DBGrid *cxGridDBOcorrencia = nullptr;

    QFrame *pnlCabecalho = nullptr;
    QLabel *lblLote = nullptr;
    QLabel *lblPecuarista = nullptr;
    QLabel *lblSeqAbate = nullptr;
    QLabel *lblBanda = nullptr;
    QLabel *lblGenero = nullptr;
    QFrame *pnlPeso = nullptr;
    QLabel *lblPesoBruto = nullptr;
    QLabel *lblTara = nullptr;
    QLabel *lblPesoLiquido = nullptr;
    // Shown on the weight panel while it holds the half just recorded.
    QLabel *lblPesoRegistrado = nullptr;
    karvo::forms::ElidedLabel *lblMensagem = nullptr;
    karvo::forms::DBGrid *cxGridPrincipal = nullptr;
    QFrame *pnlConfirmaSemPeso = nullptr;
    QPushButton *btnF5 = nullptr;
    QPushButton *btnConfirma = nullptr;
    // Status of the devices and the database, under the message line.
    QFrame *pnlEstado = nullptr;
    QLabel *lblEstadoBalanca = nullptr;
    QLabel *lblEstadoLeitor = nullptr;
    QLabel *lblEstadoImpressora = nullptr;
    QLabel *lblEstadoServico = nullptr;
    QLabel *lblEstadoBanco = nullptr;

    QSerialPort *ComPortBalanca = nullptr;
    karvo::peripherals::DataPacket *ComDataPacketBalanca = nullptr;
    QTcpSocket *ssClientBalanca = nullptr;
    // Cuts the socket's byte stream into whole readings, as the serial packet does.
    karvo::peripherals::DataPacket *ssDataPacketBalanca = nullptr;
    QSerialPort *ComPortLeitor = nullptr;
    karvo::peripherals::DataPacket *ComDataPacketLeitor = nullptr;

    // --- state -----------------------------------------------------------------------------
    QString vBanda = QStringLiteral("A");
    QString vSequencia;
    int vCodigoEmpresa = 0;
    double idCarcacaPesagem = 0;
    double taraInformada = 0;
    QString CodBarra;
    karvo::peripherals::TParametrizacaoPeriferico parametroPeriferico;
    TAvaliadorLeitura *avaliador = nullptr; // pausa_leitura, Nova_pesagem, Peso_Gravar, tare, discount

    QDateTime DataAbate() const { return FDataAbate; }
    void setDataAbate(const QDateTime &v) { FDataAbate = v; }
    bool PesagemAutomatica() const { return FPesagemAutomatica; }
    void setPesagemAutomatica(bool v) { FPesagemAutomatica = v; }
    QString MovimentacaoPesagem() const { return FMovimentacaoPesagem; }
    void setMovimentacaoPesagem(const QString &v) { FMovimentacaoPesagem = v; }
    bool VerificaTerminalDIF() const { return FVerificaTerminalDIF; }
    void setVerificaTerminalDIF(bool v) { FVerificaTerminalDIF = v; }

    // --- start-up and keyboard ---------------------------------------------------------------
    bool AtualizaVerificaTerminalDIF();
    void SetConfiguracaoBalanca();
    bool FormKeyDown(QKeyEvent *event);

    // --- badge reading ---------------------------------------------------------------------
    // Starts the acceptance of the code in the badge field; it runs off the screen's thread,
    // and its end (aceitacaoConcluida) comes later.
    void edtEtiquetaExit();
    // The rest of a code's acceptance (weighing parameters, transaction, readings resumed), run
    // by edtEtiquetaExit or, after an automatic quality lookup, when its answer arrives.
    void continuaAceitacao();
    // A code's acceptance started and has not ended yet.
    bool aceitacaoEmCurso() const { return m_estado.emCurso() == TrabalhoEstacao::AceitandoCodigo; }
    // What the station's connection is doing.
    const TEstadoEstacao &estado() const { return m_estado; }
    void edtEtiquetaChange();
    void ckbLeituraManualClick();
    void AbreLeitor();
    void ComDataPacketLeitorPacket(const QString &texto);
    void ProcessaCodigoBarras();
    void SuspendeLeitor();
    void LiberaLeitor();

    // --- weight capture --------------------------------------------------------------------
    void btnIniciarPesagemClick();
    void AtivaBalanca(bool ligar);
    void ConectaBalanca();
    void ComDataPacketBalancaPacket(const QString &texto);
    void leituraDaBalanca(const QString &texto);
    void ssClientBalancaRead();
    void mostrarMensagem(bool pErro, const QString &vMensagem);
    void TocaSomErro();
    void TocaSomOK();
    void SpeedButton3Click();
    bool pesagemLigada() const;

    // --- registration, occurrences, reversal -------------------------------------------------
    // Starts the registration of the half on the screen; its transaction runs off the screen's
    // thread, and its end (registroConcluido) comes later.
    void RegistraPesagemDIF(double peso);
    // A registration started and has not ended yet (its transaction, or its reading after).
    bool registroEmCurso() const;
    // The station's connection is being made again (off the screen's thread).
    bool reconexaoEmCurso() const { return m_estado.emCurso() == TrabalhoEstacao::Reconectando; }
    // Waits here for the registration or reconnection running on the station's connection
    // (each statement bounded by the connection's limits) and shows its end; afterwards
    // nothing runs on that connection off the screen's thread.
    void terminaTrabalhoNoBanco();
    void btnConfirmaClick();
    void AjustaModoConfirmacao();
    void btnAdicionarOcorrenciaClick();
    void cxGridDBOcorrenciaCellDblClick();
    void btnEstornarClick();

    // --- device connections, status and capture --------------------------------------------
    // The scale (while weighing is on) and a serial reader (while it reads) are reopened with
    // growing waits when they drop; their state is shown.
    karvo::peripherals::ReconexaoPorta *reconexaoBalanca() const { return m_reconexaoBalanca; }
    karvo::peripherals::ReconexaoPorta *reconexaoLeitor() const { return m_reconexaoLeitor; }
    void supervisionaBalanca(bool ligar);
    void supervisionaLeitor(bool ligar);
    // The end of a label run started by the station (shown with the printer's state).
    void resultadoEtiqueta(const LabelRunEnd &fim);
    // Asks the label printer for its state, when the company prints at the DIF on a printer
    // that answers status queries; the answer comes to the status line later.
    void perguntaEstadoImpressora();
    PrinterSupervision *supervisaoImpressora() const { return m_impressora; }
    // The state of the workstation's reports to the traceability service (shown next to the
    // printer's).
    void resultadoEntregas(const karvo::delivery::Summary &resumo);
    // Shows the database connection's state (no round trip: what the connection has received).
    // A lost connection is made again with growing waits (0.5 s doubling to 10 s), set up as the
    // host set it up, and the screen is read again; a registration whose commit had no answer
    // is looked up and the operator told whether it was recorded.
    void confereBanco();
    // The wait before the next attempt to reconnect the database; 0 when connected.
    int esperaReconexaoBancoMs() const { return m_esperaBancoMs; }
    // The capture file when the workstation's configuration asks for it, else null.
    karvo::peripherals::RegistroPorta *registroPorta();

    // Station's own service entry points (the defaults behind TServicosPesagemDIF).
    bool EtiquetaImpressaNoDIF();

    // A refusal or a failure: the error sound as its box appears, then the box (error or
    // warning icon) naming the half it is about (meia, as meiaEmTela gives it; "" for none).
    void avisa(karvo::ui::Icon icone, const QString &texto, const QString &meia = {});
    // A question box (Yes, No) about meia; a code read meanwhile waits for it to close.
    bool pergunta(const QString &texto, const QString &meia = {});
    // A text of the station's own in the session's language.
    QString texto(TextoEstacao t) const;
    // What runs after a registration's commit.
    enum class PassoAposCommit { Releitura, Entrega };
    // Tells the operator that the half (banda, peso) is recorded and what failed after it.
    void falhaAposRegistro(PassoAposCommit passo, const QString &erro, const QString &banda, double peso);
    // The translator of the station's own texts.
    karvo::lang::Translator *siLang_F_PesagemDIF = nullptr;

    // --- how the screen reads ----------------------------------------------------------------
    // Numbers and dates in the session's language.
    karvo::lang::Formats formatos() const;
    // The half on the screen as the boxes name it ("Lote 2403 - Seq. Abate 150 - Banda A"), or
    // "" while no code is in the badge field or none was found for it.
    QString meiaEmTela() const;
    // The panel in which the weights or, in their place, the confirmation without weight show.
    QStackedWidget *pesoOuConfirmacao() const { return m_weightSlot; }

    // --- the panel of what follows the weighings (F12) ---------------------------------------
    // Opens the workstation's panel of pending and failed reports and labels and of a half's
    // history, or brings it to the front.
    void abrePainelEntregas();
    karvo::panel::DeliveryPanelWindow *painelEntregas() const;

signals:
    // A reading was shown (for diagnostics and tests).
    void pesoExibido(const TExibicaoPeso &exibicao);
    // A registration committed (record id, band, weight).
    void pesagemRegistrada(double idRegistroAbate, const QString &banda, double peso);
    // A registration ended, recorded or not, and the screen shows its outcome.
    void registroConcluido();
    // A code's acceptance ended (accepted, refused, or waiting for its automatic quality).
    void aceitacaoConcluida();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(karvo::forms::TCloseAction &Action) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TServicosPadrao;
    void montaTela();
    void ligaTela();
    void montaToolBar();
    // Green while stopped, red while weighing, in every state of the button.
    void pintaBotaoIniciar(bool ligada);
    void exibePeso(const TExibicaoPeso &exibicao);
    void exibeTara(double tara);
    // Type and panel sizes for the window's size.
    void aplicaEscala();
    // Numbers and dates of the displays and grids in the session's language.
    void aplicaFormatos();
    void recusaCodigo();
    void falhaBancoNaLeitura(const karvo::db::DatabaseError &e);
    void tentaReconectarBanco();
    // The reconnection's end (its error, when it failed, and whether the half cut off is
    // recorded, when it was looked up), on the screen's thread.
    void reconexaoTerminada(const std::optional<QString> &falha, std::optional<bool> registrada);
    // Looks the half cut off up again, off the screen's thread.
    void consultaDeNovoPesagemIncerta();
    // Tells the operator whether the half cut off is recorded (empty: not known yet).
    void mostraPesagemIncerta(std::optional<bool> registrada);
    void abreOcorrencias(double idRegistroAbate, const QString &banda);
    // The half an occurrence of that band is for, as the boxes name it.
    QString meiaDaOcorrencia(const QString &banda) const;
    void ajustaCabecalho();
    // The half to register as the screen shows it.
    TDadosRegistro dadosRegistro(double peso) const;
    void Q_OcorrenciaGridAfterInsert();
    void Q_OcorrenciaGridBeforePost();
    void Q_OcorrenciaGridAfterDelete();
    void reabreGridPrincipal();
    // Brings the grid's rows of one carcass weighing row up to date (the whole day is read
    // again only when the grid is closed or was opened for another day or workstation).
    void atualizaGridCarcaca(double idCarcaca);
    bool gridDoDia() const;
    void preparaGridCarcaca(double idCarcaca);
    // The reading after a commit: one request, run on the lent connection.
    struct ReleituraAposRegistro
    {
        std::shared_ptr<karvo::db::Batch> lote;
        bool completa = false; // the whole grid is read again
        std::shared_ptr<karvo::db::DatabaseError> falha;
    };
    ReleituraAposRegistro preparaReleitura(double idCarcaca);
    // Runs job on the station's connection lent to a worker thread, then fim on this thread
    // (both here and now when there is no connection to lend).
    void executaNoBanco(std::function<void()> job, std::function<void()> fim);
    // The same, for a job that shows steps on the screen while it runs.
    void executaNoBanco(std::function<void(const karvo::db::LentConnectionWorker::ScreenSteps &)> job,
                        std::function<void()> fim);
    // Keeps what the operator asked for while a registration or a reconnection runs on the
    // station's connection, to be done once it ended; false when none runs (the caller goes on).
    bool adiaEnquantoBancoOcupado(EventoEstacao evento, std::function<void()> acao);
    // Does what was kept, in order, until one of them starts work on the connection again.
    void executaAdiados();
    void registroRecusado(const TResultadoRegistro &resultado, double peso);
    void registroGravado(const TResultadoRegistro &resultado, double peso);
    void registroRelido(const TResultadoRegistro &resultado, const ReleituraAposRegistro &releitura);
    void falhaAposCommit(const std::exception &e, PassoAposCommit passo);
    void fimDoRegistro();
    void falhaRegistro(const QString &texto);
    void criaSupervisao();
    void mostraEstado(QLabel *rotulo, const QString &texto, const char *cor);
    void registraEvento(const QString &aparelho, int estado, const QString &detalhe);
    void reabreBalanca();
    void reabreLeitor();
    // The scale's line of the status panel: its connection, and whether it is silent.
    void mostraEstadoBalanca();
    // A code the reader delivered while a box was open, once no box is open any more.
    void processaCodigoRetido();

    QWidget *m_leftColumn = nullptr;
    QStackedWidget *m_weightSlot = nullptr;
    std::vector<QLabel *> m_headerCaptions;
    std::vector<QLabel *> m_weightCaptions;
    QSize m_escalaPara; // the window size the type was last sized for
    // The last reading shown, shown again when the language changes.
    std::optional<TExibicaoPeso> m_ultimaExibicao;

    std::unique_ptr<karvo::peripherals::TBalanca> objBalanca;
    std::unique_ptr<TServicosPesagemDIF> m_servicosProprios;
    std::unique_ptr<TAceitacaoCodigoDIF> m_aceitacao;
    std::unique_ptr<TRegistroPesagemDIF> m_registro;
    TServicosPesagemDIF *m_servicos = nullptr;
    TLookupCombo *m_destino = nullptr;
    TLookupCombo *m_motivo = nullptr;
    TLookupCombo *m_tipificacao = nullptr;
    TLookupCombo *m_qualidade = nullptr;
    TLookupCombo *m_endereco = nullptr;
    TLookupCombo *m_ocorrencia = nullptr;
    karvo::db::QueryModel *m_modeloGrid = nullptr;
    karvo::db::QueryModel *m_modeloOcorrencia = nullptr;
    // The station's connection lent to a worker for a registration's transaction.
    karvo::db::LentConnectionWorker *m_conexaoEmprestada = nullptr;
    QString m_etiquetaRegistrada; // the badge field's text the registration under way took
    QString m_meiaRegistro;       // the half it registers, as the boxes name it
    // What the connection is doing, and what was asked for meanwhile.
    TEstadoEstacao m_estado;

    QDateTime FDataAbate;
    bool FPesagemAutomatica = false;
    QString FMovimentacaoPesagem;
    bool FVerificaTerminalDIF = false;
    bool m_fechada = false;
    // The code being accepted, with its step on the message line.
    QString m_codigoEmAceitacao;
    // The reader's last code and since when (a repeat within the window is the same read).
    QString m_ultimaLeitura;
    QElapsedTimer m_desdeUltimaLeitura;
    bool leituraRepetida(const QString &codigo) const;
    void anotaLeitura(const QString &codigo);
    TextoEstacao m_passoAceitacao = TextoEstacao::LocalizandoCodigo;
    QTimer *m_timerAceitacaoLenta = nullptr;
    QTimer *m_timerPassoAceitacao = nullptr;
    bool m_passoAceitacaoVisivel = false;
    // Run once the acceptance under way has ended.
    std::vector<std::function<void()>> m_aoFimDaAceitacao;
    // Shows what the lookup found; true when the code goes on to its weighing parameters (else
    // its acceptance has ended).
    bool codigoLocalizado(const TAceitacaoCodigoDIF::Localizacao &l, const karvo::db::DatabaseError *falhaBanco,
                          const QString &falha);
    void falhaNaAceitacao(const karvo::db::DatabaseError *falhaBanco, const QString &falha);
    void carregaParametros();
    void parametrosCarregados(const TAceitacaoCodigoDIF::Continuacao &c);
    void mostraPassoAceitacao(TextoEstacao passo);
    void aceitacaoLenta();
    void passoAceitacaoDemorou();
    void fimDaAceitacao();
    void aoFimDaAceitacao(std::function<void()> acao);
    // The code in the badge field went through its whole acceptance (automatic quality and
    // weighing parameters included); only then may it be registered.
    bool m_codigoAceito = false;
    karvo::peripherals::ReconexaoPorta *m_reconexaoBalanca = nullptr;
    karvo::peripherals::ReconexaoPorta *m_reconexaoLeitor = nullptr;
    PrinterSupervision *m_impressora = nullptr;
    QPointer<karvo::panel::DeliveryPanelWindow> m_painel;
    std::unique_ptr<karvo::peripherals::RegistroPorta> m_registroPorta;
    QTimer *m_timerBanco = nullptr;
    karvo::io::RetryTimer *m_timerReconexaoBanco = nullptr;
    int m_esperaBancoMs = 0;
    // A registration cut off by a lost connection before its commit was confirmed.
    struct PesagemIncerta
    {
        double idRegistroAbate = 0;
        QString banda;
        double peso = 0;
        QString meia; // as the boxes name it
        // The operator was told that it is not known yet.
        bool avisada = false;
        qint64 idPesagemDIF = 0; // its row of pending work, there only if the commit went through
    };
    std::optional<PesagemIncerta> m_pesagemIncerta;
    // The scale's connection as last reported by its supervision (text and colour).
    QString m_estadoBalanca;
    const char *m_corEstadoBalanca = nullptr;
    // The state the weight display last showed (its colours, word and mark).
    WeightState m_estadoPeso = WeightState::Paused;
    TCodigoRetido m_codigoRetido;
    // The reader's code being processed showed a box (LiberaLeitor keeps what came meanwhile).
    bool m_lidoDuranteCaixa = false;
    // The half of the last commit, named when a step after it fails.
    struct PesagemRegistrada
    {
        QString banda;
        double peso = 0;
    } m_ultimaRegistrada;
    QTimer *m_timerCodigoRetido = nullptr;
    // The day and workstation the grid was last read for.
    QDate m_gridDia;
    QString m_gridTerminal;
};
