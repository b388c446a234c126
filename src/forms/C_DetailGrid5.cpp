// The detail screen itself: its toolbar strip and menus with their translations, what it does
// when it is created, shown and activated, its buttons and menu items, Enter as Tab, and sorting a
// grid by a clicked title. Its rights and lock are C_DetailGrid5Locking.cpp's, its records
// C_DetailGrid5Records.cpp's.

#include "forms/C_DetailGrid5.h"

#include "forms/CliqueTitulo.h"
#include "forms/KeyPreview.h"
#include "forms/ToolBarStrip.h"
#include "forms/WaitCursor.h"
#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"
#include "platform/lang/LanguageDispatcher.h"
#include "platform/ui/ExceptionEdge.h"

#include <QAction>
#include <QMenu>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

using karvo::db::Query;

namespace {

// The form owns the action and the menu only lists it. Qt answers the shortcut anywhere in the
// window once the action also belongs to a widget there, which is why the constructor adds some of
// these actions to the form itself.
QAction *menuItem(QWidget *form, QMenu *menu, const QString &name, const QString &caption, const QKeySequence &key)
{
    auto *a = new QAction(caption, form);
    a->setObjectName(name);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    menu->addAction(a);
    return a;
}

} // namespace

TF_DetailGrid5::TF_DetailGrid5(karvo::lang::LanguageDispatcher *dispatcher, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_DetailGrid5"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);

    const karvo::forms::ToolBarStrip strip = karvo::forms::buildToolBarStrip(this);
    Panel_ToolBar = strip.Panel_ToolBar;
    Panel_TopToolBar = strip.Panel_TopToolBar;
    ToolBar1 = strip.ToolBar1;
    Bevel_Panel = strip.Bevel_Panel;
    m_clientArea = strip.clientArea;

    Template_Separator1 = karvo::forms::addToolBarGap(ToolBar1, QStringLiteral("Template_Separator1"), 5, false);
    B_Novo = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_Novo"), QStringLiteral("&Novo"),
                                          QStringLiteral("Gravar e inserir um registro"),
                                          style()->standardIcon(QStyle::SP_FileIcon));
    B_Grava = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_Grava"), QStringLiteral("&Grava"),
                                           QStringLiteral("Gravar e fechar a tela"),
                                           style()->standardIcon(QStyle::SP_DialogSaveButton));
    Template_Separator2 = karvo::forms::addToolBarGap(ToolBar1, QStringLiteral("Template_Separator2"), 8, true);
    B_Sair = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                                          QStringLiteral("Fechar a janela"),
                                          style()->standardIcon(QStyle::SP_DialogCloseButton));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Novo1 = menuItem(this, PopupMenu1, QStringLiteral("Novo1"), QStringLiteral("&Novo"), QKeySequence(Qt::Key_Insert));
    Grava1 = menuItem(this, PopupMenu1, QStringLiteral("Grava1"), QStringLiteral("&Grava"),
                      QKeySequence(Qt::CTRL | Qt::Key_S));
    N1 = new QAction(this);
    N1->setObjectName(QStringLiteral("N1"));
    N1->setSeparator(true);
    PopupMenu1->addAction(N1);
    Sair1 = menuItem(this, PopupMenu1, QStringLiteral("Sair1"), QStringLiteral("&Sair"), QKeySequence(Qt::Key_Escape));
    addActions({Novo1, Grava1, Sair1}); // the form's popup menu answers its shortcuts
    // With this policy Qt emits the signal below instead of calling the form's own context menu
    // event. The position arrives in the form's coordinates, while popup() needs screen
    // coordinates.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(mapToGlobal(pos)); });

    // Attached to nothing here: a derived screen gives it to its grid.
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    // Insert is also the key of Novo1. This action is not among the form's own actions; adding it
    // there would make the key ambiguous, and Qt then triggers neither action.
    Adiciona1 = menuItem(this, PopupMenu2, QStringLiteral("Adiciona1"), QStringLiteral("&Adiciona"),
                         QKeySequence(Qt::Key_Insert));
    Modifica1 = menuItem(this, PopupMenu2, QStringLiteral("Modifica1"), QStringLiteral("&Modifica"),
                         QKeySequence(Qt::Key_Return));
    Exclui1 = menuItem(this, PopupMenu2, QStringLiteral("Exclui1"), QStringLiteral("&Exclui"),
                       QKeySequence(Qt::CTRL | Qt::Key_Delete));

    // Turns a member function into a slot that runs inside guarded(), so an exception from a
    // handler is dealt with there and does not travel into Qt's event loop. A call through a
    // pointer to a virtual member still reaches the override, so a derived screen's handler runs
    // without a new connection.
    const auto handle = [this](auto method) {
        return [this, method] { karvo::ui::guarded(this, [this, method] { (this->*method)(); }); };
    };
    connect(B_Novo, &QToolButton::clicked, this, handle(&TF_DetailGrid5::B_NovoClick));
    connect(B_Grava, &QToolButton::clicked, this, handle(&TF_DetailGrid5::B_GravaClick));
    connect(B_Sair, &QToolButton::clicked, this, handle(&TF_DetailGrid5::B_SairClick));
    connect(Novo1, &QAction::triggered, this, handle(&TF_DetailGrid5::Novo1Click));
    connect(Grava1, &QAction::triggered, this, handle(&TF_DetailGrid5::Grava1Click));
    connect(Sair1, &QAction::triggered, this, handle(&TF_DetailGrid5::Sair1Click));

    using karvo::lang::Texts;
    // Created after the buttons and actions have their object names, because the texts below are
    // tied to controls by those names. Each set of texts is in the order Portuguese, Spanish,
    // English.
    siLang_F_DetailGrid5 = new karvo::lang::Translator(dispatcher, this, this);
    siLang_F_DetailGrid5->setObjectName(QStringLiteral("siLang_F_DetailGrid5"));
    const Texts novo{QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New")};
    const Texts sair{QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")};
    for (const char *name : {"B_Novo", "Novo1"})
        siLang_F_DetailGrid5->addText(QLatin1String(name), "text", novo);
    for (const char *name : {"B_Sair", "Sair1"})
        siLang_F_DetailGrid5->addText(QLatin1String(name), "text", sair);
    siLang_F_DetailGrid5->addText(QStringLiteral("Adiciona1"), "text",
                                  {QStringLiteral("&Adiciona"), QStringLiteral("&Añade"), QStringLiteral("&Adds")});
    siLang_F_DetailGrid5->addText(QStringLiteral("Exclui1"), "text",
                                  {QStringLiteral("&Exclui"), QStringLiteral("&Borra"), QStringLiteral("&Delete")});
    siLang_F_DetailGrid5->addMessage(QStringLiteral("IDS_0"),
                                     {QStringLiteral("Deseja excluir registro?"),
                                      QStringLiteral("Desea borrar el registro?"), QStringLiteral("Do you delete record?")});
    siLang_F_DetailGrid5->addMessage(QStringLiteral("IDS_1"),
                                     {QStringLiteral("Dados alterados. Deseja gravar o registro?"),
                                      QStringLiteral("Desea gravar el registro?"), QStringLiteral("Do you save record?")});
    siLang_F_DetailGrid5->apply();

    new karvo::forms::KeyPreview(this, [this](QKeyEvent *e) { return FormKeyPress(e); });
    // FormShow is looked up when the lambda runs, after construction, so a derived screen's
    // override is the one called. Keeping it in a replaceable function is what lets a lock detach
    // it.
    OnShow = [this](QObject *) { FormShow(); };
    // Overrides are not reachable from a constructor, so only this class's version runs here. A
    // derived screen runs it again from its own FormCreate, when its controls exist.
    TF_DetailGrid5::FormCreate();
}

QString TF_DetailGrid5::message(const QString &id) const
{
    return siLang_F_DetailGrid5->message(id);
}

// --- creation and showing ----------------------------------------------------------------

void TF_DetailGrid5::FormCreate()
{
    // Do-nothing defaults let the save and delete code call OnCommit without a test; calling an
    // empty std::function would throw. This assignment replaces earlier handlers, so a derived
    // screen sets its own after calling this method.
    OnCommit = [](bool) {};
    OnCancel = [] {};
    // Null when no control of the form has been given the focus yet; FormShow then leaves the
    // focus as it is.
    FirstTabField = focusWidget();
}

void TF_DetailGrid5::FormShow()
{
    if (FirstTabField && FirstTabField->isEnabled() && FirstTabField->isVisible()
        && FirstTabField->focusPolicy() != Qt::NoFocus)
        FirstTabField->setFocus();
}

void TF_DetailGrid5::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimized window is
    // restored. The record has not been opened again, so the show handler must not run.
    if (event->spontaneous())
        return;
    // Runs before the lock below, because locking moves OnShow away. The test is needed since a
    // locked form has no handler here.
    if (OnShow)
        karvo::ui::guarded(this, [this] { OnShow(this); });
    // A screen that must be locked is locked when shown, whether or not the window system
    // ever activates it; activation then finds nothing left to do.
    if (SaveObjectsNow)
        karvo::ui::guarded(this, [this] { FormActivate(); });
}

bool TF_DetailGrid5::event(QEvent *event)
{
    // Arrives each time the window gains the focus; FormActivate returns at once unless a lock is
    // still due. The event goes on to QDialog in either case.
    if (event->type() == QEvent::WindowActivate)
        karvo::ui::guarded(this, [this] { FormActivate(); });
    return QDialog::event(event);
}

// --- buttons and menu items ----------------------------------------------------------------

void TF_DetailGrid5::B_NovoClick()
{
    ExecutaOnExit();
    Grava();
    Novo();
    // Prepares the screen for the new record as if it had just been shown. The button is passed as
    // sender, so a handler can tell this call from a real showing, which passes the form.
    if (OnShow)
        OnShow(B_Novo);
}

// close() is reached only when validation and saving have succeeded; after a failure the window
// stays open with the record.
void TF_DetailGrid5::B_GravaClick()
{
    ExecutaOnExit();
    Grava();
    close();
}

void TF_DetailGrid5::B_SairClick()
{
    close();
}

void TF_DetailGrid5::Novo1Click()
{
    // Goes through the button because click() does nothing on a disabled one, so whatever disables
    // the button blocks this route too.
    B_Novo->click();
}

void TF_DetailGrid5::Grava1Click()
{
    B_Grava->click();
}

void TF_DetailGrid5::Sair1Click()
{
    B_Sair->click();
}

// --- keys and sorting ----------------------------------------------------------------------

bool TF_DetailGrid5::FormKeyPress(QKeyEvent *event)
{
    // Only the answer NextControl moves the focus and swallows the key; any other leaves it to the
    // focused control.
    if (karvo::forms::enterAsTab(this, event, false) != karvo::forms::EnterAction::NextControl)
        return false;
    focusNextChild();
    return true;
}

void TF_DetailGrid5::CliqueTitulo(QTableView *grid, int column)
{
    karvo::forms::WaitCursor wait;
    const QString field = karvo::forms::columnFieldName(grid, column);
    auto *model = grid ? qobject_cast<karvo::db::QueryModel *>(grid->model()) : nullptr;
    if (field.isEmpty() || !model)
        return;
    Query *q = model->query();
    q->setSql(karvo::forms::orderedStatement(q->sql(), field));
    q->open();
}
