#include "station/U_PesagemDIF.h"

#include "station/AceitacaoCodigoDIF.h"
#include "station/LookupCombo.h"
#include "station/PesagemDIFDados.h"
#include "station/PrinterSupervision.h"
#include "station/RegistroPesagemDIF.h"
#include "station/ServicosPadrao.h"
#include "station/StationSounds.h"
#include "station/U_PesagemDIFConfiguracao.h"

#include "common/RotinasBanco.h"
#include "common/ToolBarOrder.h"
#include "forms/DBGrid.h"
#include "forms/KeyPreview.h"
#include "forms/ToolBarStrip.h"
#include "panel/DeliveryPanelWindow.h"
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
#include <QSerialPort>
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
    l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return l;
}

QLabel *valorCabecalho(const char *nome, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(nome));
    l->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold; color: #000080;"));
    l->setMinimumWidth(90);
    return l;
}

// A weight display readable from a distance: large digits on a dark indicator.
QLabel *mostradorPeso(const char *nome, QWidget *parent)
{
    auto *l = new QLabel(QStringLiteral("0.0"), parent);
    l->setObjectName(QString::fromLatin1(nome));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setStyleSheet(QStringLiteral("background: #101010; color: #F0F0F0; font-family: 'DejaVu Sans Mono', monospace;"
                                    " font-size: 44pt; font-weight: bold; padding: 4px 12px; border-radius: 4px;"));
    // Wide enough for a signed weight ("-0000,0"): a negative net must never lose its sign.
    QFont fonte(QStringLiteral("DejaVu Sans Mono"));
    fonte.setStyleHint(QFont::Monospace);
    fonte.setPointSize(44);
    fonte.setBold(true);
    l->setMinimumWidth(QFontMetrics(fonte).horizontalAdvance(QStringLiteral("-0000,0")) + 32);
    return l;
}

QPushButton *botaoTecla(const char *nome, const QString &texto, QWidget *parent)
{
    auto *b = new QPushButton(texto, parent);
    b->setObjectName(QString::fromLatin1(nome));
    b->setToolTip(QStringLiteral("Iniciar Pesagem"));
    b->setFixedWidth(44);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QComboBox *seletor(const char *nome, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(nome));
    c->setMinimumWidth(260);
    c->setStyleSheet(QStringLiteral("font-size: 12pt;"));
    return c;
}

} // namespace

TF_PesagemDIF::TF_PesagemDIF(karvo::lang::LanguageDispatcher *dispatcher, QWidget *parent)
    : TF_DetailGrid5(dispatcher, parent)
{
    setObjectName(QStringLiteral("F_PesagemDIF"));
    setWindowTitle(QStringLiteral("Pesagem DIF"));
    dados = new TPesagemDIFDados(this);
    montaTela();
    m_servicosProprios = std::make_unique<TServicosPadrao>(this);
    m_servicos = m_servicosProprios.get();
    m_aceitacao = std::make_unique<TAceitacaoCodigoDIF>(*dados, *avaliador);
    m_registro = std::make_unique<TRegistroPesagemDIF>(*dados, *avaliador);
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
    resize(1280, 860);
    montaToolBar();

    auto *principal = new QHBoxLayout(clientArea());
    auto *esquerda = new QVBoxLayout;
    auto *direita = new QVBoxLayout;
    principal->addLayout(esquerda, 0);
    principal->addLayout(direita, 1);

    // Badge.
    pnlCracha = new QGroupBox(QStringLiteral("Etiqueta Crachá"), clientArea());
    pnlCracha->setObjectName(QStringLiteral("pnlCracha"));
    auto *crachaLayout = new QHBoxLayout(pnlCracha);
    edtEtiqueta = new QLineEdit(pnlCracha);
    edtEtiqueta->setObjectName(QStringLiteral("edtEtiqueta"));
    edtEtiqueta->setMaxLength(60);
    edtEtiqueta->setStyleSheet(QStringLiteral("font-size: 20pt; font-weight: bold;"));
    ckbLeituraManual = new QCheckBox(QStringLiteral("F2 - Manual "), pnlCracha);
    ckbLeituraManual->setObjectName(QStringLiteral("ckbLeituraManual"));
    ckbLeituraManual->setFocusPolicy(Qt::NoFocus);
    crachaLayout->addWidget(edtEtiqueta, 1);
    crachaLayout->addWidget(ckbLeituraManual);
    esquerda->addWidget(pnlCracha);

    // Classification.
    pnlClassificacao = new QGroupBox(clientArea());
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
    esquerda->addWidget(pnlClassificacao);

    // Occurrences.
    pnlOcorrencia = new QGroupBox(QStringLiteral("Ocorrências"), clientArea());
    pnlOcorrencia->setObjectName(QStringLiteral("pnlOcorrencia"));
    auto *ocorrenciaLayout = new QGridLayout(pnlOcorrencia);
    cmbBanda = new QComboBox(pnlOcorrencia);
    cmbBanda->setObjectName(QStringLiteral("cmbBanda"));
    cmbBanda->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("AB")});
    dbcOcorrencia = seletor("dbcOcorrencia", pnlOcorrencia);
    dbcOcorrencia->setMinimumWidth(160);
    btnAdicionarOcorrencia = new QPushButton(QStringLiteral("+"), pnlOcorrencia);
    btnAdicionarOcorrencia->setObjectName(QStringLiteral("btnAdicionarOcorrencia"));
    btnAdicionarOcorrencia->setFixedWidth(36);
    cxGridDBOcorrencia = new karvo::forms::DBGrid(pnlOcorrencia);
    cxGridDBOcorrencia->setObjectName(QStringLiteral("cxGridDBOcorrencia"));
    cxGridDBOcorrencia->setReadOnly(true);
    ocorrenciaLayout->addWidget(rotulo(QStringLiteral("Banda"), pnlOcorrencia), 0, 0);
    ocorrenciaLayout->addWidget(cmbBanda, 0, 1);
    ocorrenciaLayout->addWidget(rotulo(QStringLiteral("Ocorrência"), pnlOcorrencia), 0, 2);
    ocorrenciaLayout->addWidget(dbcOcorrencia, 0, 3);
    ocorrenciaLayout->addWidget(btnAdicionarOcorrencia, 0, 4);
    ocorrenciaLayout->addWidget(cxGridDBOcorrencia, 1, 0, 1, 5);
    esquerda->addWidget(pnlOcorrencia, 1);

    // Carcass header.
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
    } campos[] = {{"Lote", lblLote}, {"Pecuarista", lblPecuarista}, {"Seq. Abate", lblSeqAbate},
                  {"Banda", lblBanda}, {"Gênero", lblGenero}};
    int coluna = 0;
    for (const auto &c : campos) {
        cabecalho->addWidget(rotulo(QString::fromUtf8(c.texto), pnlCabecalho), 0, coluna);
        cabecalho->addWidget(c.valor, 1, coluna);
        ++coluna;
    }
    cabecalho->setColumnStretch(1, 1);
    direita->addWidget(pnlCabecalho);

    // Weights.
    pnlPeso = new QFrame(clientArea());
    pnlPeso->setObjectName(QStringLiteral("pnlPeso"));
    auto *pesos = new QGridLayout(pnlPeso);
    lblPesoBruto = mostradorPeso("lblPesoBruto", pnlPeso);
    lblTara = mostradorPeso("lblTara", pnlPeso);
    lblPesoLiquido = mostradorPeso("lblPesoLiquido", pnlPeso);
    lblTara->setStyleSheet(lblTara->styleSheet().replace(QStringLiteral("44pt"), QStringLiteral("28pt")));
    pesos->addWidget(rotulo(QStringLiteral("Bruto"), pnlPeso), 0, 0);
    pesos->addWidget(rotulo(QStringLiteral("Tara"), pnlPeso), 0, 1);
    pesos->addWidget(rotulo(QStringLiteral("Líquido"), pnlPeso), 0, 2);
    pesos->addWidget(lblPesoBruto, 1, 0);
    pesos->addWidget(lblTara, 1, 1);
    pesos->addWidget(lblPesoLiquido, 1, 2);
    direita->addWidget(pnlPeso);

    pnlConfirmaSemPeso = new QFrame(clientArea());
    pnlConfirmaSemPeso->setObjectName(QStringLiteral("pnlConfirmaSemPeso"));
    auto *confirma = new QHBoxLayout(pnlConfirmaSemPeso);
    confirma->addStretch(1);
    btnF5 = botaoTecla("btnF5", QStringLiteral("F5"), pnlConfirmaSemPeso);
    btnConfirma = new QPushButton(QStringLiteral("CONFIRMAR"), pnlConfirmaSemPeso);
    btnConfirma->setObjectName(QStringLiteral("btnConfirma"));
    btnConfirma->setMinimumSize(260, 80);
    btnConfirma->setStyleSheet(QStringLiteral("font-size: 24pt; font-weight: bold;"));
    confirma->addWidget(btnF5);
    confirma->addWidget(btnConfirma);
    pnlConfirmaSemPeso->hide();
    direita->addWidget(pnlConfirmaSemPeso);

    lblMensagem = new QLabel(QStringLiteral("Estabilizando Peso.."), clientArea());
    lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
    lblMensagem->setAlignment(Qt::AlignCenter);
    lblMensagem->setMinimumHeight(54);
    lblMensagem->setStyleSheet(QStringLiteral("background: #202020; color: #FFFF00; font-size: 22pt; font-weight: bold;"));
    direita->addWidget(lblMensagem);

    pnlEstado = new QFrame(clientArea());
    pnlEstado->setObjectName(QStringLiteral("pnlEstado"));
    for (auto [rotulo, nome] : {std::pair{&lblEstadoBalanca, "lblEstadoBalanca"}, std::pair{&lblEstadoLeitor, "lblEstadoLeitor"},
                                std::pair{&lblEstadoImpressora, "lblEstadoImpressora"},
                                std::pair{&lblEstadoServico, "lblEstadoServico"}, std::pair{&lblEstadoBanco, "lblEstadoBanco"}}) {
        *rotulo = new QLabel(pnlEstado);
        (*rotulo)->setObjectName(QString::fromLatin1(nome));
        (*rotulo)->setStyleSheet(QStringLiteral("font-size: 11pt; font-weight: bold;"));
        (*rotulo)->hide();
    }
    direita->addWidget(pnlEstado);

    cxGridPrincipal = new karvo::forms::DBGrid(clientArea());
    cxGridPrincipal->setObjectName(QStringLiteral("cxGridPrincipal"));
    cxGridPrincipal->setReadOnly(true);
    direita->addWidget(cxGridPrincipal, 1);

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
                                    QStringLiteral("CODIGO"));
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
    cxGridPrincipal->setModel(m_modeloGrid);
    cxGridPrincipal->horizontalHeader()->setStretchLastSection(true);
    m_modeloOcorrencia = new karvo::db::QueryModel(dados->Q_OcorrenciaGrid,
                                                   {{QStringLiteral("BANDA"), QStringLiteral("Banda"), {}},
                                                    {QStringLiteral("DESCRICAO_TIPO"), QStringLiteral("Tipo"), {}},
                                                    {QStringLiteral("CODIGO"), QStringLiteral("Ocorrência"), {}}},
                                                   this);
    cxGridDBOcorrencia->setModel(m_modeloOcorrencia);
    cxGridDBOcorrencia->horizontalHeader()->setStretchLastSection(true);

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
    karvo::station::StationSounds::of(this); // both sounds loaded before the first weighing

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
    connect(avaliador, &TAvaliadorLeitura::falha, this, [](const QString &texto) {
        karvo::ui::Dialogs::current().error(QApplication::applicationDisplayName(), texto);
    });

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
        if (m_registrando)
            return;
        m_modeloOcorrencia->selectRow(index.row());
        cxGridDBOcorrenciaCellDblClick();
    });
    new karvo::forms::KeyPreview(this, [this](QKeyEvent *e) { return FormKeyDown(e); });

    F_PesagemDIFConfiguracao = new TF_PesagemDIFConfiguracao(this);
}

// --- creation, showing, closing ----------------------------------------------------------------

void TF_PesagemDIF::FormCreate()
{
    TF_DetailGrid5::FormCreate();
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
        karvo::ui::Dialogs::current().error(
            QApplication::applicationDisplayName(),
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
    m_encerrando = false;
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
    lblTara->setText(QStringLiteral("0.0"));
    dados->Q_RegistroAbateDIF->paramByName(QStringLiteral("DATA_ABATE")).setAsDate(FDataAbate.date());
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
    m_encerrando = true;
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
    while ((m_registrando || m_reconectando) && m_conexaoEmprestada->busy())
        m_conexaoEmprestada->finish(std::numeric_limits<int>::max());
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
    if (m_registrando && edtEtiqueta->hasFocus() && !edtEtiqueta->isReadOnly() && !event->text().isEmpty() &&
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
