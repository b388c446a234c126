// The detail screen's records: opening a record of the master list for insert, edit, view or
// delete, saving it in a transaction, and the check of unsaved changes whenever the screen
// closes.

#include "forms/C_DetailGrid5.h"

#include "common/RotinasBanco.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExceptionEdge.h"

#include <QAction>
#include <QCloseEvent>
#include <QToolButton>

using karvo::db::Query;
using karvo::forms::TCloseAction;

namespace {

bool editing(const Query *q)
{
    return q && (q->state() == Query::State::Edit || q->state() == Query::State::Insert);
}

} // namespace

// --- opening records -----------------------------------------------------------------------

int TF_DetailGrid5::showModally()
{
    return exec();
}

void TF_DetailGrid5::cancelPending()
{
    if (editing(MainTable))
        MainTable->cancel();
}

void TF_DetailGrid5::NovoRegistro(Query *MTable)
{
    MainTable = MTable;
    LePermissoes();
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
    if (!OnShow && !SavedObjects.empty() && SavedObjects.front().OnShow)
        OnShow = SavedObjects.front().OnShow;
    SaveObjectsNow = NO_Update;
    Altera();
    showModally();
    cancelPending();
}

void TF_DetailGrid5::ConsultaRegistro(Query *MTable)
{
    MainTable = MTable;
    const bool gravaEnabled = B_Grava->isEnabled();
    const bool novoEnabled = B_Novo->isEnabled();
    const bool grava1Enabled = Grava1->isEnabled();
    const bool novo1Enabled = Novo1->isEnabled();
    B_Grava->setEnabled(false);
    B_Novo->setEnabled(false);
    Grava1->setEnabled(false);
    Novo1->setEnabled(false);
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
    if (!db->inTransaction())
        db->startTransaction();
    try {
        MainTable->deleteRecord();
        MainTable->applyUpdates();
        OnCommit(true);
        if (db->inTransaction())
            db->commit();
    } catch (...) {
        if (db->inTransaction())
            db->rollback();
        Cancela();
        throw;
    }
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
        throw;
    }
    MainTable->commitUpdates();
}

void TF_DetailGrid5::ExitControl(QWidget *) {}

void TF_DetailGrid5::ExecutaOnExit()
{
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
        giveFocusBack();
        throw;
    }
    giveFocusBack();
}

// --- closing -------------------------------------------------------------------------------

void TF_DetailGrid5::FormClose(TCloseAction &Action)
{
    if (!MainTable || NO_Update)
        return;
    if (editing(MainTable))
        ExecutaOnExit();
    // A record still being inserted is no cached change until it is posted: it counts only
    // through its fields.
    const bool pending = MainTable->state() != Query::State::Insert && MainTable->updatesPending();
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
        Grava();
        break;
    case karvo::ui::Button::No:
        Cancela();
        break;
    default:
        Action = karvo::forms::caNone;
        break;
    }
}

void TF_DetailGrid5::closeEvent(QCloseEvent *event)
{
    // Refused until the close handler has agreed: a failure in it keeps the form open.
    event->ignore();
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
