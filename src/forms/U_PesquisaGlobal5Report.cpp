// The report lookup dialog itself: its toolbar, search panel, grid and menus, and opening it
// for a caller. Its search is U_PesquisaGlobal5ReportSearch.cpp's, its ticks and answer
// U_PesquisaGlobal5ReportSelection.cpp's.

#include "forms/U_PesquisaGlobal5Report.h"

#include "forms/CliqueTitulo.h"
#include "forms/FormTypes.h"
#include "forms/GradeSelecao.h"
#include "forms/ToolBarStrip.h"
#include "forms/WaitCursor.h"
#include "platform/db/Query.h"
#include "platform/ui/ExceptionEdge.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Only the starting number: vinculaColunas appends further columns, numbered in the same way, when
// a result has more data fields, and hides the surplus when it has fewer.
constexpr int kColunasDadosFixas = 9; // cxGrid1DBTableView1Column2 to Column10

QFrame *painel(QWidget *parent, const QString &name)
{
    auto *p = new QFrame(parent);
    p->setObjectName(name);
    return p;
}

// The action is added to the menu and also to the owner, because the owner decides where the
// shortcut works. With Qt::WidgetShortcut the key fires only while the owner has the focus, which
// lets Return mean one thing on the grid and another in the search box. With Qt::WindowShortcut it
// works anywhere in the dialog.
QAction *itemDeMenu(QWidget *owner, QMenu *menu, const QString &name, const QString &caption, const QKeySequence &key,
                    Qt::ShortcutContext context)
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(name);
    a->setShortcut(key);
    a->setShortcutContext(context);
    menu->addAction(a);
    owner->addAction(a);
    return a;
}

} // namespace

// Builds the widgets once; what depends on a caller's statement (column names, visibility, the
// entries of ComboBox1) is set later by vinculaColunas on each Open. The query and its model must
// exist before the grid, which takes its selection model from setModel, and the buttons before the
// menus, whose actions click them.
TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget *parent) : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(700, 480);
    // Turns a member method into a slot that runs inside guarded, since Qt does not support
    // exceptions that leave a slot and travel through its event loop. New handlers that touch the
    // query should be connected in the same way.
    auto guard = [this](void (TF_PesquisaGlobal5Report::*method)()) {
        return [this, method] { karvo::ui::guarded(this, [this, method] { (this->*method)(); }); };
    };

    B_OK = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_OK"), QStringLiteral("&OK"), QString(),
                                        style()->standardIcon(QStyle::SP_DialogOkButton));
    B_Cancela = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"),
                                             QString(), style()->standardIcon(QStyle::SP_DialogCancelButton));
    ToolButton1 = karvo::forms::addToolBarGap(ToolBar1, QStringLiteral("ToolButton1"), 8, true);
    B_Localiza = karvo::forms::addSpeedButton(
        ToolBar1, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
        QStringLiteral("Localiza um registro"), style()->standardIcon(QStyle::SP_FileDialogContentsView));
    B_Tabela = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"), QString(),
                                            style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    // A widget on a QToolBar is shown and hidden through the action that holds it; calling hide on
    // the button itself would not last, so the action of B_Tabela is looked up and hidden.
    for (QAction *a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == B_Tabela)
            a->setVisible(false);
    connect(B_OK, &QToolButton::clicked, this, guard(&TF_PesquisaGlobal5Report::B_OKClick));
    connect(B_Cancela, &QToolButton::clicked, this, guard(&TF_PesquisaGlobal5Report::B_CancelaClick));
    connect(B_Localiza, &QToolButton::clicked, this, guard(&TF_PesquisaGlobal5Report::B_LocalizaClick));

    auto *layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = painel(clientArea(), QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto *linhaPainel = new QHBoxLayout(Panel1);
    Panel5 = painel(Panel1, QStringLiteral("Panel5"));
    auto *linhaBusca = new QHBoxLayout(Panel5);
    linhaBusca->setContentsMargins(0, 0, 0, 0);
    ComboBox1 = new QComboBox(Panel5);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(130);
    ComboBox2 = new QComboBox(Panel5);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems({QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
                         QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
                         QStringLiteral(">="), QStringLiteral("<>")});
    Word_Search = new QLineEdit(Panel5);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    linhaBusca->addWidget(ComboBox1);
    linhaBusca->addWidget(ComboBox2);
    linhaBusca->addWidget(Word_Search, 1);
    linhaPainel->addWidget(Panel5, 1);

    pnlAtivo = painel(Panel1, QStringLiteral("pnlAtivo"));
    auto *linhaAtivo = new QHBoxLayout(pnlAtivo);
    linhaAtivo->setContentsMargins(0, 0, 0, 0);
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    linhaAtivo->addWidget(chkAtivos);
    linhaAtivo->addWidget(chkInativos);
    linhaPainel->addWidget(pnlAtivo);
    // Uses clicked and not toggled: FormShow resets both boxes with setChecked, which must not
    // start searches of its own. Only the user's click does.
    connect(chkAtivos, &QCheckBox::clicked, this, guard(&TF_PesquisaGlobal5Report::B_LocalizaClick));
    connect(chkInativos, &QCheckBox::clicked, this, guard(&TF_PesquisaGlobal5Report::B_LocalizaClick));

    Panel3 = painel(Panel1, QStringLiteral("Panel3"));
    auto *colunaCaixa = new QVBoxLayout(Panel3);
    colunaCaixa->setContentsMargins(0, 0, 0, 0);
    // The three buttons share Panel3 as parent, which makes them mutually exclusive without a
    // button group. Predicado tests the second and third and treats any other state as the first.
    auto radio = [this, colunaCaixa](const QString &name, const QString &caption) {
        auto *r = new QRadioButton(caption, Panel3);
        r->setObjectName(name);
        colunaCaixa->addWidget(r);
        return r;
    };
    RadioMaiuscula = radio(QStringLiteral("RadioMaiuscula"), QStringLiteral("&Maiúsculas"));
    RadioMinuscula = radio(QStringLiteral("RadioMinuscula"), QStringLiteral("Mi&núsculas"));
    RadioIdentico = radio(QStringLiteral("RadioIdentico"), QStringLiteral("&Idêntico"));
    RadioMaiuscula->setChecked(true);
    linhaPainel->addWidget(Panel3);
    layout->addWidget(Panel1);

    Query = new karvo::db::Query(this);
    Query->setObjectName(QStringLiteral("Query"));
    Query->setDatabaseName(QStringLiteral("Data_Base"));
    Query->setCachedUpdates(true);
    Query->setUpdateObject(&UPD_Query);
    // Runs after each successful opening. The types are rebuilt under upper-case names, the form
    // in which Predicado looks them up, so a column "Nome" is stored as "NOME". The sort arrow is
    // derived from the statement text, so it follows the statement actually opened and not the
    // last click.
    Query->afterOpen = [this](karvo::db::Query &q) {
        m_tipos.clear();
        for (int i = 0; i < q.fieldCount(); ++i)
            m_tipos.insert(q.fieldName(i).toUpper(), q.field(i).type());
        karvo::forms::showSort(cxGrid1, karvo::forms::statementSort(q.sql()));
    };
    DataSource1 = new karvo::forms::GradeSelecaoModel(Query, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    // Each tick is also recorded in m_marcas, because a new search reopens the query and
    // abreConsulta then restores the ticks from there. The field index is looked up at the time of
    // the tick, as each Open may bring a statement with other columns.
    connect(DataSource1, &karvo::forms::GradeSelecaoModel::marcacaoAlterada, this, [this](int, bool marcada) {
        m_marcas.registra(*Query, Query->fieldIndex(m_campoSelecao), marcada);
    });

    cxGrid1 = new QTableView(clientArea());
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(DataSource1);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->verticalHeader()->hide();
    cxGrid1->setWordWrap(false);
    cxGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    karvo::forms::prepareSortArrow(cxGrid1->horizontalHeader(), this);
    // A selected row: white text on dark blue.
    QPalette cores = cxGrid1->palette();
    // Both colour groups are set so that the chosen row looks the same while another window is
    // active.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        cores.setColor(g, QPalette::Highlight, QColor(10, 36, 106));
        cores.setColor(g, QPalette::HighlightedText, Qt::white);
    }
    cxGrid1->setPalette(cores);
    layout->addWidget(cxGrid1, 1);
    // This connection and the next keep the grid's current row and the query's record in step, one
    // in each direction. Each compares the rows first and does nothing when they already agree;
    // without that test the two would keep calling each other.
    connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && current.row() != Query->recNo())
                    DataSource1->selectRow(current.row());
            });
    connect(DataSource1, &karvo::db::QueryModel::currentRowChanged, this, [this](int row) {
        // Keeps the current column but never goes below 1, since column 0 is the tick column,
        // hidden in single selection. With no current cell the column is -1, so max(1, -1) gives
        // 1.
        if (row >= 0 && cxGrid1->currentIndex().row() != row)
            cxGrid1->setCurrentIndex(DataSource1->index(row, std::max(1, cxGrid1->currentIndex().column())));
    });
    connect(cxGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        karvo::ui::guarded(this, [this, index] {
            if (index.isValid())
                DataSource1->selectRow(index.row()); // the double-clicked row is the chosen one
            cxGrid1DblClick();
        });
    });
    connect(cxGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { karvo::ui::guarded(this, [this, column] { ordenaPorTitulo(column); }); });

    cxGrid1DBTableView1 = new karvo::forms::GridTableView(QStringLiteral("cxGrid1DBTableView1"), cxGrid1);
    grdColunSelecionado = new karvo::forms::GridColumn(QStringLiteral("grdColunSelecionado"), cxGrid1DBTableView1);
    grdColunSelecionado->width = 41;
    // The names start at Column2, so i = 0 gives Column2 and i = 8 gives Column10. vinculaColunas
    // continues with the same offset.
    for (int i = 0; i < kColunasDadosFixas; ++i)
        colunasDados << new karvo::forms::GridColumn(QStringLiteral("cxGrid1DBTableView1Column%1").arg(i + 2),
                                                     cxGrid1DBTableView1);
    grdAtivo = new karvo::forms::GridColumn(QStringLiteral("grdAtivo"), cxGrid1DBTableView1);
    // Stays in the column list as its last entry, but aplicaColunasNaGrade hides it because
    // visible is false.
    grdAtivo->visible = false;

    pnlMultiplasSelecao = painel(clientArea(), QStringLiteral("pnlMultiplasSelecao"));
    auto *linhaSelecao = new QHBoxLayout(pnlMultiplasSelecao);
    // NoFocus leaves the keyboard on the grid after a click, so Space and Return go on working on
    // its rows.
    auto botao = [this, linhaSelecao](const QString &name, const QString &hint, QStyle::StandardPixmap glyph) {
        auto *b = new QToolButton(pnlMultiplasSelecao);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setText(hint);
        b->setIcon(style()->standardIcon(glyph));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        linhaSelecao->addWidget(b);
        return b;
    };
    b_SelecionarTodos = botao(QStringLiteral("b_SelecionarTodos"), QStringLiteral("Selecionar Todos"),
                              QStyle::SP_DialogYesButton);
    b_DesmarcarTodos = botao(QStringLiteral("b_DesmarcarTodos"), QStringLiteral("Desmarcar Todos"),
                             QStyle::SP_DialogNoButton);
    b_InverterSelecao = botao(QStringLiteral("b_InverterSelecao"), QStringLiteral("Inverter Seleção"),
                              QStyle::SP_BrowserReload);
    linhaSelecao->addStretch(1);
    connect(b_SelecionarTodos, &QToolButton::clicked, this, guard(&TF_PesquisaGlobal5Report::b_SelecionarTodosClick));
    connect(b_DesmarcarTodos, &QToolButton::clicked, this, guard(&TF_PesquisaGlobal5Report::b_DesmarcarTodosClick));
    connect(b_InverterSelecao, &QToolButton::clicked, this, guard(&TF_PesquisaGlobal5Report::b_InverterSelecaoClick));
    layout->addWidget(pnlMultiplasSelecao);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = itemDeMenu(this, PopupMenu1, QStringLiteral("Pesquisar1"), QStringLiteral("&Localizar"),
                            QKeySequence(Qt::Key_F3), Qt::WindowShortcut);
    // Bound to the grid alone: Return in the search box must search through Localizar1 and not
    // confirm the dialog.
    OK1 = itemDeMenu(cxGrid1, PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"), QKeySequence(Qt::Key_Return),
                     Qt::WidgetShortcut);
    Cancela1 = itemDeMenu(this, PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                          QKeySequence(Qt::Key_Escape), Qt::WindowShortcut);
    // The menu actions go through the buttons' click instead of calling the handlers, so a
    // disabled button also blocks its menu entry and shortcut, and errors pass through the same
    // guard.
    connect(Pesquisar1, &QAction::triggered, B_Localiza, &QToolButton::click);
    connect(OK1, &QAction::triggered, B_OK, &QToolButton::click);
    connect(Cancela1, &QAction::triggered, B_Cancela, &QToolButton::click);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar1 = itemDeMenu(Word_Search, PopupMenu2, QStringLiteral("Localizar1"), QStringLiteral("Localizar"),
                            QKeySequence(Qt::Key_Return), Qt::WidgetShortcut);
    connect(Localizar1, &QAction::triggered, B_Localiza, &QToolButton::click);
    cxGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the requested position is in viewport coordinates, hence the mapping
    // through viewport(); the plain line edit below maps from itself.
    connect(cxGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(cxGrid1->viewport()->mapToGlobal(p)); });
    Word_Search->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Word_Search, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu2->popup(Word_Search->mapToGlobal(p)); });
    // This action belongs to the grid only and is in neither popup menu. The widget context keeps
    // Space free for typing in the search box.
    auto *marcaAtual = new QAction(cxGrid1);
    marcaAtual->setObjectName(QStringLiteral("MarcaLinha1"));
    marcaAtual->setShortcut(QKeySequence(Qt::Key_Space));
    marcaAtual->setShortcutContext(Qt::WidgetShortcut);
    cxGrid1->addAction(marcaAtual);
    connect(marcaAtual, &QAction::triggered, this, guard(&TF_PesquisaGlobal5Report::alternaMarcaAtual));

    LimpaParametros();
}

// Replaces the whole record, so fields added to TParametrosPesquisa later are reset too.
void TF_PesquisaGlobal5Report::LimpaParametros()
{
    parametrosPesquisa = TParametrosPesquisa{};
}

// The caller fills parametrosPesquisa first. The base statement is opened unfiltered to learn its
// columns, vinculaColunas sets up the panel and grid from them, and exec shows the dialog, where
// showEvent calls FormShow and queues the first search. On OK the answer is collected before the
// parameters are reset and the query is closed. After a cancel this method leaves the parameters
// as they are.
std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::Open()
{
    std::unique_ptr<QStringList> lista;
    try {
        // A reference, not a copy: the default written to nomeCampoAtivo below also shows through
        // p.
        const TParametrosPesquisa &p = parametrosPesquisa;
        pnlMultiplasSelecao->setVisible(p.utilizaMultiplasSelecao);
        grdColunSelecionado->visible = p.utilizaMultiplasSelecao;
        // A plain text test that ignores case, so a statement mentioning only "INATIVO" matches as
        // well. That does no harm, as vinculaColunas turns the filter on only when the result
        // really has a field of that name.
        if (p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(QLatin1String("ATIVO")))
            parametrosPesquisa.nomeCampoAtivo = QStringLiteral("ATIVO");
        // A shared dialog: nothing of the previous use's search or ticks stays.
        Word_Search->clear();
        m_marcas.limpa();
        {
            // The inner block ends the wait cursor before exec, so the user does not work in the
            // dialog under it.
            karvo::forms::WaitCursor espera;
            Query->setRowFilter({});
            MontaConsultaBase();
        }
        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        // Needs the query open, since it reads the field names and types of the result.
        vinculaColunas();
        // Makes FormShow put the focus in the search box instead of the grid.
        Tag = 1;
        const int resposta = exec();
        if (resposta == karvo::forms::mrOk) {
            lista = resultado();
            LimpaParametros();
        }
        Query->close();
    } catch (...) {
        // Whatever fails before the answer is collected leaves lista null, which the caller sees
        // as a cancel. The parameters are reset so that the next use does not inherit the failing
        // statement.
        LimpaParametros();
        Query->close();
        karvo::ui::reportException(this, std::current_exception());
    }
    return lista;
}
