/*
 * Builds the weighing screen, wires its devices, timers and selectors to their handlers, and
 * carries it through creation, showing and closing. Scale bytes are cut into packets, evaluated by
 * avaliador and end in a call to RegistraPesagemDIF; reader packets go to
 * ComDataPacketLeitorPacket. Database work can run on a lent connection, so m_estado records what
 * that connection is doing, and closing waits for it before the devices and the transaction go. A
 * reader code that comes while a message box is open is held in m_codigoRetido until no box is
 * left.
 */
#include "station/U_PesagemDIF.h"

#include "station/AceitacaoCodigoDIF.h"
#include "station/LookupCombo.h"
#include "station/PesagemDIFDados.h"
#include "station/PrinterSupervision.h"
#include "station/RegistroPesagemDIF.h"
#include "station/ServicosDaEstacao.h"
#include "station/U_PesagemDIFConfiguracao.h"
#include "station/WindowSize.h"

#include "common/RotinasBanco.h"
#include "common/ToolBarOrder.h"
#include "forms/DBGrid.h"
#include "forms/ElidedLabel.h"
#include "forms/FlowLayout.h"
#include "forms/KeyPreview.h"
#include "forms/ModuleSounds.h"
#include "forms/TitleSort.h"
#include "forms/ToolBarStrip.h"
#include "panel/DeliveryPanelWindow.h"
#include "platform/lang/LanguageDispatcher.h"
#include "peripherals/DataPacket.h"
#include "peripherals/ReconexaoPorta.h"
#include "peripherals/RegistroPorta.h"
#include "peripherals/RotinaBalanca.h"
#include "peripherals/Rotinas.h"
#include "platform/db/Query.h"
#include "platform/db/LentConnectionWorker.h"
#include "platform/db/QueryModel.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSerialPort>
#include <QStackedWidget>
#include <QStyle>
#include <QTcpSocket>
#include <QTimer>

#include <limits>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using karvo::db::Query;


TF_PesagemDIF::TF_PesagemDIF(karvo::lang::LanguageDispatcher *dispatcher, QWidget *parent)
    : TF_DetailGrid5(dispatcher, parent)
{
    setObjectName(QStringLiteral("F_PesagemDIF"));
    setWindowTitle(QStringLiteral("Pesagem DIF"));
    siLang_F_PesagemDIF = new karvo::lang::Translator(dispatcher, this, this);
    siLang_F_PesagemDIF->setObjectName(QStringLiteral("siLang_F_PesagemDIF"));
    AdicionaTextosEstacao(*siLang_F_PesagemDIF);
    dados = new TPesagemDIFDados(this);
    montaTela();
    // The screen owns these services for its whole life, while m_servicos only points at the set
    // in use; that is what lets setServicos return to them.
    m_servicosProprios = CriaServicosPadrao(*this);
    m_servicos = m_servicosProprios.get();
    m_aceitacao = std::make_unique<TAceitacaoCodigoDIF>(*dados);
    m_registro = std::make_unique<TRegistroPesagemDIF>(*dados);
    m_conexaoEmprestada = new karvo::db::LentConnectionWorker(this);
    // Comes last because it opens the queries of dados and selects entries in the lookup
    // selectors, which must exist by then. Called from a constructor, it runs this class's version
    // even if a derived class overrides it.
    FormCreate();
}

TF_PesagemDIF::~TF_PesagemDIF()
{
    // A transaction still running uses the screen's queries: it ends before they go (its end
    // is not shown any more).
    delete m_conexaoEmprestada;
    m_conexaoEmprestada = nullptr;
    // No reading, packet, reconnection or focus change reaches a screen that is going away.
    delete m_reconexaoBalanca;
    m_reconexaoBalanca = nullptr;
    delete m_reconexaoLeitor;
    m_reconexaoLeitor = nullptr;
    // A line edit that loses the focus emits editingFinished, which here starts the acceptance of
    // a code; cut off now, it cannot do so while the widgets are being destroyed.
    edtEtiqueta->disconnect(this);
    ComDataPacketLeitor->disconnect(this);
    ComDataPacketBalanca->disconnect(this);
    if (ComPortBalanca)
        ComPortBalanca->disconnect(this);
    if (ssClientBalanca)
        ssClientBalanca->disconnect(this);
    karvo::peripherals::FechaPorta(ComPortBalanca);
    karvo::peripherals::FechaPorta(ssClientBalanca);
    karvo::peripherals::FechaPorta(ComPortLeitor);
}

void TF_PesagemDIF::setServicos(TServicosPesagemDIF *s)
{
    m_servicos = s ? s : m_servicosProprios.get();
}

TServicosPesagemDIF *TF_PesagemDIF::servicos() const
{
    return m_servicos;
}

// The station's models, devices and the connections between its parts.
void TF_PesagemDIF::ligaTela()
{
    // Models and selectors over the station's lists.
    m_destino = new TLookupCombo(dbcDestino, dados->Q_SiglaTipificacao, QStringLiteral("ID_TIPIFICACAO_GADO"),
                                 QStringLiteral("DESCRICAO"));
    // Each selector joins a combo box to a query by its key column and the column to show. The
    // queries are still closed here; FormCreate opens them before it selects an entry.
    m_motivo = new TLookupCombo(dbcMotivo, dados->Q_MotivoDIF, QStringLiteral("ID_MOTIVO_ENTRADA_DIF"),
                                QStringLiteral("DESCRICAO_MOTIVO_ENTRADA_DIF"));
    m_tipificacao = new TLookupCombo(dbcTipificacao, dados->Q_TipificacaoCarcaca,
                                     QStringLiteral("ID_TIPIFICACAO_CARCACA"), QStringLiteral("DESCRICAO"));
    m_qualidade = new TLookupCombo(dbcQualidade, dados->Q_QualidadeCarcaca, QStringLiteral("ID_QUALIDADE_CARCACA"),
                                   QStringLiteral("DESCRICAO"));
    m_endereco = new TLookupCombo(dbcEndereco, dados->Q_Endereco, QStringLiteral("id_endereco_almoxarifado"),
                                  QStringLiteral("DESCRICAO"));
    m_ocorrencia = new TLookupCombo(dbcOcorrencia, dados->Q_Ocorrencia, QStringLiteral("ID_OCORRENCIA_QUALIDADE"),
                                    QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"));
    m_modeloGrid = new karvo::db::QueryModel(
        dados->Q_GridPrincipal,
        {{QStringLiteral("NUMERO_LOTE"), QStringLiteral("Lote"), {}},
         {QStringLiteral("Rastreabilidade"), QStringLiteral("Sequência"), {}},
         {QStringLiteral("BANDA"), QStringLiteral("Banda"), {}},
         {QStringLiteral("Peso"), QStringLiteral("Peso"), QStringLiteral("##,###,##0.0")},
         {QStringLiteral("Espécie"), QStringLiteral("Gênero"), {}},
         {QStringLiteral("Tipificação"), QStringLiteral("Destino"), {}},
         {QStringLiteral("DESCRICAO_MOTIVO_ENTRADA_DIF"), QStringLiteral("Motivo"), {}},
         {QStringLiteral("QUANTIDADE_OCORRENCIA"), QStringLiteral("Ocorrência"), {}}},
        this);
    // The grid holds the day's newest rows and more as it is scrolled down: a weighing's new
    // rows cost it the same on a day of any size.
    m_modeloGrid->setFetchSize(256);
    cxGridPrincipal->setModel(m_modeloGrid);
    karvo::forms::sortByTitleClick(cxGridPrincipal);
    // One share for each of the eight columns above, in the same order. They add up to 100, so
    // Lote gets 8 parts and Motivo 20; a column added to the model needs its share here.
    cxGridPrincipal->setColumnShares({8, 10, 7, 11, 14, 18, 20, 12});
    m_modeloOcorrencia = new karvo::db::QueryModel(dados->Q_OcorrenciaGrid,
                                                   {{QStringLiteral("BANDA"), QStringLiteral("Banda"), {}},
                                                    {QStringLiteral("DESCRICAO_TIPO"), QStringLiteral("Tipo"), {}},
                                                    {QStringLiteral("CODIGO"), QStringLiteral("Ocorrência"), {}}},
                                                   this);
    cxGridDBOcorrencia->setModel(m_modeloOcorrencia);
    karvo::forms::sortByTitleClick(cxGridDBOcorrencia);
    // These add up to 11, not 100: only the ratio counts, so Tipo takes 5 parts of 11, a little
    // under half the width.
    cxGridDBOcorrencia->setColumnShares({2, 5, 4});

    // Devices.
    ComPortBalanca = new QSerialPort(this);
    ComPortBalanca->setObjectName(QStringLiteral("ComPortBalanca"));
    ComDataPacketBalanca = new karvo::peripherals::DataPacket(this);
    ComDataPacketBalanca->setObjectName(QStringLiteral("ComDataPacketBalanca"));
    ComDataPacketBalanca->setComPort(ComPortBalanca);
    ssClientBalanca = new QTcpSocket(this);
    ssClientBalanca->setObjectName(QStringLiteral("ssClientBalanca"));
    ssDataPacketBalanca = new karvo::peripherals::DataPacket(this);
    ssDataPacketBalanca->setObjectName(QStringLiteral("ssDataPacketBalanca"));
    ComPortLeitor = new QSerialPort(this);
    ComPortLeitor->setObjectName(QStringLiteral("ComPortLeitor"));
    ComDataPacketLeitor = new karvo::peripherals::DataPacket(this);
    ComDataPacketLeitor->setObjectName(QStringLiteral("ComDataPacketLeitor"));

    criaSupervisao();

    objBalanca = std::make_unique<karvo::peripherals::TBalanca>();
    // avaliador gets a plain pointer to the scale object that the screen owns, so objBalanca has
    // to stay the same object while avaliador is in use.
    avaliador = new TAvaliadorLeitura(objBalanca.get(), this);
    avaliador->setObjectName(QStringLiteral("avaliadorLeitura"));
    karvo::forms::ModuleSounds::of(this); // both sounds loaded before the first weighing

    connect(ComDataPacketBalanca, &karvo::peripherals::DataPacket::packet, this,
            [this](const QString &t) { ComDataPacketBalancaPacket(t); });
    connect(ssClientBalanca, &QTcpSocket::readyRead, this, [this] { ssClientBalancaRead(); });
    // A new connection starts with a new reading: no half frame of the old one is kept.
    connect(ssClientBalanca, &QTcpSocket::connected, ssDataPacketBalanca, &karvo::peripherals::DataPacket::clear);
    connect(ssDataPacketBalanca, &karvo::peripherals::DataPacket::packet, this,
            [this](const QString &t) { leituraDaBalanca(t); });
    connect(ssClientBalanca, &QTcpSocket::errorOccurred, this, [](QAbstractSocket::SocketError) {
        // socket errors are not shown; the connection state is
    });
    connect(ComDataPacketLeitor, &karvo::peripherals::DataPacket::packet, this,
            [this](const QString &t) { ComDataPacketLeitorPacket(t); });
    connect(avaliador, &TAvaliadorLeitura::exibePeso, this, [this](const TExibicaoPeso &e) { exibePeso(e); });
    connect(avaliador, &TAvaliadorLeitura::mensagem, this,
            [this](bool erro, const QString &texto) { mostrarMensagem(erro, texto); });
    connect(avaliador, &TAvaliadorLeitura::balancaVazia, this, [this] {
        // QSerialPort::clear drops what is still buffered, so readings sent before the scale
        // emptied are not taken for the next half. On a port that is not open it would only set an
        // error.
        if (ComPortBalanca->isOpen())
            ComPortBalanca->clear();
    });
    connect(avaliador, &TAvaliadorLeitura::registra, this, [this](double peso) { RegistraPesagemDIF(peso); });
    connect(avaliador, &TAvaliadorLeitura::falha, this, [this](const QString &t) { avisa(karvo::ui::Icon::Error, t); });
    connect(avaliador, &TAvaliadorLeitura::semLeituraMudou, this, [this](bool) { mostraEstadoBalanca(); });
    m_timerCodigoRetido = new QTimer(this);
    // Single shot, and a start while it is already waiting begins the wait again, so several
    // requests close together end in one call of processaCodigoRetido.
    m_timerCodigoRetido->setSingleShot(true);
    connect(m_timerCodigoRetido, &QTimer::timeout, this, [this] { processaCodigoRetido(); });
    m_timerAceitacaoLenta = new QTimer(this);
    m_timerAceitacaoLenta->setSingleShot(true);
    m_timerAceitacaoLenta->setInterval(1000);
    connect(m_timerAceitacaoLenta, &QTimer::timeout, this, [this] { aceitacaoLenta(); });
    m_timerPassoAceitacao = new QTimer(this);
    m_timerPassoAceitacao->setSingleShot(true);
    m_timerPassoAceitacao->setInterval(100);
    connect(m_timerPassoAceitacao, &QTimer::timeout, this, [this] { passoAceitacaoDemorou(); });

    connect(edtEtiqueta, &QLineEdit::textChanged, this, [this] { edtEtiquetaChange(); });
    // textEdited is emitted for the user's typing but not for setText, so the correction made
    // inside this handler does not call it again. Text set by the program does not pass through
    // here.
    connect(edtEtiqueta, &QLineEdit::textEdited, this, [this](const QString &t) {
        // upper-case input
        if (t != t.toUpper()) {
            // setText moves the cursor to the end, so its place is kept and put back. Typing "b"
            // between A and C gives "AbC" with the cursor at 2; after the change it is "ABC",
            // still at 2, and the next letter goes before C.
            const int pos = edtEtiqueta->cursorPosition();
            edtEtiqueta->setText(t.toUpper());
            edtEtiqueta->setCursorPosition(pos);
        }
    });
    // Emitted on Enter as well as when the field loses the focus, so either one submits the code.
    connect(edtEtiqueta, &QLineEdit::editingFinished, this, [this] { edtEtiquetaExit(); });
    connect(ckbLeituraManual, &QCheckBox::clicked, this, [this] { ckbLeituraManualClick(); });
    connect(m_destino, &TLookupCombo::escolhido, this, [this] { AjustaModoConfirmacao(); });
    connect(btnConfirma, &QPushButton::clicked, this, [this] { btnConfirmaClick(); });
    connect(btnF5, &QPushButton::clicked, this, [this] { btnConfirmaClick(); });
    connect(btnAdicionarOcorrencia, &QPushButton::clicked, this, [this] { btnAdicionarOcorrenciaClick(); });
    connect(cxGridDBOcorrencia, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // While a registration runs, its work has the station's connection on another thread, so
        // the occurrence query must not be touched from here.
        if (registroEmCurso())
            return;
        // The view can be sorted by its titles, so the clicked row may differ from the model's row
        // and is mapped back first. The handler called next receives no row and depends on this
        // selection.
        m_modeloOcorrencia->selectRow(cxGridDBOcorrencia->sourceRow(index));
        cxGridDBOcorrenciaCellDblClick();
    });
    new karvo::forms::KeyPreview(this, [this](QKeyEvent *e) { return FormKeyDown(e); });

    F_PesagemDIFConfiguracao = new TF_PesagemDIFConfiguracao(this);

    // Numbers and dates follow the session's language.
    aplicaFormatos();
    // Without a dispatcher no language change can be announced, and the formats applied above
    // simply stay.
    if (karvo::lang::LanguageDispatcher *idioma = siLang_F_DetailGrid5->dispatcher())
        connect(idioma, &karvo::lang::LanguageDispatcher::languageChanged, this, [this] { aplicaFormatos(); });
    // What the form's menu offers that the station has no use for: its record buttons are hidden.
    for (QAction *inutil : {Novo1, Grava1, N1}) {
        inutil->setVisible(false);
        inutil->setEnabled(false);
    }
}

// --- creation, showing, closing ----------------------------------------------------------------

void TF_PesagemDIF::FormCreate()
{
    TF_DetailGrid5::FormCreate();
    // A statement that fails in the transaction open from a code's acceptance to its commit is
    // undone alone, so the transaction stays usable; statements there run prepared.
    if (karvo::db::Database *db = karvo::db::Database::find(kDataBase))
        db->setStatementSavepoints(true);
    vCodigoEmpresa = int(EmpresaSessao().toLongLong());
    OrdenaBotoesToolBar(ToolBar1);
    // FormShow selects the day's rows with this value and does not read the time again, so a
    // screen shown again after midnight keeps the day it was created with unless DataAbate is set.
    FDataAbate = DataHoraServidor();
    const QDate dia = FDataAbate.date();

    dados->Q_SiglaTipificacao->open();
    dados->Q_ParametroCompraGado->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(vCodigoEmpresa);
    dados->Q_ParametroCompraGado->open();
    // Any value other than 0 locks the quality selector, so the operator cannot choose there by
    // hand; its first entry is selected all the same.
    dbcQualidade->setEnabled(dados->Q_ParametroCompraGado->fieldByName(QStringLiteral("UTILIZA_CLASS_AUTO_CARCACA")).asFloat() == 0);
    dados->Q_QualidadeCarcaca->open();
    m_qualidade->selecionaPrimeiro();
    // No reason or destination is selected here: FormShow puts both back to their first entry at
    // each showing, and does not itself reset the type, the quality or the address.
    dados->Q_MotivoDIF->open();
    dados->Q_TipificacaoCarcaca->open();
    m_tipificacao->selecionaPrimeiro();
    dados->Q_Ocorrencia->open();
    m_ocorrencia->selecionaPrimeiro();
    dados->Q_ParametroBalanca->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(vCodigoEmpresa);
    dados->Q_ParametroBalanca->paramByName(QStringLiteral("ESTACAO")).setAsString(NomeEstacao());
    dados->Q_ParametroBalanca->open();
    dados->Q_Endereco->paramByName(QStringLiteral("codigo_empresa")).setAsInteger(vCodigoEmpresa);
    dados->Q_Endereco->open();
    m_endereco->selecionaPrimeiro();
    dados->Q_Veri_Permissao->open();
    if (dados->Q_Endereco->isEmpty()) {
        avisa(karvo::ui::Icon::Error,
            QStringLiteral("Não Existem Endereços cadastrados para câmaras de sequestro. Por favor acessar o cadastro de "
                           "câmaras, definir pelo menos uma câmara com o tipo \"Carcaça Sequestro\" e incluir os "
                           "respectivos endereços"));
        // Until the delayed close happens, this flag makes FormShow and processaCodigoRetido
        // return before they do any station work.
        m_fechada = true;
        // This still runs inside the constructor, before the caller has its screen, so the closing
        // is left to the event loop.
        QTimer::singleShot(0, this, [this] { close(); });
    }
    (void)dia;
    // The workstation's parameters are not loaded yet, so the flag comes from their default
    // values; FormShow calls this again once they are.
    AtualizaVerificaTerminalDIF();
}

void TF_PesagemDIF::FormShow()
{
    TF_DetailGrid5::FormShow();
    // FormClose leaves the state at Encerrando. A screen shown again has to leave it, or
    // processaCodigoRetido would go on ignoring held codes.
    if (m_estado.encerrando())
        m_estado.setState(TrabalhoEstacao::Livre);
    if (m_fechada)
        return;
    // This may not be the first showing: closing before opening makes the query run again instead
    // of keeping the rows of an earlier one.
    dados->Q_Transacao->close();
    dados->Q_Transacao->open();
    FMovimentacaoPesagem = QStringLiteral("S");
    // Loaded before the steps that read it: the DIF terminal flag just below and the manual
    // reading box further down.
    parametroPeriferico = karvo::peripherals::CarregaParametrizacaoPeriferico(vCodigoEmpresa, NomeEstacao());
    AtualizaVerificaTerminalDIF();
    dados->Q_Parametro->paramByName(QStringLiteral("codigo_empresa")).setAsInteger(vCodigoEmpresa);
    dados->Q_Parametro->close();
    dados->Q_Parametro->open();
    F_PesagemDIFConfiguracao->cmbPesagemAutomatica->setCurrentIndex(0);
    FPesagemAutomatica = true;
    exibeTara(0);
    // The last reading is kept to be shown again when the language changes; with its old tare left
    // in it, that tare would come back beside the zero just shown.
    if (m_ultimaExibicao)
        m_ultimaExibicao->tara = 0;
    dados->SelecionaSaidasDIF(FDataAbate.date(), 0);
    dados->Q_RegistroAbateDIF->open();
    ckbLeituraManual->setChecked(parametroPeriferico.TipoLeitor == QLatin1String("L"));
    // setChecked does not emit clicked, the signal this handler is connected to, so the handler is
    // called by hand to follow the new state of the box.
    ckbLeituraManualClick();
    AbreLeitor();
    m_motivo->selecionaPrimeiro();
    m_destino->selecionaPrimeiro();
    reabreGridPrincipal();
    abreOcorrencias(0, vBanda);
    AjustaModoConfirmacao();
    perguntaEstadoImpressora();
    // What the workstation's registrations still owe is delivered from here on.
    m_servicos->EstacaoAberta();
}

void TF_PesagemDIF::FormClose(karvo::forms::TCloseAction &Action)
{
    TF_DetailGrid5::FormClose(Action);
    // The base class can refuse the closing. The steps below cut connections and close devices, so
    // they must not begin before the answer is known.
    if (Action == karvo::forms::TCloseAction::caNone)
        return;
    // A registration under way ends first (each of its statements is bounded by the connection's
    // limits), so the half is recorded or not and the operator told which; what was asked for
    // meanwhile is dropped.
    m_estado.setState(TrabalhoEstacao::Encerrando);
    terminaTrabalhoNoBanco();
    // From here on no reading is evaluated: devices close and the parser goes with the screen.
    avaliador->descartaPendente();
    avaliador->pausa_leitura = true;
    edtEtiqueta->disconnect(this);
    ComDataPacketLeitor->disconnect(this);
    ComDataPacketBalanca->disconnect(this);
    ssClientBalanca->disconnect(this);
    // Supervision ends before the ports are closed below; otherwise a port closed on purpose would
    // look like one that dropped and be opened again.
    supervisionaBalanca(false);
    supervisionaLeitor(false);
    m_impressora->stop();
    // m_painel is a QPointer and turns null by itself when the window is destroyed, so this test
    // is enough even if the operator closed the panel earlier.
    if (m_painel)
        m_painel->close();
    m_timerBanco->stop();
    karvo::peripherals::FechaPorta(ComPortBalanca);
    karvo::peripherals::FechaPorta(ssClientBalanca);
    karvo::peripherals::FechaPorta(ComPortLeitor);
    karvo::db::Database *db = karvo::db::Database::find(kDataBase);
    // A transaction stays open from a code's acceptance to its commit, so a half that was accepted
    // but not weighed leaves one to undo. This must follow terminaTrabalhoNoBanco, when no worker
    // is using the connection any more.
    if (db && db->inTransaction())
        db->rollback();
    m_servicos->EstacaoFechando();
}

void TF_PesagemDIF::terminaTrabalhoNoBanco()
{
    // A loop rather than a single wait, because the end of one job can start the next: a
    // registration's commit is followed by the reading of its rows. The largest int leaves the
    // limit to the connection's own statement limits.
    while (m_estado.emCurso() != TrabalhoEstacao::Livre && m_conexaoEmprestada->busy())
        m_conexaoEmprestada->finish(std::numeric_limits<int>::max());
}

QString TF_PesagemDIF::texto(TextoEstacao t) const
{
    return siLang_F_PesagemDIF->message(QString::fromLatin1(IdTextoEstacao(t)));
}

void TF_PesagemDIF::avisa(karvo::ui::Icon icone, const QString &t, const QString &meia)
{
    // Comes before the box because the dialog call returns only after the operator has answered
    // it.
    TocaSomErro();
    {
        // The inner braces end this object's life as soon as the dialog returns, so this box no
        // longer counts as open when the held code is looked for below.
        TCodigoRetido::Caixa caixa(m_codigoRetido);
        if (icone == karvo::ui::Icon::Warning)
            karvo::ui::Dialogs::current().warning(QApplication::applicationDisplayName(), t, meia);
        else
            karvo::ui::Dialogs::current().error(QApplication::applicationDisplayName(), t, meia);
    }
    // A wait of 0 hands the code to the event loop, so it is processed after the caller of avisa
    // has finished and not in the middle of its work.
    if (m_codigoRetido.temCodigo())
        m_timerCodigoRetido->start(0);
}

bool TF_PesagemDIF::pergunta(const QString &t, const QString &meia)
{
    bool sim = false;
    {
        TCodigoRetido::Caixa caixa(m_codigoRetido);
        sim = karvo::ui::Dialogs::current().confirm(QApplication::applicationDisplayName(), t, meia);
    }
    // As in avisa, the held code waits for the event loop, so the caller gets its answer and can
    // act on it before another code changes the screen.
    if (m_codigoRetido.temCodigo())
        m_timerCodigoRetido->start(0);
    return sim;
}

void TF_PesagemDIF::processaCodigoRetido()
{
    if (!m_codigoRetido.temCodigo() || m_estado.encerrando() || m_fechada)
        return;
    // Another part of the module may have a box open (a label's message): wait for it too.
    QWidget *modal = QApplication::activeModalWidget();
    // The screen may itself be the active modal window, which does not count as a box; without
    // that exception a held code would wait for as long as the screen is open.
    if (m_codigoRetido.caixaAberta(modal && modal != this)) {
        // The closing of a box opened elsewhere is not announced here, so the test is repeated
        // every 100 ms.
        m_timerCodigoRetido->start(100);
        return;
    }
    // The code is taken out before it is processed, because its processing can open a box and a
    // newer code may then have to be held.
    if (const auto codigo = m_codigoRetido.retira())
        ComDataPacketLeitorPacket(*codigo);
}

bool TF_PesagemDIF::AtualizaVerificaTerminalDIF()
{
    FVerificaTerminalDIF = parametroPeriferico.terminalDIF == 1;
    return FVerificaTerminalDIF;
}

void TF_PesagemDIF::SetConfiguracaoBalanca()
{
    // Only routine type "G" is configured here; for the others objBalanca is left as it is.
    if (parametroPeriferico.TipoRotinaBalanca != QLatin1String("G"))
        return;
    // Changes the existing object in place, since avaliador was built with a pointer to it. The
    // decimal separator is that of the default locale as one Latin-1 character: a comma in
    // Brazilian Portuguese, a point in US English, and 0 for a separator that Latin-1 does not
    // have.
    karvo::peripherals::ConfiguraBalanca(*objBalanca, parametroPeriferico, QLocale().decimalPoint().at(0).toLatin1());
}

bool TF_PesagemDIF::FormKeyDown(QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // A code typed while the last one is being registered starts in an empty field.
    if (registroEmCurso() && edtEtiqueta->hasFocus() && !edtEtiqueta->isReadOnly() && !event->text().isEmpty() &&
        event->text().at(0).isPrint() && edtEtiqueta->text() == m_etiquetaRegistrada)
        edtEtiqueta->clear();
    // True means that the key was used here. The keys that move the focus also have an effect on
    // the badge field: if it had the focus, leaving it emits editingFinished, so its code is
    // submitted just as with Enter.
    switch (event->key()) {
    case Qt::Key_F2:
        edtEtiqueta->setFocus();
        return true;
    case Qt::Key_F4:
        dbcMotivo->setFocus();
        return true;
    case Qt::Key_F5:
        // F5 confirms only while the panel for confirming without weight is visible; at other
        // times it is reported as unused, so that it cannot register a half out of turn.
        if (pnlConfirmaSemPeso->isVisible()) {
            btnConfirmaClick();
            return true;
        }
        return false;
    case Qt::Key_F6:
        dbcDestino->setFocus();
        return true;
    case Qt::Key_F7:
        dbcTipificacao->setFocus();
        return true;
    case Qt::Key_F8:
        dbcQualidade->setFocus();
        return true;
    case Qt::Key_F9:
        dbcEndereco->setFocus();
        return true;
    case Qt::Key_F12:
        abrePainelEntregas();
        return true;
    default:
        return false;
    }
}
