// The station's screen as it is laid out: its tool bar, panels and displays.

#include "station/U_PesagemDIF.h"

#include "station/AceitacaoCodigoDIF.h"
#include "station/LookupCombo.h"
#include "station/PesagemDIFDados.h"
#include "station/PrinterSupervision.h"
#include "station/RegistroPesagemDIF.h"
#include "station/ServicosDaEstacao.h"
#include "station/TeclasParaCracha.h"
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

// Returns a caption in the parent's font made bold. It is only created here: the caller puts it in
// a layout and, where it matters, sets its alignment and size policy.
QLabel *rotulo(const QString &texto, QWidget *parent)
{
    auto *l = new QLabel(texto, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// A header value whose horizontal policy is Ignored, so the length of its text does not count when
// the grid shares out the width. The column stretches set in montaTela decide how much room it
// gets, and a long owner's name cannot push the other fields aside.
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
    // Ignored in both directions, so the label's size hint does not count. Without it, going from
    // 9,5 to 120,5 would change the hint and could resize the columns while the weight is moving.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    l->setStyleSheet(QStringLiteral("background: #101010; color: #F0F0F0; border-radius: 4px;"));
    QFont fonte(QStringLiteral("DejaVu Sans Mono"));
    // The hint makes the font system choose another fixed-width family where DejaVu Sans Mono is
    // not installed. With digits of equal width the number does not jitter as it changes.
    fonte.setStyleHint(QFont::Monospace);
    fonte.setBold(true);
    l->setFont(fonte);
    return l;
}

// A small button bearing the name of a function key. It is used for the rows of the classification
// panel and for the confirmation without weight.
QPushButton *botaoTecla(const char *nome, const QString &texto, QWidget *parent)
{
    auto *b = new QPushButton(texto, parent);
    b->setObjectName(QString::fromLatin1(nome));
    b->setToolTip(QStringLiteral("Iniciar Pesagem"));
    // A click on the button does not give it the focus. The cursor stays where it was, unless the
    // click's own handler moves it, as the classification buttons do.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QComboBox *seletor(const char *nome, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(nome));
    // Its width comes from the panel, never from the longest text of its list.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With the adjust policy above, the width hint is worked out from four characters plus an
    // icon, not from the list. Filling the list from a query later therefore leaves the layout as
    // it was.
    c->setMinimumContentsLength(4);
    c->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return c;
}

// Prepares a grid for rows of one fixed height: no row header, no resizing of rows by the user,
// and text that does not wrap but ends in an ellipsis when its column is too narrow.
void semCabecalhoDeLinhas(QTableView *grade)
{
    grade->verticalHeader()->hide();
    grade->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grade->setWordWrap(false);
    grade->setTextElideMode(Qt::ElideRight);
}

} // namespace

// Fills the tool bar. ToolBar1, B_Novo, B_Grava, B_Sair and the two template separators must exist
// already, since they are used here without a check. The Tag numbers do not follow the order of
// creation: B_Sair gets 6, between the gap's 5 and the 7 of SpeedButton3, although it is numbered
// after both.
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
    // Comes after both the frame and the button are created, because pintaBotaoIniciar sets a
    // style sheet on each of them. False gives the green of a station that is not weighing.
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
    // A widget placed in a QToolBar is shown or hidden through its action, as calling hide() on
    // the widget itself has no lasting effect there. Hence the search for the action that belongs
    // to each widget. The hidden buttons still exist, so code that uses their pointers keeps
    // working.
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

// Colours the start button and the frame around it: red while weighing runs, green while it is
// stopped. Both style sheets are replaced whole at each call, so a style set elsewhere on either
// widget is lost.
void TF_PesagemDIF::pintaBotaoIniciar(bool ligada)
{
    // The fill tells the operator whether weighing runs, so every state keeps it: hover and
    // pressing darken it, focus is a white ring, a disabled button keeps a dimmed fill; the
    // caption stays light on a dark enough colour to be read from a distance.
    const QString fundo = QLatin1String(ligada ? "#C00000" : "#007A00");
    const QString sobre = QLatin1String(ligada ? "#A00000" : "#006400");
    const QString pressionado = QLatin1String(ligada ? "#780000" : "#004800");
    const QString desativado = QLatin1String(ligada ? "#8A4A4A" : "#3A703A");
    // The selector names the frame by its object name, so the fill is not inherited by the button
    // inside it. Renaming pnlIniciar without changing this text would leave the frame unpainted.
    pnlIniciar->setStyleSheet(QStringLiteral("QFrame#pnlIniciar { background: %1; border-radius: 3px; }").arg(fundo));
    // The rules are equally specific, so among those that match the last one wins. That is why
    // focus comes at the end: a focused button under the mouse takes the darker fill but keeps its
    // white ring. The border is 2px in each state and only changes colour, so the button does not
    // change size. For a stopped station %1 to %4 become #007A00, #006400, #004800 and #3A703A.
    btnIniciarPesagem->setStyleSheet(
        QStringLiteral("QToolButton#btnIniciarPesagem { background: %1; color: white; font-weight: bold;"
                       " border: 2px solid %1; border-radius: 3px; padding: 2px 8px; }"
                       "QToolButton#btnIniciarPesagem:hover { background: %2; border-color: %2; }"
                       "QToolButton#btnIniciarPesagem:pressed { background: %3; border-color: %3; }"
                       "QToolButton#btnIniciarPesagem:disabled { background: %4; border-color: %4; color: #E8E8E8; }"
                       "QToolButton#btnIniciarPesagem:focus { border-color: white; }")
            .arg(fundo, sobre, pressionado, desativado));
}

// Builds the whole screen from top to bottom: the tool bar, two columns side by side, the status
// lines and the day's grid. It is meant to run once per window: a second layout on clientArea()
// would be refused by Qt, and the caption lists would grow by a second set. The order matters in
// places, because later steps use widgets and the bold font made earlier.
void TF_PesagemDIF::montaTela()
{
    montaToolBar();
    // The operator reads it from a distance: it opens maximised and everything on it grows
    // with the window (aplicaEscala); a deployment setting may give it a size instead.
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // A configured size takes the place of maximising, it is not combined with it: the window then
    // opens at that size and its state is left alone.
    if (const std::optional<QSize> dado = configuredWindowSize()) {
        resize(*dado);
    } else {
        // The whole screen also where no window manager maximises windows (a kiosk session).
        if (const QScreen *tela = screen())
            setGeometry(tela->availableGeometry());
        // Adds the maximised flag to the current state instead of replacing it. The geometry set
        // just before already covers the available screen, so the result is the same size if the
        // flag has no effect.
        setWindowState(windowState() | Qt::WindowMaximized);
    }

    auto *principal = new QVBoxLayout(clientArea());
    auto *topo = new QHBoxLayout;
    principal->addLayout(topo, 0);
    m_leftColumn = new QWidget(clientArea());
    m_leftColumn->setObjectName(QStringLiteral("colunaEsquerda"));
    auto *esquerda = new QVBoxLayout(m_leftColumn);
    // The column is a widget with a layout of its own, which would add its default margins to
    // those of the client area and set these panels further in than the rest.
    esquerda->setContentsMargins(0, 0, 0, 0);
    auto *direita = new QVBoxLayout;
    topo->addWidget(m_leftColumn, 0);
    // Only the right side has a stretch, so extra width goes to the header and the weights while
    // the left column keeps what it asks for.
    topo->addLayout(direita, 1);

    // Badge.
    pnlCracha = new QGroupBox(QStringLiteral("Etiqueta Crachá"), m_leftColumn);
    pnlCracha->setObjectName(QStringLiteral("pnlCracha"));
    auto *crachaLayout = new QHBoxLayout(pnlCracha);
    edtEtiqueta = new QLineEdit(pnlCracha);
    edtEtiqueta->setObjectName(QStringLiteral("edtEtiqueta"));
    // The field cuts what is typed or pasted beyond 60 characters, and also a longer text set by
    // code.
    edtEtiqueta->setMaxLength(60);
    edtEtiqueta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    ckbLeituraManual = new QCheckBox(QStringLiteral("F2 - Manual "), pnlCracha);
    ckbLeituraManual->setObjectName(QStringLiteral("ckbLeituraManual"));
    // Ticking the box with the mouse leaves the cursor in the badge field, ready for the next
    // code.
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
    // One entry for each selector: its caption, the combo and its key button. The entries copy the
    // pointers, so the combos and buttons have to be created above. The position in the table is
    // the row on the panel: Tipificação, the third, goes to row 2.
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
        // The captions have accents and are read as UTF-8. With fromLatin1, as used for the plain
        // object names, each accented letter would come out as two characters.
        grade->addWidget(rotulo(QString::fromUtf8(l.texto), pnlClassificacao), linha, 1);
        grade->addWidget(l.combo, linha, 2);
        // The lambda keeps its own copy of the pointer. The table is local to this method and is
        // gone by the time a button is clicked, so a reference to its entry would dangle.
        QComboBox *combo = l.combo;
        // The button moves the focus to its selector and does nothing more: it neither opens the
        // list nor changes the value.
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
    // Adding to an empty combo selects its first item, so the screen starts on half A. This combo
    // is not made by seletor and keeps the width its short texts need.
    cmbBanda->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("AB")});
    dbcOcorrencia = seletor("dbcOcorrencia", pnlOcorrencia);
    btnAdicionarOcorrencia = new QPushButton(QStringLiteral("+"), pnlOcorrencia);
    btnAdicionarOcorrencia->setObjectName(QStringLiteral("btnAdicionarOcorrencia"));
    cxGridDBOcorrencia = new karvo::forms::DBGrid(pnlOcorrencia);
    cxGridDBOcorrencia->setObjectName(QStringLiteral("cxGridDBOcorrencia"));
    cxGridDBOcorrencia->setReadOnly(true);
    // The grid asks for no room of its own, so the number of occurrences or the width of their
    // columns does not alter the left column. It gets what the panel has left over.
    cxGridDBOcorrencia->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    semCabecalhoDeLinhas(cxGridDBOcorrencia);
    ocorrenciaLayout->addWidget(rotulo(QStringLiteral("Banda"), pnlOcorrencia), 0, 0);
    ocorrenciaLayout->addWidget(cmbBanda, 0, 1);
    ocorrenciaLayout->addWidget(rotulo(QStringLiteral("Ocorrência"), pnlOcorrencia), 0, 2);
    ocorrenciaLayout->addWidget(dbcOcorrencia, 0, 3);
    ocorrenciaLayout->addWidget(btnAdicionarOcorrencia, 0, 4);
    // Spans the five columns of the line above it, 0 to 4. A control added to that line needs a
    // wider span here.
    ocorrenciaLayout->addWidget(cxGridDBOcorrencia, 1, 0, 1, 5);
    ocorrenciaLayout->setColumnStretch(3, 1);
    // The only stretch in the left column: spare height goes to the occurrences, while the badge
    // and classification panels keep theirs.
    esquerda->addWidget(pnlOcorrencia, 1);
    // Runs once the badge field and the seven selectors exist, since their pointers are handed
    // over here. A selector added to the station has to be added to this list as well to be
    // watched.
    auto *teclas = new TTeclasParaCracha(edtEtiqueta, this);
    for (QComboBox *seletorDaEstacao : {dbcMotivo, dbcDestino, dbcTipificacao, dbcQualidade, dbcEndereco, cmbBanda, dbcOcorrencia})
        teclas->vigia(seletorDaEstacao);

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
    // Each caption takes the given column and its value the next one, across the given number of
    // columns. Lote has its caption in column 0 and its value in 1, Gênero in 6 and 7, and
    // Pecuarista's value spans columns 1 to 7 of the second line. The weights 3, 3, 2 and 5 add up
    // to 13, so Gênero's value gets about 5/13 of the free width.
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
        // Kept in the order of the table, so that the captions can be reached after this method
        // has ended. The labels belong to pnlCabecalho.
        m_headerCaptions.push_back(legenda);
        cabecalho->addWidget(legenda, c.linha, c.coluna);
        cabecalho->addWidget(c.valor, c.linha, c.coluna + 1, 1, c.colunas);
        // Pecuarista has weight 0 because its value starts in the same column 1 as Lote's. Setting
        // it without this test would replace Lote's stretch of 3 by 0 and take away its share of
        // the width.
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
        // A caption must not widen its column either, or the 31 to 69 split between the displays
        // would depend on the words above them.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        m_weightCaptions.push_back(l);
    }
    // The captions are taken by position: 0 is Bruto, 1 is Tara and 2 is Líquido, as in the loop
    // above. This holds only because the list was empty before that loop, and a change of order
    // there moves the words to the wrong displays.
    pesos->addWidget(m_weightCaptions[0], 0, 0);
    pesos->addWidget(lblPesoBruto, 1, 0);
    pesos->addWidget(m_weightCaptions[1], 2, 0);
    pesos->addWidget(lblTara, 3, 0);
    pesos->addWidget(m_weightCaptions[2], 0, 1);
    // The net weight covers rows 1 to 3, as tall as the gross display, the Tara caption and the
    // tare display together, so it is the largest number on the screen.
    pesos->addWidget(lblPesoLiquido, 1, 1, 3, 1);
    // Shares the width: of 1000 free pixels, about 310 go to gross and tare and 690 to the net
    // weight. The row stretches below give gross and tare equal heights and leave the caption rows
    // at theirs.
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

    // The second page of the slot, for destinations registered without weighing. btnConfirmaClick
    // registers such a half with a weight of 0.
    pnlConfirmaSemPeso = new QFrame(m_weightSlot);
    pnlConfirmaSemPeso->setObjectName(QStringLiteral("pnlConfirmaSemPeso"));
    auto *confirma = new QHBoxLayout(pnlConfirmaSemPeso);
    confirma->addStretch(1);
    btnF5 = botaoTecla("btnF5", QStringLiteral("F5"), pnlConfirmaSemPeso);
    btnConfirma = new QPushButton(QStringLiteral("CONFIRMAR"), pnlConfirmaSemPeso);
    btnConfirma->setObjectName(QStringLiteral("btnConfirma"));
    // This bold font is used again for the message line and the status labels, so it must be set
    // up before them. Changing it here changes those too.
    QFont negrito = btnConfirma->font();
    negrito.setBold(true);
    btnConfirma->setFont(negrito);
    confirma->addWidget(btnF5);
    confirma->addWidget(btnConfirma);
    m_weightSlot->addWidget(pnlConfirmaSemPeso);
    // The screen starts with the weights. AjustaModoConfirmacao swaps the page when the chosen
    // destination has a PESAGEM_CARCACA_DIF other than 0, and stops a weighing that is running.
    m_weightSlot->setCurrentWidget(pnlPeso);
    direita->addWidget(m_weightSlot);

    lblMensagem = new karvo::forms::ElidedLabel(clientArea());
    lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
    lblMensagem->setText(QStringLiteral("Estabilizando Peso.."));
    lblMensagem->setAlignment(Qt::AlignCenter);
    lblMensagem->setFont(negrito);
    lblMensagem->setStyleSheet(QStringLiteral("background: #202020; color: #FFFF00;"));
    direita->addWidget(lblMensagem);
    // Takes the spare height under the message line, so the header, weights and message stay
    // together at the top when the left column is the taller one.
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
        // Each pair holds the address of the member and not its value, because the label is
        // created here and stored through that address at the end of the round. Until then the
        // member must not be used. The labels start hidden, so a device with no state to tell
        // shows nothing.
        auto *l = new karvo::forms::ElidedLabel(pnlEstado);
        l->setObjectName(QString::fromLatin1(nome));
        l->setFont(negrito);
        l->hide();
        linhasEstado->addWidget(l);
        *rotuloEstado = l;
    }
    // Added to the outer layout and not to the right column, which is what lets it run under both
    // columns.
    principal->addWidget(pnlEstado);

    cxGridPrincipal = new karvo::forms::DBGrid(clientArea());
    cxGridPrincipal->setObjectName(QStringLiteral("cxGridPrincipal"));
    cxGridPrincipal->setReadOnly(true);
    semCabecalhoDeLinhas(cxGridPrincipal);
    // The only stretch in the outer layout: the day's grid gets the height that the columns and
    // the status lines do not need, and gives it up first when the window is low.
    principal->addWidget(cxGridPrincipal, 1);
    // Comes last, when the panels, selectors, displays and grids have been created and their
    // members are set.
    ligaTela();
}
