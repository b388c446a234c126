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

namespace {

QLabel *rotulo(const QString &texto, QWidget *parent)
{
    auto *l = new QLabel(texto, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

karvo::forms::ElidedLabel *valorCabecalho(const char *nome, QWidget *parent)
{
    auto *l = new karvo::forms::ElidedLabel(parent);
    l->setObjectName(QString::fromLatin1(nome));
    l->setStyleSheet(QStringLiteral("color: #000080;"));
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// A weight display readable from a distance: large digits on a dark indicator. Its size comes
// from the layout alone, never from the digits it shows.
QLabel *mostradorPeso(const char *nome, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(nome));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    l->setStyleSheet(QStringLiteral("background: #101010; color: #F0F0F0; border-radius: 4px;"));
    QFont fonte(QStringLiteral("DejaVu Sans Mono"));
    fonte.setStyleHint(QFont::Monospace);
    fonte.setBold(true);
    l->setFont(fonte);
    return l;
}

QPushButton *botaoTecla(const char *nome, const QString &texto, QWidget *parent)
{
    auto *b = new QPushButton(texto, parent);
    b->setObjectName(QString::fromLatin1(nome));
    b->setToolTip(QStringLiteral("Iniciar Pesagem"));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QComboBox *seletor(const char *nome, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(nome));
    // Its width comes from the panel, never from the longest text of its list.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(4);
    c->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return c;
}

void semCabecalhoDeLinhas(QTableView *grade)
{
    grade->verticalHeader()->hide();
    grade->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grade->setWordWrap(false);
    grade->setTextElideMode(Qt::ElideRight);
}

} // namespace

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
    m_servicosProprios = CriaServicosPadrao(*this);
    m_servicos = m_servicosProprios.get();
    m_aceitacao = std::make_unique<TAceitacaoCodigoDIF>(*dados);
    m_registro = std::make_unique<TRegistroPesagemDIF>(*dados);
    m_conexaoEmprestada = new karvo::db::LentConnectionWorker(this);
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

void TF_PesagemDIF::montaToolBar()
{
    pnlIniciar = new QFrame(ToolBar1);
    pnlIniciar->setObjectName(QStringLiteral("pnlIniciar"));
    pnlIniciar->setProperty("Tag", 0);
    auto *iniciarLayout = new QHBoxLayout(pnlIniciar);
    iniciarLayout->setContentsMargins(2, 2, 2, 2);
    btnIniciarPesagem = new QToolButton(pnlIniciar);
    btnIniciarPesagem->setObjectName(QStringLiteral("btnIniciarPesagem"));
    btnIniciarPesagem->setText(QStringLiteral("&Iniciar Pesagem"));
    btnIniciarPesagem->setToolTip(QStringLiteral("Iniciar Pesagem"));
    btnIniciarPesagem->setProperty("Tag", 3);
    btnIniciarPesagem->setAutoRaise(true);
    btnIniciarPesagem->setMinimumSize(130, 26);
    pintaBotaoIniciar(false);
    iniciarLayout->addWidget(btnIniciarPesagem);
    ToolBar1->addWidget(pnlIniciar);

    btnEstornar = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("btnEstornar"), QStringLiteral("&Estornar"),
                                               QStringLiteral("Estornar Pesagem"),
                                               style()->standardIcon(QStyle::SP_BrowserReload));
    btnEstornar->setProperty("Tag", 4);
    ToolButtonSeparador = karvo::forms::addToolBarGap(ToolBar1, QStringLiteral("ToolButton1"), 8, true);
    ToolButtonSeparador->setProperty("Tag", 5);
    SpeedButton3 = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("SpeedButton3"),
                                                QStringLiteral("&Configurar Balança"), QString(),
                                                style()->standardIcon(QStyle::SP_ComputerIcon));
    SpeedButton3->setProperty("Tag", 7);
    SpeedButton4 = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("SpeedButton4"),
                                                QStringLiteral("&Configurar &Leitor"), QString(),
                                                style()->standardIcon(QStyle::SP_DriveHDIcon));
    SpeedButton4->setProperty("Tag", 8);

    B_Novo->setProperty("Tag", 1);
    B_Grava->setProperty("Tag", 2);
    B_Sair->setProperty("Tag", 6);
    // The template's gaps keep their places.
    Template_Separator1->setProperty("Tag", 100);
    Template_Separator2->setProperty("Tag", 101);
    for (QAction *a : ToolBar1->actions()) {
        QWidget *w = ToolBar1->widgetForAction(a);
        if (w == B_Novo || w == B_Grava || w == SpeedButton3 || w == SpeedButton4 || w == Template_Separator1 ||
            w == Template_Separator2)
            a->setVisible(false);
    }
    connect(btnIniciarPesagem, &QToolButton::clicked, this, [this] { btnIniciarPesagemClick(); });
    connect(btnEstornar, &QToolButton::clicked, this, [this] { btnEstornarClick(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
}

void TF_PesagemDIF::pintaBotaoIniciar(bool ligada)
{
    // The fill tells the operator whether weighing runs, so every state keeps it: hover and
    // pressing darken it, focus is a white ring, a disabled button keeps a dimmed fill; the
    // caption stays light on a dark enough colour to be read from a distance.
    const QString fundo = QLatin1String(ligada ? "#C00000" : "#007A00");
    const QString sobre = QLatin1String(ligada ? "#A00000" : "#006400");
    const QString pressionado = QLatin1String(ligada ? "#780000" : "#004800");
    const QString desativado = QLatin1String(ligada ? "#8A4A4A" : "#3A703A");
    pnlIniciar->setStyleSheet(QStringLiteral("QFrame#pnlIniciar { background: %1; border-radius: 3px; }").arg(fundo));
    btnIniciarPesagem->setStyleSheet(
        QStringLiteral("QToolButton#btnIniciarPesagem { background: %1; color: white; font-weight: bold;"
                       " border: 2px solid %1; border-radius: 3px; padding: 2px 8px; }"
                       "QToolButton#btnIniciarPesagem:hover { background: %2; border-color: %2; }"
                       "QToolButton#btnIniciarPesagem:pressed { background: %3; border-color: %3; }"
                       "QToolButton#btnIniciarPesagem:disabled { background: %4; border-color: %4; color: #E8E8E8; }"
                       "QToolButton#btnIniciarPesagem:focus { border-color: white; }")
            .arg(fundo, sobre, pressionado, desativado));
}

void TF_PesagemDIF::montaTela()
{
    montaToolBar();
    // The operator reads it from a distance: it opens maximised and everything on it grows
    // with the window (aplicaEscala); a deployment setting may give it a size instead.
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    if (const std::optional<QSize> dado = configuredWindowSize()) {
        resize(*dado);
    } else {
        // The whole screen also where no window manager maximises windows (a kiosk session).
        if (const QScreen *tela = screen())
            setGeometry(tela->availableGeometry());
        setWindowState(windowState() | Qt::WindowMaximized);
    }

    auto *principal = new QVBoxLayout(clientArea());
    auto *topo = new QHBoxLayout;
    principal->addLayout(topo, 0);
    m_leftColumn = new QWidget(clientArea());
    m_leftColumn->setObjectName(QStringLiteral("colunaEsquerda"));
    auto *esquerda = new QVBoxLayout(m_leftColumn);
    esquerda->setContentsMargins(0, 0, 0, 0);
    auto *direita = new QVBoxLayout;
    topo->addWidget(m_leftColumn, 0);
    topo->addLayout(direita, 1);

    // Badge.
    pnlCracha = new QGroupBox(QStringLiteral("Etiqueta Crachá"), m_leftColumn);
    pnlCracha->setObjectName(QStringLiteral("pnlCracha"));
    auto *crachaLayout = new QHBoxLayout(pnlCracha);
    edtEtiqueta = new QLineEdit(pnlCracha);
    edtEtiqueta->setObjectName(QStringLiteral("edtEtiqueta"));
    edtEtiqueta->setMaxLength(60);
    edtEtiqueta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    ckbLeituraManual = new QCheckBox(QStringLiteral("F2 - Manual "), pnlCracha);
    ckbLeituraManual->setObjectName(QStringLiteral("ckbLeituraManual"));
    ckbLeituraManual->setFocusPolicy(Qt::NoFocus);
    crachaLayout->addWidget(edtEtiqueta, 1);
    crachaLayout->addWidget(ckbLeituraManual);
    esquerda->addWidget(pnlCracha);

    // Classification.
    pnlClassificacao = new QGroupBox(m_leftColumn);
    pnlClassificacao->setObjectName(QStringLiteral("pnlClassificacao"));
    auto *grade = new QGridLayout(pnlClassificacao);
    dbcMotivo = seletor("dbcMotivo", pnlClassificacao);
    dbcDestino = seletor("dbcDestino", pnlClassificacao);
    dbcTipificacao = seletor("dbcTipificacao", pnlClassificacao);
    dbcQualidade = seletor("dbcQualidade", pnlClassificacao);
    dbcEndereco = seletor("dbcEndereco", pnlClassificacao);
    btnF4 = botaoTecla("btnF4", QStringLiteral("F4"), pnlClassificacao);
    btnF6 = botaoTecla("btnF6", QStringLiteral("F6"), pnlClassificacao);
    btnF7 = botaoTecla("btnF7", QStringLiteral("F7"), pnlClassificacao);
    btnF8 = botaoTecla("btnF8", QStringLiteral("F8"), pnlClassificacao);
    btnF9 = botaoTecla("btnF9", QStringLiteral("F9"), pnlClassificacao);
    const struct
    {
        const char *texto;
        QComboBox *combo;
        QPushButton *tecla;
    } linhas[] = {{"Motivo", dbcMotivo, btnF4},
                  {"Destino", dbcDestino, btnF6},
                  {"Tipificação", dbcTipificacao, btnF7},
                  {"Qualidade", dbcQualidade, btnF8},
                  {"Endereço", dbcEndereco, btnF9}};
    int linha = 0;
    for (const auto &l : linhas) {
        grade->addWidget(l.tecla, linha, 0);
        grade->addWidget(rotulo(QString::fromUtf8(l.texto), pnlClassificacao), linha, 1);
        grade->addWidget(l.combo, linha, 2);
        QComboBox *combo = l.combo;
        connect(l.tecla, &QPushButton::clicked, this, [combo] { combo->setFocus(); });
        ++linha;
    }
    grade->setColumnStretch(2, 1);
    esquerda->addWidget(pnlClassificacao);

    // Occurrences.
    pnlOcorrencia = new QGroupBox(QStringLiteral("Ocorrências"), m_leftColumn);
    pnlOcorrencia->setObjectName(QStringLiteral("pnlOcorrencia"));
    auto *ocorrenciaLayout = new QGridLayout(pnlOcorrencia);
    cmbBanda = new QComboBox(pnlOcorrencia);
    cmbBanda->setObjectName(QStringLiteral("cmbBanda"));
    cmbBanda->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("AB")});
    dbcOcorrencia = seletor("dbcOcorrencia", pnlOcorrencia);
    btnAdicionarOcorrencia = new QPushButton(QStringLiteral("+"), pnlOcorrencia);
    btnAdicionarOcorrencia->setObjectName(QStringLiteral("btnAdicionarOcorrencia"));
    cxGridDBOcorrencia = new karvo::forms::DBGrid(pnlOcorrencia);
    cxGridDBOcorrencia->setObjectName(QStringLiteral("cxGridDBOcorrencia"));
    cxGridDBOcorrencia->setReadOnly(true);
    cxGridDBOcorrencia->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    semCabecalhoDeLinhas(cxGridDBOcorrencia);
    ocorrenciaLayout->addWidget(rotulo(QStringLiteral("Banda"), pnlOcorrencia), 0, 0);
    ocorrenciaLayout->addWidget(cmbBanda, 0, 1);
    ocorrenciaLayout->addWidget(rotulo(QStringLiteral("Ocorrência"), pnlOcorrencia), 0, 2);
    ocorrenciaLayout->addWidget(dbcOcorrencia, 0, 3);
    ocorrenciaLayout->addWidget(btnAdicionarOcorrencia, 0, 4);
    ocorrenciaLayout->addWidget(cxGridDBOcorrencia, 1, 0, 1, 5);
    ocorrenciaLayout->setColumnStretch(3, 1);
    esquerda->addWidget(pnlOcorrencia, 1);

    // Carcass header: lot, slaughter sequence, half and species on one line, the owner's name
    // on the next, where a long one has room.
    pnlCabecalho = new QFrame(clientArea());
    pnlCabecalho->setObjectName(QStringLiteral("pnlCabecalho"));
    pnlCabecalho->setFrameShape(QFrame::StyledPanel);
    auto *cabecalho = new QGridLayout(pnlCabecalho);
    lblLote = valorCabecalho("lblLote", pnlCabecalho);
    lblPecuarista = valorCabecalho("lblPecuarista", pnlCabecalho);
    lblSeqAbate = valorCabecalho("lblSeqAbate", pnlCabecalho);
    lblBanda = valorCabecalho("lblBanda", pnlCabecalho);
    lblGenero = valorCabecalho("lblGenero", pnlCabecalho);
    const struct
    {
        const char *texto;
        QLabel *valor;
        int linha, coluna, colunas, peso;
    } campos[] = {{"Lote", lblLote, 0, 0, 1, 3},         {"Seq. Abate", lblSeqAbate, 0, 2, 1, 3},
                  {"Banda", lblBanda, 0, 4, 1, 2},       {"Gênero", lblGenero, 0, 6, 1, 5},
                  {"Pecuarista", lblPecuarista, 1, 0, 7, 0}};
    for (const auto &c : campos) {
        QLabel *legenda = rotulo(QString::fromUtf8(c.texto), pnlCabecalho);
        legenda->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_headerCaptions.push_back(legenda);
        cabecalho->addWidget(legenda, c.linha, c.coluna);
        cabecalho->addWidget(c.valor, c.linha, c.coluna + 1, 1, c.colunas);
        if (c.peso)
            cabecalho->setColumnStretch(c.coluna + 1, c.peso);
    }
    direita->addWidget(pnlCabecalho);

    // Weights, or in their place the confirmation without weight: one slot, so that either
    // takes the same room and nothing else moves.
    m_weightSlot = new QStackedWidget(clientArea());
    m_weightSlot->setObjectName(QStringLiteral("pnlPesoOuConfirmacao"));
    pnlPeso = new QFrame(m_weightSlot);
    pnlPeso->setObjectName(QStringLiteral("pnlPeso"));
    auto *pesos = new QGridLayout(pnlPeso);
    pesos->setContentsMargins(0, 0, 0, 0);
    lblPesoBruto = mostradorPeso("lblPesoBruto", pnlPeso);
    lblTara = mostradorPeso("lblTara", pnlPeso);
    lblPesoLiquido = mostradorPeso("lblPesoLiquido", pnlPeso);
    for (const char *legenda : {"Bruto", "Tara", "Líquido"}) {
        QLabel *l = rotulo(QString::fromUtf8(legenda), pnlPeso);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        m_weightCaptions.push_back(l);
    }
    pesos->addWidget(m_weightCaptions[0], 0, 0);
    pesos->addWidget(lblPesoBruto, 1, 0);
    pesos->addWidget(m_weightCaptions[1], 2, 0);
    pesos->addWidget(lblTara, 3, 0);
    pesos->addWidget(m_weightCaptions[2], 0, 1);
    pesos->addWidget(lblPesoLiquido, 1, 1, 3, 1);
    pesos->setColumnStretch(0, 31);
    pesos->setColumnStretch(1, 69);
    pesos->setRowStretch(1, 1);
    pesos->setRowStretch(3, 1);
    // The mark of the half just recorded, under the net: its row is kept while it is hidden, so
    // that nothing moves when it shows.
    lblPesoRegistrado = new QLabel(pnlPeso);
    lblPesoRegistrado->setObjectName(QStringLiteral("lblPesoRegistrado"));
    lblPesoRegistrado->setAlignment(Qt::AlignCenter);
    lblPesoRegistrado->setStyleSheet(QStringLiteral("background: #006400; color: white; border-radius: 4px;"));
    QSizePolicy politicaMarca(QSizePolicy::Ignored, QSizePolicy::Fixed);
    politicaMarca.setRetainSizeWhenHidden(true);
    lblPesoRegistrado->setSizePolicy(politicaMarca);
    lblPesoRegistrado->hide();
    pesos->addWidget(lblPesoRegistrado, 4, 1);
    m_weightSlot->addWidget(pnlPeso);

    pnlConfirmaSemPeso = new QFrame(m_weightSlot);
    pnlConfirmaSemPeso->setObjectName(QStringLiteral("pnlConfirmaSemPeso"));
    auto *confirma = new QHBoxLayout(pnlConfirmaSemPeso);
    confirma->addStretch(1);
    btnF5 = botaoTecla("btnF5", QStringLiteral("F5"), pnlConfirmaSemPeso);
    btnConfirma = new QPushButton(QStringLiteral("CONFIRMAR"), pnlConfirmaSemPeso);
    btnConfirma->setObjectName(QStringLiteral("btnConfirma"));
    QFont negrito = btnConfirma->font();
    negrito.setBold(true);
    btnConfirma->setFont(negrito);
    confirma->addWidget(btnF5);
    confirma->addWidget(btnConfirma);
    m_weightSlot->addWidget(pnlConfirmaSemPeso);
    m_weightSlot->setCurrentWidget(pnlPeso);
    direita->addWidget(m_weightSlot);

    lblMensagem = new karvo::forms::ElidedLabel(clientArea());
    lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
    lblMensagem->setText(QStringLiteral("Estabilizando Peso.."));
    lblMensagem->setAlignment(Qt::AlignCenter);
    lblMensagem->setFont(negrito);
    lblMensagem->setStyleSheet(QStringLiteral("background: #202020; color: #FFFF00;"));
    direita->addWidget(lblMensagem);
    direita->addStretch(1);

    // Status of the devices and the database, across the whole window: a fixed number of lines, whatever the
    // states say.
    pnlEstado = new QFrame(clientArea());
    pnlEstado->setObjectName(QStringLiteral("pnlEstado"));
    pnlEstado->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *linhasEstado = new karvo::forms::FlowLayout(pnlEstado, 2);
    // The database's state first: while it is lost it is what matters, and the reports' state
    // after it is the one a full line cuts.
    for (auto [rotuloEstado, nome] : {std::pair{&lblEstadoBanco, "lblEstadoBanco"}, std::pair{&lblEstadoBalanca, "lblEstadoBalanca"},
                                      std::pair{&lblEstadoLeitor, "lblEstadoLeitor"},
                                      std::pair{&lblEstadoImpressora, "lblEstadoImpressora"},
                                      std::pair{&lblEstadoServico, "lblEstadoServico"}}) {
        auto *l = new karvo::forms::ElidedLabel(pnlEstado);
        l->setObjectName(QString::fromLatin1(nome));
        l->setFont(negrito);
        l->hide();
        linhasEstado->addWidget(l);
        *rotuloEstado = l;
    }
    principal->addWidget(pnlEstado);

    cxGridPrincipal = new karvo::forms::DBGrid(clientArea());
    cxGridPrincipal->setObjectName(QStringLiteral("cxGridPrincipal"));
    cxGridPrincipal->setReadOnly(true);
    semCabecalhoDeLinhas(cxGridPrincipal);
    principal->addWidget(cxGridPrincipal, 1);

    // Models and selectors over the station's lists.
    m_destino = new TLookupCombo(dbcDestino, dados->Q_SiglaTipificacao, QStringLiteral("ID_TIPIFICACAO_GADO"),
                                 QStringLiteral("DESCRICAO"));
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
    cxGridPrincipal->setColumnShares({8, 10, 7, 11, 14, 18, 20, 12});
    m_modeloOcorrencia = new karvo::db::QueryModel(dados->Q_OcorrenciaGrid,
                                                   {{QStringLiteral("BANDA"), QStringLiteral("Banda"), {}},
                                                    {QStringLiteral("DESCRICAO_TIPO"), QStringLiteral("Tipo"), {}},
                                                    {QStringLiteral("CODIGO"), QStringLiteral("Ocorrência"), {}}},
                                                   this);
    cxGridDBOcorrencia->setModel(m_modeloOcorrencia);
    karvo::forms::sortByTitleClick(cxGridDBOcorrencia);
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
        if (ComPortBalanca->isOpen())
            ComPortBalanca->clear();
    });
    connect(avaliador, &TAvaliadorLeitura::registra, this, [this](double peso) { RegistraPesagemDIF(peso); });
    connect(avaliador, &TAvaliadorLeitura::falha, this, [this](const QString &t) { avisa(karvo::ui::Icon::Error, t); });
    connect(avaliador, &TAvaliadorLeitura::semLeituraMudou, this, [this](bool) { mostraEstadoBalanca(); });
    m_timerCodigoRetido = new QTimer(this);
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
    connect(edtEtiqueta, &QLineEdit::textEdited, this, [this](const QString &t) {
        // upper-case input
        if (t != t.toUpper()) {
            const int pos = edtEtiqueta->cursorPosition();
            edtEtiqueta->setText(t.toUpper());
            edtEtiqueta->setCursorPosition(pos);
        }
    });
    connect(edtEtiqueta, &QLineEdit::editingFinished, this, [this] { edtEtiquetaExit(); });
    connect(ckbLeituraManual, &QCheckBox::clicked, this, [this] { ckbLeituraManualClick(); });
    connect(m_destino, &TLookupCombo::escolhido, this, [this] { AjustaModoConfirmacao(); });
    connect(btnConfirma, &QPushButton::clicked, this, [this] { btnConfirmaClick(); });
    connect(btnF5, &QPushButton::clicked, this, [this] { btnConfirmaClick(); });
    connect(btnAdicionarOcorrencia, &QPushButton::clicked, this, [this] { btnAdicionarOcorrenciaClick(); });
    connect(cxGridDBOcorrencia, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (registroEmCurso())
            return;
        m_modeloOcorrencia->selectRow(cxGridDBOcorrencia->sourceRow(index));
        cxGridDBOcorrenciaCellDblClick();
    });
    new karvo::forms::KeyPreview(this, [this](QKeyEvent *e) { return FormKeyDown(e); });

    F_PesagemDIFConfiguracao = new TF_PesagemDIFConfiguracao(this);

    // Numbers and dates follow the session's language.
    aplicaFormatos();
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
    FDataAbate = DataHoraServidor();
    const QDate dia = FDataAbate.date();

    dados->Q_SiglaTipificacao->open();
    dados->Q_ParametroCompraGado->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(vCodigoEmpresa);
    dados->Q_ParametroCompraGado->open();
    dbcQualidade->setEnabled(dados->Q_ParametroCompraGado->fieldByName(QStringLiteral("UTILIZA_CLASS_AUTO_CARCACA")).asFloat() == 0);
    dados->Q_QualidadeCarcaca->open();
    m_qualidade->selecionaPrimeiro();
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
        m_fechada = true;
        QTimer::singleShot(0, this, [this] { close(); });
    }
    (void)dia;
    AtualizaVerificaTerminalDIF();
}

void TF_PesagemDIF::FormShow()
{
    TF_DetailGrid5::FormShow();
    if (m_estado.encerrando())
        m_estado.setState(TrabalhoEstacao::Livre);
    if (m_fechada)
        return;
    dados->Q_Transacao->close();
    dados->Q_Transacao->open();
    FMovimentacaoPesagem = QStringLiteral("S");
    parametroPeriferico = karvo::peripherals::CarregaParametrizacaoPeriferico(vCodigoEmpresa, NomeEstacao());
    AtualizaVerificaTerminalDIF();
    dados->Q_Parametro->paramByName(QStringLiteral("codigo_empresa")).setAsInteger(vCodigoEmpresa);
    dados->Q_Parametro->close();
    dados->Q_Parametro->open();
    F_PesagemDIFConfiguracao->cmbPesagemAutomatica->setCurrentIndex(0);
    FPesagemAutomatica = true;
    exibeTara(0);
    if (m_ultimaExibicao)
        m_ultimaExibicao->tara = 0;
    dados->SelecionaSaidasDIF(FDataAbate.date(), 0);
    dados->Q_RegistroAbateDIF->open();
    ckbLeituraManual->setChecked(parametroPeriferico.TipoLeitor == QLatin1String("L"));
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
    supervisionaBalanca(false);
    supervisionaLeitor(false);
    m_impressora->stop();
    if (m_painel)
        m_painel->close();
    m_timerBanco->stop();
    karvo::peripherals::FechaPorta(ComPortBalanca);
    karvo::peripherals::FechaPorta(ssClientBalanca);
    karvo::peripherals::FechaPorta(ComPortLeitor);
    karvo::db::Database *db = karvo::db::Database::find(kDataBase);
    if (db && db->inTransaction())
        db->rollback();
    m_servicos->EstacaoFechando();
}

void TF_PesagemDIF::terminaTrabalhoNoBanco()
{
    while (m_estado.emCurso() != TrabalhoEstacao::Livre && m_conexaoEmprestada->busy())
        m_conexaoEmprestada->finish(std::numeric_limits<int>::max());
}

QString TF_PesagemDIF::texto(TextoEstacao t) const
{
    return siLang_F_PesagemDIF->message(QString::fromLatin1(IdTextoEstacao(t)));
}

void TF_PesagemDIF::avisa(karvo::ui::Icon icone, const QString &t, const QString &meia)
{
    TocaSomErro();
    {
        TCodigoRetido::Caixa caixa(m_codigoRetido);
        if (icone == karvo::ui::Icon::Warning)
            karvo::ui::Dialogs::current().warning(QApplication::applicationDisplayName(), t, meia);
        else
            karvo::ui::Dialogs::current().error(QApplication::applicationDisplayName(), t, meia);
    }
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
    if (m_codigoRetido.caixaAberta(modal && modal != this)) {
        m_timerCodigoRetido->start(100);
        return;
    }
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
    if (parametroPeriferico.TipoRotinaBalanca != QLatin1String("G"))
        return;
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
    switch (event->key()) {
    case Qt::Key_F2:
        edtEtiqueta->setFocus();
        return true;
    case Qt::Key_F4:
        dbcMotivo->setFocus();
        return true;
    case Qt::Key_F5:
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
