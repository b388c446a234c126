/*
 * Shows the state of a DeliveryPanel in three tabs, for what is pending, a half's history and the
 * day's totals, and turns clicks into calls on it. monta() builds and wires the widgets once;
 * after that each changed() of the panel runs mostra(), which fills the tables and lists anew. The
 * widgets hold only ids and row numbers, and the items themselves are looked up in the panel when
 * needed. Since redrawing can happen at any time, also behind an open dialog, the selected row,
 * the half on show and the scroll position are carried over by hand.
 */
#include "panel/DeliveryPanelWindow.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/ExceptionEdge.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace karvo::panel {

namespace {

using delivery::Kind;
using delivery::WorkItem;

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

QString titulo() { return s("Pendências e histórico"); }

// The object name is what a style sheet selector or findChild() goes by; the parent owns the
// button.
QPushButton *botao(const char *nome, const QString &texto, QWidget *parent)
{
    auto *b = new QPushButton(texto, parent);
    b->setObjectName(QString::fromLatin1(nome));
    return b;
}

// One whole row at a time can be selected and nothing edited; itemSelecionado() relies on this
// when it takes the row of the first selected cell.
QTableWidget *grade(const char *nome, const QStringList &colunas, QWidget *parent)
{
    auto *g = new QTableWidget(0, int(colunas.size()), parent);
    g->setObjectName(QString::fromLatin1(nome));
    g->setHorizontalHeaderLabels(colunas);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    g->setWordWrap(false);
    return g;
}

QTableWidgetItem *celula(const QString &texto, bool direita = false)
{
    auto *c = new QTableWidgetItem(texto);
    if (direita)
        c->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return c;
}

// The supervisor's reason for a copy: a few usual ones to pick, or any text.
QString perguntaMotivo(QWidget *parent, const QString &metade)
{
    // Filled only when the dialog below ends with OK.
    QString motivo;
    karvo::ui::CustomDialog dlg;
    dlg.kind = QStringLiteral("MotivoReimpressao");
    dlg.title = s("Reimprimir etiqueta");
    dlg.texts = QStringList{metade, s("Motivo da reimpressão:")};
    dlg.buttons = karvo::ui::Button::Ok | karvo::ui::Button::Cancel;
    // dlg describes the question to the current Dialogs object, and the function passed along
    // builds and runs the actual dialog. It captures by reference, which holds because the answer
    // is awaited here.
    const karvo::ui::Button resposta = karvo::ui::Dialogs::current().custom(dlg, [&] {
        QDialog d(parent);
        d.setObjectName(QStringLiteral("MotivoReimpressao"));
        d.setWindowTitle(dlg.title);
        auto *layout = new QVBoxLayout(&d);
        layout->addWidget(new QLabel(metade, &d));
        layout->addWidget(new QLabel(dlg.texts.at(1), &d));
        auto *escolha = new QComboBox(&d);
        escolha->setEditable(true);
        // The blank first entry is the one shown at the start, so no reason is given unless the
        // supervisor picks or types one; reprint() refuses an empty reason.
        escolha->addItems({QString(), s("Etiqueta não saiu"), s("Etiqueta danificada"), s("Etiqueta ilegível"),
                           s("Etiqueta perdida"), s("Impressora sem etiquetas")});
        escolha->setMinimumWidth(480);
        layout->addWidget(escolha);
        auto *botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        QObject::connect(botoes, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        QObject::connect(botoes, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        layout->addWidget(botoes);
        escolha->setFocus();
        if (d.exec() != QDialog::Accepted)
            return karvo::ui::Button::Cancel;
        motivo = escolha->currentText();
        return karvo::ui::Button::Ok;
    });
    // Cancelling gives a null text, which pedeCopia() tells apart from an empty one.
    return resposta == karvo::ui::Button::Ok ? motivo : QString();
}

} // namespace

// The window owns the panel, while the panel's deliverer belongs to the station. monta() has to
// come first, because escala() and mostra() work on the widgets it creates.
DeliveryPanelWindow::DeliveryPanelWindow(std::unique_ptr<DeliveryPanel> panel, QWidget *parent)
    : QDialog(parent), m_panel(std::move(panel))
{
    setObjectName(QStringLiteral("PainelEntregas"));
    setWindowTitle(titulo() + s(" - ") + m_panel->station().workstation);
    setWindowFlag(Qt::Window);
    // Closing deletes the window and the panel with it, so it must be created with new and not be
    // used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    monta();
    connect(m_panel.get(), &DeliveryPanel::changed, this, [this] { mostra(); });
    resize(1280, 860);
    escala();
    mostra();
}

DeliveryPanelWindow::~DeliveryPanelWindow() = default;

// Builds the message line, the tabs and the footer, then connects them. Signals are connected
// after the widgets are filled, so that building triggers no action.
void DeliveryPanelWindow::monta()
{
    auto *principal = new QVBoxLayout(this);
    lblMensagemPainel = new QLabel(this);
    lblMensagemPainel->setObjectName(QStringLiteral("lblMensagemPainel"));
    lblMensagemPainel->setAlignment(Qt::AlignCenter);
    lblMensagemPainel->setWordWrap(true);
    principal->addWidget(lblMensagemPainel);

    tabPainel = new QTabWidget(this);
    tabPainel->setObjectName(QStringLiteral("tabPainel"));
    principal->addWidget(tabPainel, 1);

    // The day's halves that still owe something.
    auto *pendencias = new QWidget(tabPainel);
    auto *pl = new QVBoxLayout(pendencias);
    grdPendencias = grade("grdPendencias",
                          {s("Lote"), s("Seq."), s("Banda"), s("Crachá"), s("Peso (kg)"), s("Registrada"), s("O que falta"),
                           s("Situação")},
                          pendencias);
    pl->addWidget(grdPendencias, 1);
    lblDetalhe = new QLabel(pendencias);
    lblDetalhe->setObjectName(QStringLiteral("lblDetalhe"));
    lblDetalhe->setWordWrap(true);
    lblDetalhe->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pl->addWidget(lblDetalhe);
    auto *pb = new QHBoxLayout;
    btnReenviar = botao("btnReenviar", s("Reenviar"), pendencias);
    btnReimprimir = botao("btnReimprimir", s("Reimprimir"), pendencias);
    btnVerHistorico = botao("btnVerHistorico", s("Histórico da meia-carcaça"), pendencias);
    pb->addWidget(btnReenviar);
    pb->addWidget(btnReimprimir);
    pb->addStretch(1);
    pb->addWidget(btnVerHistorico);
    pl->addLayout(pb);
    tabPainel->addTab(pendencias, s("Pendências do dia"));

    // A half's history.
    auto *historico = new QWidget(tabPainel);
    auto *hl = new QVBoxLayout(historico);
    auto *busca = new QHBoxLayout;
    cmbTipoBusca = new QComboBox(historico);
    cmbTipoBusca->setObjectName(QStringLiteral("cmbTipoBusca"));
    // The search kind travels as the entry's data and is found by it, so the entries may be
    // reordered without touching busca().
    cmbTipoBusca->addItem(s("Crachá"), int(SearchKind::Badge));
    cmbTipoBusca->addItem(s("Seq. Abate"), int(SearchKind::Sequence));
    cmbTipoBusca->addItem(s("Etiqueta"), int(SearchKind::Label));
    edtBusca = new QLineEdit(historico);
    edtBusca->setObjectName(QStringLiteral("edtBusca"));
    edtBusca->setMaxLength(60);
    edtBusca->setPlaceholderText(s("crachá, sequência ou etiqueta"));
    btnBuscar = botao("btnBuscar", s("Buscar"), historico);
    busca->addWidget(cmbTipoBusca);
    busca->addWidget(edtBusca, 1);
    busca->addWidget(btnBuscar);
    hl->addLayout(busca);
    auto *corpo = new QHBoxLayout;
    lstMetades = new QListWidget(historico);
    lstMetades->setObjectName(QStringLiteral("lstMetades"));
    lstMetades->setMaximumWidth(520);
    txtHistorico = new QTextBrowser(historico);
    txtHistorico->setObjectName(QStringLiteral("txtHistorico"));
    corpo->addWidget(lstMetades, 1);
    corpo->addWidget(txtHistorico, 3);
    hl->addLayout(corpo, 1);
    auto *hb = new QHBoxLayout;
    btnReimprimirHistorico = botao("btnReimprimirHistorico", s("Reimprimir etiqueta"), historico);
    btnImprimirHistorico = botao("btnImprimirHistorico", s("Imprimir"), historico);
    btnSalvarPdf = botao("btnSalvarPdf", s("Salvar PDF"), historico);
    hb->addWidget(btnReimprimirHistorico);
    hb->addStretch(1);
    hb->addWidget(btnImprimirHistorico);
    hb->addWidget(btnSalvarPdf);
    hl->addLayout(hb);
    // Must stay the second tab: mostraHistoricoSelecionado() switches to it by index 1.
    tabPainel->addTab(historico, s("Histórico da meia-carcaça"));

    // The day's totals.
    auto *totais = new QWidget(tabPainel);
    auto *tl = new QVBoxLayout(totais);
    grdTotais = grade("grdTotais", {s("Total por"), s("Item"), s("Meias-carcaças"), s("Peso (kg)")}, totais);
    tl->addWidget(grdTotais, 1);
    auto *tb = new QHBoxLayout;
    btnExportarCsv = botao("btnExportarCsv", s("Exportar CSV"), totais);
    tb->addStretch(1);
    tb->addWidget(btnExportarCsv);
    tl->addLayout(tb);
    tabPainel->addTab(totais, s("Totais do dia"));

    auto *rodape = new QHBoxLayout;
    btnAtualizar = botao("btnAtualizar", s("Atualizar"), this);
    btnFechar = botao("btnFechar", s("Fechar (Esc)"), this);
    rodape->addWidget(btnAtualizar);
    rodape->addStretch(1);
    rodape->addWidget(btnFechar);
    principal->addLayout(rodape);

    // Makes a slot out of a member function and runs it through ui::guarded(), so that an
    // exception, such as printHistories() throws when it cannot paint, arises inside that call.
    // The slot keeps copies of this and acao, because guardado itself ends with monta().
    const auto guardado = [this](void (DeliveryPanelWindow::*acao)()) {
        return [this, acao] { karvo::ui::guarded(this, [this, acao] { (this->*acao)(); }); };
    };
    connect(btnReenviar, &QPushButton::clicked, this, guardado(&DeliveryPanelWindow::reenviaSelecionado));
    connect(btnReimprimir, &QPushButton::clicked, this, guardado(&DeliveryPanelWindow::reimprimeSelecionado));
    connect(btnVerHistorico, &QPushButton::clicked, this, guardado(&DeliveryPanelWindow::mostraHistoricoSelecionado));
    connect(btnBuscar, &QPushButton::clicked, this, guardado(&DeliveryPanelWindow::busca));
    connect(edtBusca, &QLineEdit::returnPressed, this, guardado(&DeliveryPanelWindow::busca));
    // textEdited comes from typing only, not from setText(), so a text set by the program leaves
    // the search kind alone. The kind is switched to label but not back when the text changes
    // again.
    connect(edtBusca, &QLineEdit::textEdited, this, [this](const QString &t) {
        // A traceability label read into the field is looked for as one.
        if (guessSearchKind(t) == SearchKind::Label)
            cmbTipoBusca->setCurrentIndex(cmbTipoBusca->findData(int(SearchKind::Label)));
    });
    connect(btnReimprimirHistorico, &QPushButton::clicked, this, guardado(&DeliveryPanelWindow::reimprimeDoHistorico));
    connect(btnImprimirHistorico, &QPushButton::clicked, this, guardado(&DeliveryPanelWindow::imprimeHistorico));
    connect(btnSalvarPdf, &QPushButton::clicked, this, guardado(&DeliveryPanelWindow::salvaHistoricoPdf));
    connect(btnExportarCsv, &QPushButton::clicked, this, guardado(&DeliveryPanelWindow::exportaCsv));
    connect(btnAtualizar, &QPushButton::clicked, m_panel.get(), &DeliveryPanel::refresh);
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::close);
    connect(grdPendencias, &QTableWidget::itemSelectionChanged, this, [this] { ajustaBotoes(); });
    // The cell's position is not used: the action works on the selected row, as the button does.
    connect(grdPendencias, &QTableWidget::cellDoubleClicked, this, guardado(&DeliveryPanelWindow::mostraHistoricoSelecionado));
    // Runs when the user picks another half; mostra() blocks this signal while it rebuilds the
    // list.
    connect(lstMetades, &QListWidget::currentRowChanged, this, [this] {
        mostraHistorico();
        ajustaBotoes();
    });
}

// Derives the sizes from the window's height, with 16 pixels as the least. At a height of 860 the
// text gets 860 / 36 = 23 pixels, the message 23 + 5 = 28, and a table row 46.
void DeliveryPanelWindow::escala()
{
    // Read from the operator's distance: about 1/36 of the window's height, as the station's type.
    m_fonte = std::max(16, height() / 36);
    setStyleSheet(QStringLiteral("QWidget { font-size: %1px; }"
                                 "QLabel#lblMensagemPainel { font-size: %2px; font-weight: bold; padding: 6px; }")
                      .arg(m_fonte)
                      .arg(m_fonte + m_fonte / 4));
    for (QTableWidget *g : {grdPendencias, grdTotais})
        g->verticalHeader()->setDefaultSectionSize(m_fonte * 2);
    // The history is laid out with m_fonte as a parameter, so it must be filled again to follow
    // the new size.
    mostraHistorico();
}

void DeliveryPanelWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    escala();
}

void DeliveryPanelWindow::keyPressEvent(QKeyEvent *event)
{
    // F12 closes the window in addition to Esc and is not passed on.
    if (event->key() == Qt::Key_F12) {
        close();
        return;
    }
    QDialog::keyPressEvent(event); // Esc closes
}

// Redraws the whole window from the panel. The order matters: the tables and the list of halves
// are filled first, then the history and the buttons, which depend on the rows chosen in them.
void DeliveryPanelWindow::mostra()
{
    QString texto = m_panel->message();
    // The panel does not clear its message, so this summary shows only until the first thing it
    // has to say.
    if (texto.isEmpty()) {
        // Nothing said yet: what the day's list holds.
        const qsizetype metades = m_panel->pending().size();
        texto = m_panel->reading()      ? s("Lendo...")
                : metades == 0         ? s("Nenhuma pendência de relatório ou etiqueta hoje nesta estação.")
                : metades == 1         ? s("1 meia-carcaça com pendência hoje: selecione a linha para reenviar ou reimprimir.")
                                       : s("%1 meias-carcaças com pendências hoje: selecione a linha para reenviar ou reimprimir.")
                                             .arg(metades);
    }
    lblMensagemPainel->setText(texto);
    lblMensagemPainel->setStyleSheet(m_panel->messageIsError() ? QStringLiteral("background: #202020; color: #FF5050;")
                                                               : QStringLiteral("background: #202020; color: #FFFF00;"));
    mostraPendencias();
    mostraTotais();
    // The list of halves found: kept on the half shown while it is still among them.
    const int atual = lstMetades->currentRow();
    // Clearing and filling would otherwise redraw the history for rows that are about to change;
    // it is drawn once, after the list is complete.
    lstMetades->blockSignals(true);
    lstMetades->clear();
    // The rows follow the order of histories(), because a row number is used as an index into it
    // elsewhere.
    for (const HalfHistory &h : m_panel->histories())
        lstMetades->addItem(s("Seq. %1 - Banda %2").arg(h.half.sequenciaAbate).arg(h.half.banda));
    // The row is kept by position: with three halves now, row 5 becomes 2, and -1, when none was
    // current, becomes 0. The inner max keeps the upper bound from being -1 on an empty list.
    int escolhida = std::clamp(atual, 0, std::max(0, lstMetades->count() - 1));
    // A half asked for from the pending list overrides the position, matched by slaughter record
    // and side, since a search may find both halves of a carcass.
    if (m_metadeDesejada) {
        for (int i = 0; i < m_panel->histories().size(); ++i) {
            const FoundHalf &h = m_panel->histories().at(i).half;
            if (h.idRegistroAbate == m_metadeDesejada->first && h.banda == m_metadeDesejada->second)
                escolhida = i;
        }
        // While a read is under way the histories may still be those of the former search, so the
        // wish is kept for the next redraw.
        if (!m_panel->reading())
            m_metadeDesejada.reset();
    }
    if (lstMetades->count() > 0)
        lstMetades->setCurrentRow(escolhida);
    lstMetades->blockSignals(false);
    mostraHistorico();
    ajustaBotoes();
}

// One row for each item owed, so a half that lacks both its report and its label takes two rows.
void DeliveryPanelWindow::mostraPendencias()
{
    // Must be taken before the rows go, since the selection goes with them. An item the panel no
    // longer holds gives nothing here, and no row is selected again.
    const std::optional<WorkItem> antes = itemSelecionado();
    const PanelFormats &f = m_panel->formats();
    grdPendencias->setRowCount(0);
    for (const PendingHalf &h : m_panel->pending()) {
        for (const WorkItem &w : h.items) {
            const int r = grdPendencias->rowCount();
            grdPendencias->insertRow(r);
            auto *lote = celula(h.numeroLote);
            // The first cell carries the item's id, which itemSelecionado() reads back from column
            // 0.
            lote->setData(Qt::UserRole, w.id);
            grdPendencias->setItem(r, 0, lote);
            grdPendencias->setItem(r, 1, celula(QString::number(h.sequenciaAbate), true));
            grdPendencias->setItem(r, 2, celula(h.banda));
            grdPendencias->setItem(r, 3, celula(h.cracha.trimmed().left(4)));
            grdPendencias->setItem(r, 4, celula(f.number(h.peso, 1), true));
            grdPendencias->setItem(r, 5, celula(f.time(h.registeredAt)));
            grdPendencias->setItem(r, 6, celula(itemTitle(w)));
            auto *situacao = celula(itemState(w, f, false));
            situacao->setToolTip(itemState(w, f));
            grdPendencias->setItem(r, 7, situacao);
            if (antes && antes->id == w.id)
                grdPendencias->selectRow(r);
        }
    }
    grdPendencias->resizeColumnsToContents();
}

// Draws the current half of the list. It runs on each change and resize, not only when another
// half is chosen.
void DeliveryPanelWindow::mostraHistorico()
{
    if (!txtHistorico)
        return;
    const int r = lstMetades->currentRow();
    const QList<HalfHistory> &todas = m_panel->histories();
    if (r < 0 || r >= todas.size()) {
        // The "not found" text waits for the end of the read, so that it does not appear while a
        // search is still running.
        txtHistorico->setPlainText(m_panel->searched() && !m_panel->reading() ? s("Nenhuma meia-carcaça encontrada.")
                                                                             : QString());
        return;
    }
    // Filling the document anew would lose the reader's place; the scroll bar limits the restored
    // value to its new range.
    const int rolagem = txtHistorico->verticalScrollBar() ? txtHistorico->verticalScrollBar()->value() : 0;
    QTextDocument *doc = txtHistorico->document();
    // The issue time is left unset on screen; printHistories() puts it in when the page is
    // printed.
    const HistoryPageHeader cabecalho{m_panel->station().companyName, m_panel->station().workstation, {}};
    fillHistoryDocument(*doc, {todas.at(r)}, cabecalho, m_panel->formats(), m_fonte, false);
    txtHistorico->verticalScrollBar()->setValue(rolagem);
}

// Shows the same lines in the same order as the CSV file, so the two can be compared row by row.
void DeliveryPanelWindow::mostraTotais()
{
    const DayTotals &t = m_panel->totals();
    const PanelFormats &f = m_panel->formats();
    grdTotais->setRowCount(0);
    const auto linha = [&](const QString &grupo, const TotalLine &l) {
        const int r = grdTotais->rowCount();
        grdTotais->insertRow(r);
        grdTotais->setItem(r, 0, celula(grupo));
        grdTotais->setItem(r, 1, celula(l.item));
        grdTotais->setItem(r, 2, celula(QString::number(l.halves), true));
        grdTotais->setItem(r, 3, celula(f.number(l.kg, 1), true));
    };
    for (const TotalLine &l : t.byLot)
        linha(s("Lote"), l);
    for (const TotalLine &l : t.byDestination)
        linha(s("Destino"), l);
    for (const TotalLine &l : t.byReason)
        linha(s("Motivo"), l);
    linha(s("Total"), TotalLine{QString(), t.all.halves, t.all.kg});
    grdTotais->resizeColumnsToContents();
}

// Enables a button by the same actionFor() that resend() and reprint() check. They check again
// because the item may change between the redraw and the click.
void DeliveryPanelWindow::ajustaBotoes()
{
    const std::optional<WorkItem> w = itemSelecionado();
    lblDetalhe->setText(w ? halfName(w->numeroLote, w->sequenciaAbate, w->banda, w->cracha) + s(" - ") + itemTitle(*w) +
                                s(": ") + itemState(*w, m_panel->formats())
                          : QString());
    btnReenviar->setEnabled(w && actionFor(*w) == ItemAction::Resend);
    btnReimprimir->setEnabled(w && actionFor(*w) == ItemAction::Reprint);
    btnVerHistorico->setEnabled(w.has_value());
    // The history's reprint button follows the half shown in that tab, whatever is selected in the
    // pending list.
    const std::optional<WorkItem> etiqueta = etiquetaDoHistorico();
    btnReimprimirHistorico->setEnabled(etiqueta && actionFor(*etiqueta) == ItemAction::Reprint);
    const bool comHistorico = lstMetades->currentRow() >= 0;
    btnImprimirHistorico->setEnabled(comHistorico);
    btnSalvarPdf->setEnabled(comHistorico);
}

// The row holds only an id, so the item comes back in the state the panel last read, or as nothing
// when the panel no longer has it.
std::optional<WorkItem> DeliveryPanelWindow::itemSelecionado() const
{
    const QList<QTableWidgetItem *> selecionados = grdPendencias->selectedItems();
    if (selecionados.isEmpty())
        return std::nullopt;
    const QTableWidgetItem *c = grdPendencias->item(selecionados.first()->row(), 0);
    return c ? m_panel->work(c->data(Qt::UserRole).toLongLong()) : std::nullopt;
}

std::optional<WorkItem> DeliveryPanelWindow::etiquetaDoHistorico() const
{
    const int r = lstMetades->currentRow();
    if (r < 0 || r >= m_panel->histories().size())
        return std::nullopt;
    // The last label entry wins: with labels 10 and 12 in the history, in that order, 12 is the
    // one reprinted.
    std::optional<WorkItem> ultima;
    for (const HistoryEntry &e : m_panel->histories().at(r).entries)
        if (e.work && e.work->kind == Kind::Label)
            ultima = e.work;
    return ultima;
}

// Only a refusal opens a dialog. A started request is told in the message line, and a question is
// dealt with in reenviaSelecionado() before it gets here.
void DeliveryPanelWindow::responde(const DeliveryPanel::Answer &answer)
{
    if (answer.kind == DeliveryPanel::Answer::Kind::Refused)
        karvo::ui::Dialogs::current().warning(titulo(), answer.text);
}

void DeliveryPanelWindow::reenviaSelecionado()
{
    const std::optional<WorkItem> w = itemSelecionado();
    if (!w)
        return;
    // Asked without confirmation first, so that the panel decides whether a question is needed.
    DeliveryPanel::Answer a = m_panel->resend(w->id);
    if (a.kind == DeliveryPanel::Answer::Kind::NeedsConfirmation) {
        if (!karvo::ui::Dialogs::current().confirm(titulo(), a.text))
            return;
        // The second call checks the item afresh: while the question was open a read may have
        // shown the report as delivered, and then it is refused.
        a = m_panel->resend(w->id, true);
    }
    responde(a);
}

// The label must be the caller's own copy, as it is in both callers: events run while the reason
// dialog is open, and a read ending then replaces the panel's lists.
void DeliveryPanelWindow::pedeCopia(const WorkItem &label)
{
    const QString metade = halfName(label.numeroLote, label.sequenciaAbate, label.banda, label.cracha);
    const QString motivo = perguntaMotivo(this, metade);
    if (motivo.isNull())
        return; // cancelled
    responde(m_panel->reprint(label.id, motivo));
}

void DeliveryPanelWindow::reimprimeSelecionado()
{
    // The selected row may be a report, which has no copy to print.
    if (const std::optional<WorkItem> w = itemSelecionado(); w && w->kind == Kind::Label)
        pedeCopia(*w);
}

void DeliveryPanelWindow::reimprimeDoHistorico()
{
    if (const std::optional<WorkItem> w = etiquetaDoHistorico())
        pedeCopia(*w);
}

// Opens the history of the selected half by filling in the search as a user would. The wanted half
// must be noted before busca(), because the search redraws the window within the call.
void DeliveryPanelWindow::mostraHistoricoSelecionado()
{
    const std::optional<WorkItem> w = itemSelecionado();
    if (!w)
        return;
    // Set by hand, because setText() below does not trigger the guess made for typed text.
    cmbTipoBusca->setCurrentIndex(cmbTipoBusca->findData(int(SearchKind::Label)));
    // The carcass's traceability label names both halves: the selected one is shown.
    m_metadeDesejada = std::pair{w->idRegistroAbate, w->banda};
    // R and the record id padded with zeros to 13 digits: id 4711 gives R0000000004711.
    edtBusca->setText(QStringLiteral("R%1").arg(qint64(w->idRegistroAbate), 13, 10, QLatin1Char('0')));
    tabPainel->setCurrentIndex(1);
    busca();
}

// A blank field is passed on too, and the panel takes it as the end of the search.
void DeliveryPanelWindow::busca()
{
    m_panel->search(SearchKind(cmbTipoBusca->currentData().toInt()), edtBusca->text());
}

// Prints the histories of all the halves found, not only the one on show. The print dialog writes
// its choices into printer, which therefore has to exist before it and is painted on only after
// OK.
void DeliveryPanelWindow::imprimeHistorico()
{
    QPrinter printer(QPrinter::HighResolution);
    karvo::ui::CustomDialog dlg;
    dlg.kind = QStringLiteral("QPrintDialog");
    dlg.title = s("Imprimir");
    dlg.buttons = karvo::ui::Button::Ok | karvo::ui::Button::Cancel;
    const karvo::ui::Button resposta = karvo::ui::Dialogs::current().custom(dlg, [&] {
        QPrintDialog d(&printer, this);
        return d.exec() == QDialog::Accepted ? karvo::ui::Button::Ok : karvo::ui::Button::Cancel;
    });
    if (resposta == karvo::ui::Button::Ok)
        m_panel->printHistories(&printer);
}

void DeliveryPanelWindow::salvaHistoricoPdf()
{
    const QString arquivo =
        karvo::ui::Dialogs::current().saveFileName(s("Salvar histórico em PDF"),
                                                   QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                                   s("PDF (*.pdf)"));
    // An empty name means the user cancelled; nothing has been created yet at this point.
    if (arquivo.isEmpty())
        return;
    // Takes the same page as the printer does, again with all the halves found.
    QPdfWriter pdf(arquivo);
    pdf.setTitle(titulo());
    m_panel->printHistories(&pdf);
}

// Writes the totals as the panel last read them, without a new read. The suggested name holds the
// station and the day with the year first, so one station's files sort by day.
void DeliveryPanelWindow::exportaCsv()
{
    const QString arquivo = karvo::ui::Dialogs::current().saveFileName(
        s("Exportar totais do dia"),
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(QStringLiteral("totais-%1-%2.csv").arg(m_panel->station().workstation, m_panel->station().day.toString(Qt::ISODate))),
        s("CSV (*.csv)"));
    if (arquivo.isEmpty())
        return;
    // The text returned is empty on success and otherwise says why the file could not be written.
    const QString erro = m_panel->saveTotalsCsv(arquivo);
    if (!erro.isEmpty())
        karvo::ui::Dialogs::current().error(titulo(), erro);
}

} // namespace karvo::panel
