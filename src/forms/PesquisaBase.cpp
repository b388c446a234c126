/*
 * Builds the window the lookup dialogs share and turns clicks, keys and menu items into a search
 * or one of two endings. Confirming and cancelling go through the toolbar buttons, whose handlers
 * end the dialog with the result exec() returns. Grid and query keep one current row through the
 * model, equal in both directions, so the row marked on screen is the one a derived dialog reads
 * afterwards. The search itself is left to pesquisa(), and the handlers that run it or end the
 * dialog are wrapped in protegido().
 */
#include "forms/PesquisaBase.h"

#include "forms/CliqueTitulo.h"
#include "forms/DBGrid.h"
#include "forms/FormTypes.h"
#include "forms/ToolBarStrip.h"
#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"
#include "platform/ui/ExceptionEdge.h"

#include <QAction>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The action goes into the menu to be shown and onto owner for its key: a shortcut context is
// judged by the widgets holding the action, so without owner the key would not answer while the
// menu is closed.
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

TF_PesquisaBase::TF_PesquisaBase(QWidget *parent, const QString &objectName) : TF_Global_Form5(parent)
{
    setObjectName(objectName);
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(640, 440);

    B_OK = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_OK"), QStringLiteral("&OK"), QString(),
                                        style()->standardIcon(QStyle::SP_DialogOkButton));
    B_Cancela = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"),
                                             QString(), style()->standardIcon(QStyle::SP_DialogCancelButton));
    ToolButton1 = karvo::forms::addToolBarGap(ToolBar1, QStringLiteral("ToolButton1"), 8, false);
    B_Tabela = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"), QString(),
                                            style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    // The toolbar holds the buttons as widget actions: hiding the button alone leaves its slot.
    for (QAction *a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == B_Tabela)
            a->setVisible(false);
    connect(B_OK, &QToolButton::clicked, this, [this] { protegido([this] { B_OKClick(); }); });
    connect(B_Cancela, &QToolButton::clicked, this, [this] { protegido([this] { B_CancelaClick(); }); });

    auto *layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1 = new QFrame(clientArea());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(Panel1);

    Query = new karvo::db::Query(this);
    Query->setObjectName(QStringLiteral("Query"));
    Query->setDatabaseName(QStringLiteral("Data_Base"));
    DataSource1 = new karvo::db::QueryModel(Query, {}, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));

    DBGrid1 = new karvo::forms::DBGrid(clientArea());
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Has to come before the selection connection further down: setModel() installs the selection
    // model, and until then there is none to connect to.
    DBGrid1->setModel(DataSource1);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    karvo::forms::prepareSortArrow(DBGrid1->horizontalHeader(), this);
    DBGrid1->horizontalHeader()->setHighlightSections(true);
    QFont titulo = DBGrid1->horizontalHeader()->font();
    titulo.setBold(true);
    DBGrid1->horizontalHeader()->setFont(titulo);
    DBGrid1->setWordWrap(false);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 8);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(DBGrid1, 1);
    // Each new result gets columns as wide as their content (within reason).
    connect(DataSource1, &QAbstractItemModel::modelReset, this, [this] {
        // Measured first and cut afterwards: a column whose content needs 500 pixels ends at 320,
        // one that needs 90 keeps 90.
        DBGrid1->resizeColumnsToContents();
        for (int c = 0; c < DataSource1->columnCount(); ++c)
            DBGrid1->setColumnWidth(c, std::min(DBGrid1->columnWidth(c), 320));
    });
    // The grid's current row is the query's current row, both ways.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // The row comparison stops the echo between this connection and the next: when the
                // grid moves to row 4 the query follows, and a report of row 4 from the model
                // finds the grid already there.
                if (current.isValid() && current.row() != Query->recNo())
                    DataSource1->selectRow(current.row());
            });
    connect(DataSource1, &karvo::db::QueryModel::currentRowChanged, this, [this](int row) {
        // A negative row means there is nothing to mark. The current column is kept; with no
        // current cell it is -1, which max() turns into 0.
        if (row >= 0 && DBGrid1->currentIndex().row() != row)
            DBGrid1->setCurrentIndex(DataSource1->index(row, std::max(0, DBGrid1->currentIndex().column())));
    });
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        protegido([this, index] {
            if (index.isValid())
                DataSource1->selectRow(index.row()); // the double-clicked row is the chosen one
            // Going through the button instead of B_OKClick() means a disabled OK cannot confirm,
            // since click() does nothing on a disabled button.
            B_OK->click();
        });
    });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = itemDeMenu(DBGrid1, PopupMenu1, QStringLiteral("Pesquisar1"), QStringLiteral("&Pesquisar"),
                            QKeySequence(Qt::Key_F3), Qt::WidgetWithChildrenShortcut);
    // WidgetShortcut limits Return to when the grid itself has the focus, leaving the same key
    // free for the item made by itemPesquisaDaArea().
    OK1 = itemDeMenu(DBGrid1, PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"), QKeySequence(Qt::Key_Return),
                     Qt::WidgetShortcut);
    Cancela1 = itemDeMenu(DBGrid1, PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                          QKeySequence(Qt::Key_Escape), Qt::WidgetWithChildrenShortcut);
    connect(Pesquisar1, &QAction::triggered, this, [this] { protegido([this] { pesquisa(); }); });
    connect(OK1, &QAction::triggered, B_OK, &QToolButton::click);
    connect(Cancela1, &QAction::triggered, B_Cancela, &QToolButton::click);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the point in its viewport's coordinates; mapping it from the grid
    // would shift the menu by the size of the headers.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(p)); });

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
}

void TF_PesquisaBase::B_OKClick()
{
    done(karvo::forms::mrOk);
}

void TF_PesquisaBase::B_CancelaClick()
{
    done(karvo::forms::mrCancel);
}

QAction *TF_PesquisaBase::itemPesquisaDaArea(const QString &objectName, const QString &caption, QWidget *area)
{
    QAction *item = itemDeMenu(area, PopupMenu2, objectName, caption, QKeySequence(Qt::Key_Return),
                               Qt::WidgetWithChildrenShortcut);
    connect(item, &QAction::triggered, this, [this] {
        protegido([this] {
            pesquisa();
            // With the focus in the grid, a second Return confirms the row instead of searching
            // again. When pesquisa() throws, this line is not reached and the focus stays where it
            // was.
            DBGrid1->setFocus();
        });
    });
    area->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(area, &QWidget::customContextMenuRequested, this,
            [this, area](const QPoint &p) { PopupMenu2->popup(area->mapToGlobal(p)); });
    return item;
}

// Meant for a single call: another one would connect the form's menu request a second time. A
// right click on the grid keeps using the grid's own connection.
void TF_PesquisaBase::menuDoFormulario()
{
    // F3 and Esc work anywhere on the form; Enter stays the grid's (in the search area it searches).
    for (QAction *a : {Pesquisar1, Cancela1}) {
        DBGrid1->removeAction(a);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(mapToGlobal(p)); });
}

void TF_PesquisaBase::protegido(const std::function<void()> &f)
{
    karvo::ui::guarded(this, f);
}
