/*
 * Runs one record of a caller's query through a modal dialog. The opening methods store the query
 * in MainTable, which the later steps work on, and NovoRegistro and AlteraRegistro also read the
 * user's permission flags before they put the record into insert or edit state. The save buttons
 * first take the focus off the current control, then post and apply the record in a transaction;
 * an exception at any step stops the ones after it. Every attempt to close goes through closeEvent
 * and FormClose, which may save, discard or refuse. Locking is requested through SaveObjectsNow,
 * carried out when the window is shown or activated, and undone from SavedObjects.
 */
#include "forms/C_DetailGrid5.h"

#include "common/RotinasBanco.h"
#include "forms/CliqueTitulo.h"
#include "forms/DBGrid.h"
#include "forms/KeyPreview.h"
#include "forms/ToolBarStrip.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"
#include "platform/lang/LanguageDispatcher.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExceptionEdge.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

using karvo::db::Query;
using karvo::forms::TCloseAction;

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

// A null query counts as not editing, so callers may ask before any record has been opened.
bool editing(const Query *q)
{
    return q && (q->state() == Query::State::Edit || q->state() == Query::State::Insert);
}

// Shows the hourglass until the end of the scope.
struct WaitCursor
{
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
    // gives it on an exception too, and copying is deleted because a copy would restore a second
    // time.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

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

// --- permissions and locking ---------------------------------------------------------------

void TF_DetailGrid5::LePermissoes()
{
    Query q(this);
    q.setDatabaseName(kDataBase);
    // Each flag is read from the database session and becomes true only for the value 1. A NULL is
    // turned into 0, so a permission that was never set forbids nothing.
    q.setSql(QStringLiteral("SELECT COALESCE(pkg_karvo.get_no_insert(),0) NO_INSERT, "
                            "COALESCE(pkg_karvo.get_no_update(),0) NO_UPDATE, "
                            "COALESCE(pkg_karvo.get_no_delete(),0) NO_DELETE from DUAL"));
    q.open();
    NO_Insert = q.fieldByName(QStringLiteral("NO_INSERT")).asFloat() == 1;
    NO_Update = q.fieldByName(QStringLiteral("NO_UPDATE")).asFloat() == 1;
    NO_Delete = q.fieldByName(QStringLiteral("NO_DELETE")).asFloat() == 1;
}

void TF_DetailGrid5::FormActivate()
{
    if (!SaveObjectsNow)
        return;
    raise();
    activateWindow();
    // A lock still in place is given back first, so that what is recorded now is each
    // control's own state and not the state an earlier lock left.
    restoreLockedControls();
    lockControls();
    // Cleared last, so if locking throws, the request stands and the next activation tries again.
    SaveObjectsNow = false;
}

// Entry 0 always holds the show handler, and the controls follow from entry 1. With one button and
// one grid locked, the list has three entries and SavedObjectsCount is 3.
void TF_DetailGrid5::lockControls()
{
    SavedObjects.clear();
    karvo::forms::TSavedObject entry0;
    entry0.OnShow = std::move(OnShow);
    // A moved-from std::function has an unspecified content, so it is emptied explicitly.
    OnShow = nullptr;
    SavedObjects.push_back(std::move(entry0));
    SavedObjectsCount = 1;
    for (QObject *o : karvo::forms::ownedComponents(this)) {
        const QString kind = karvo::forms::lockClassOf(o);
        // The Leave button and its menu item stay enabled; otherwise a locked screen would offer
        // no such way out.
        if (kind.isEmpty() || o == B_Sair || o == Sair1)
            continue;
        karvo::forms::TSavedObject entry;
        entry.SavedObject = o;
        entry.SavedClass = kind;
        // A grid is made read-only and not disabled, so its rows can still be browsed. Its earlier
        // setting is kept in ReadOnly, while actions and buttons use Enabled.
        if (auto *grid = qobject_cast<karvo::forms::DBGrid *>(o)) {
            entry.ReadOnly = grid->readOnly();
            grid->setReadOnly(true);
        } else if (auto *action = qobject_cast<QAction *>(o)) {
            entry.Enabled = action->isEnabled();
            action->setEnabled(false);
        } else if (auto *button = qobject_cast<QToolButton *>(o)) {
            entry.Enabled = button->isEnabled();
            button->setEnabled(false);
        }
        SavedObjects.push_back(std::move(entry));
        ++SavedObjectsCount;
    }
}

void TF_DetailGrid5::restoreLockedControls()
{
    for (int i = 0; i < SavedObjectsCount && i < int(SavedObjects.size()); ++i) {
        const karvo::forms::TSavedObject &entry = SavedObjects[size_t(i)];
        if (i == 0) {
            // An empty saved handler does not overwrite the current one, which may have been set
            // since the lock.
            if (entry.OnShow)
                OnShow = entry.OnShow;
            continue;
        }
        QObject *o = entry.SavedObject;
        if (!o)
            continue;
        // The casts below are unchecked and rely on the class name recorded by lockControls. A new
        // kind of control needs a matching branch in both methods.
        if (entry.SavedClass == QLatin1String("TSpeedButton")) {
            static_cast<QToolButton *>(o)->setEnabled(entry.Enabled);
        } else if (entry.SavedClass == QLatin1String("TMenuItem")) {
            static_cast<QAction *>(o)->setEnabled(entry.Enabled);
        } else if (entry.SavedClass == QLatin1String("TDBGrid")) {
            static_cast<karvo::forms::DBGrid *>(o)->setReadOnly(entry.ReadOnly);
        }
    }
    // With the list empty, a second restore does nothing, so callers need not know whether a lock
    // is in place.
    SavedObjects.clear();
    SavedObjectsCount = 0;
}

// --- opening records -----------------------------------------------------------------------

int TF_DetailGrid5::showModally()
{
    return exec();
}

// Called once the modal loop has ended. A record that was saved is no longer in edit or insert
// state and is left alone; one still open, such as a record shown under a lock, goes back to its
// stored values.
void TF_DetailGrid5::cancelPending()
{
    if (editing(MainTable))
        MainTable->cancel();
}

void TF_DetailGrid5::NovoRegistro(Query *MTable)
{
    MainTable = MTable;
    LePermissoes();
    // A lock left by an earlier AlteraRegistro is undone before the form is shown, since the same
    // form object may be opened many times.
    restoreLockedControls();
    SaveObjectsNow = false;
    Novo();
    showModally();
    cancelPending();
}

void TF_DetailGrid5::AlteraRegistro(Query *MTable)
{
    MainTable = MTable;
    LePermissoes();
    // If the last opening ended locked, the show handler still sits in entry 0. It is copied back
    // before the form is shown, so that this showing runs it too; entry 0 keeps its copy for the
    // later restore.
    if (!OnShow && !SavedObjects.empty() && SavedObjects.front().OnShow)
        OnShow = SavedObjects.front().OnShow;
    // Only requests the lock; showEvent carries it out after the show handler has run.
    SaveObjectsNow = NO_Update;
    Altera();
    showModally();
    cancelPending();
}

void TF_DetailGrid5::ConsultaRegistro(Query *MTable)
{
    MainTable = MTable;
    // The states are read and not assumed to be enabled, so a control that was already disabled,
    // by a lock for instance, is still disabled afterwards.
    const bool gravaEnabled = B_Grava->isEnabled();
    const bool novoEnabled = B_Novo->isEnabled();
    const bool grava1Enabled = Grava1->isEnabled();
    const bool novo1Enabled = Novo1->isEnabled();
    B_Grava->setEnabled(false);
    B_Novo->setEnabled(false);
    Grava1->setEnabled(false);
    Novo1->setEnabled(false);
    // Restoring in a destructor also covers an exception from the modal loop. No edit is started
    // for viewing, so there is nothing to cancel at the end.
    struct Restore
    {
        TF_DetailGrid5 *f;
        bool g, n, g1, n1;
        ~Restore()
        {
            f->B_Grava->setEnabled(g);
            f->B_Novo->setEnabled(n);
            f->Grava1->setEnabled(g1);
            f->Novo1->setEnabled(n1);
        }
    } restore{this, gravaEnabled, novoEnabled, grava1Enabled, novo1Enabled};
    showModally();
}

void TF_DetailGrid5::ExcluiRegistro(Query *MTable, bool Pergunta, int Retorno)
{
    // When the question is asked, its answer replaces the Retorno passed in, and anything but Yes
    // counts as No. With Pergunta false, a Retorno of 6 deletes without asking.
    if (Pergunta) {
        karvo::ui::Message msg;
        msg.title = QStringLiteral("Confirmação");
        msg.text = message(QStringLiteral("IDS_0"));
        msg.icon = karvo::ui::Icon::Question;
        msg.buttons = karvo::ui::Button::Yes | karvo::ui::Button::No;
        msg.defaultButton = karvo::ui::Button::Yes;
        Retorno = karvo::ui::Dialogs::current().message(msg) == karvo::ui::Button::Yes ? karvo::forms::mrYes
                                                                                       : karvo::forms::mrNo;
    }
    if (Retorno != karvo::forms::mrYes)
        return;
    MainTable = MTable;
    karvo::db::Database *db = MainTable->database();
    if (!db)
        throw karvo::db::DatabaseError(QStringLiteral("Unknown database: %1").arg(MainTable->databaseName()));
    // A transaction already open is joined, not nested. The commit or rollback below then ends it
    // as a whole, including work done in it earlier.
    if (!db->inTransaction())
        db->startTransaction();
    try {
        MainTable->deleteRecord();
        MainTable->applyUpdates();
        // Called before the commit, so an exception from the handler undoes the deletion together
        // with whatever the handler did on this connection.
        OnCommit(true);
        // Tested again because the handler may have ended the transaction itself.
        if (db->inTransaction())
            db->commit();
    } catch (...) {
        if (db->inTransaction())
            db->rollback();
        // The rollback covers only the database; this drops the deletion from the query's cached
        // changes as well.
        Cancela();
        throw;
    }
    // Outside the try block on purpose: the database has committed by now, so a failure here must
    // not lead to a rollback or to Cancela.
    MainTable->commitUpdates();
}

// --- record primitives ---------------------------------------------------------------------

void TF_DetailGrid5::Novo()
{
    MainTable->insert();
}

void TF_DetailGrid5::Altera()
{
    MainTable->edit();
}

void TF_DetailGrid5::Cancela()
{
    MainTable->cancelUpdates();
}

// Posts the record into the cache, applies the cache to the database, lets OnCommit add its work,
// then commits. The order matters: applyUpdates can send only what has been posted, and OnCommit
// needs the record already written in the same transaction.
void TF_DetailGrid5::Grava()
{
    karvo::db::Database *db = MainTable->database();
    if (!db)
        throw karvo::db::DatabaseError(QStringLiteral("Unknown database: %1").arg(MainTable->databaseName()));
    if (!db->inTransaction())
        db->startTransaction();
    try {
        MainTable->post();
        MainTable->applyUpdates();
        OnCommit(false);
        if (db->inTransaction())
            db->commit();
    } catch (...) {
        if (db->inTransaction())
            db->rollback();
        // Back to editing with the user's input; the save's own failure is what the user sees.
        try {
            Altera();
        } catch (const std::exception &e) {
            qWarning("Cannot return the record to editing: %s", e.what());
        }
        // The inner handler has finished, so this rethrows the save's exception and not the one
        // from Altera.
        throw;
    }
    MainTable->commitUpdates();
}

void TF_DetailGrid5::ExitControl(QWidget *) {}

// A shortcut does not move the focus, so a control could still hold input it hands over only on
// losing it. Clearing the focus delivers that event before the caller saves or compares the
// record.
void TF_DetailGrid5::ExecutaOnExit()
{
    // Guarded, because the focus-out handling or ExitControl may destroy the widget; the pointer
    // then becomes null and the focus is not given back.
    QPointer<QWidget> active = focusWidget();
    const auto giveFocusBack = [&active] {
        if (active && active->isEnabled() && active->isVisible() && active->focusPolicy() != Qt::NoFocus)
            active->setFocus();
    };
    try {
        if (active) {
            active->clearFocus();
            ExitControl(active);
        }
    } catch (...) {
        // On a failed validation the user lands back on the control concerned, and the exception
        // goes on to stop the caller's next step.
        giveFocusBack();
        throw;
    }
    giveFocusBack();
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

// --- closing -------------------------------------------------------------------------------

void TF_DetailGrid5::FormClose(TCloseAction &Action)
{
    // Without a record, or for a user who may not update, the form closes with no question and
    // Action keeps the caller's value.
    if (!MainTable || NO_Update)
        return;
    // Brings in the input of the focused control before changes are looked for. If its validation
    // throws, closeEvent leaves the window open.
    if (editing(MainTable))
        ExecutaOnExit();
    // A record still being inserted is no cached change until it is posted: it counts only
    // through its fields.
    const bool pending = MainTable->state() != Query::State::Insert && MainTable->updatesPending();
    // The question is asked only for a query that caches its updates. A new record with untouched
    // fields gives false for both conditions, so the form closes silently.
    if (!MainTable->cachedUpdates() || !(pending || RegistroAlterado(MainTable)))
        return;
    karvo::ui::Message msg;
    msg.title = QStringLiteral("Confirmação");
    msg.text = message(QStringLiteral("IDS_1"));
    msg.icon = karvo::ui::Icon::Question;
    msg.buttons = karvo::ui::Button::Yes | karvo::ui::Button::No | karvo::ui::Button::Cancel;
    msg.defaultButton = karvo::ui::Button::Yes;
    switch (karvo::ui::Dialogs::current().message(msg)) {
    case karvo::ui::Button::Yes:
        // If this throws, closeEvent sees the failure and does not close.
        Grava();
        break;
    case karvo::ui::Button::No:
        Cancela();
        break;
    default:
        // Reached for Cancel and any other answer; closeEvent then leaves the event ignored and
        // the modal loop goes on.
        Action = karvo::forms::caNone;
        break;
    }
}

void TF_DetailGrid5::closeEvent(QCloseEvent *event)
{
    // Refused until the close handler has agreed: a failure in it keeps the form open.
    event->ignore();
    // Set while the base class is finishing the dialog, which can bring a further close event. The
    // check has already passed, so it must not ask again.
    if (m_closing) {
        event->accept();
        return;
    }
    TCloseAction action = karvo::forms::caHide;
    if (!karvo::ui::guarded(this, [&] { FormClose(action); }) || action == karvo::forms::caNone)
        return;
    if (action == karvo::forms::caMinimize) {
        showMinimized();
        return;
    }
    event->accept();
    if (action == karvo::forms::caFree)
        setAttribute(Qt::WA_DeleteOnClose);
    m_closing = true;
    // Ends exec() with the result that done() remembered. For accept(), done(1) stores 1 and calls
    // close(), and once the check passes 1 is handed on here; the title bar's close button stores
    // nothing, so the result is normally Rejected.
    QDialog::done(m_pendingResult);
    m_closing = false;
    m_pendingResult = QDialog::Rejected;
}

void TF_DetailGrid5::done(int result)
{
    if (m_closing) {
        QDialog::done(result);
        return;
    }
    // Every way out (Esc, reject, accept) passes the close check.
    m_pendingResult = result;
    close();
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
    WaitCursor wait;
    const QString field = karvo::forms::columnFieldName(grid, column);
    auto *model = grid ? qobject_cast<karvo::db::QueryModel *>(grid->model()) : nullptr;
    // Does nothing for a column without a field name or a grid whose model is not a QueryModel, as
    // there is no statement to reorder.
    if (field.isEmpty() || !model)
        return;
    Query *q = model->query();
    // Built from the statement as it stands, so a later click starts from the text the previous
    // click left. Opening it runs the query again, hence the hourglass, which WaitCursor removes
    // even if this throws.
    q->setSql(karvo::forms::orderedStatement(q->sql(), field));
    q->open();
}
