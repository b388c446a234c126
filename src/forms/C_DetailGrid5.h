#pragma once

// The master/detail entry screen: the toolbar strip with New, Save and Leave, and one shared
// way to open a record of a query for insert, edit, view or delete, save it in a transaction,
// protect unsaved changes when the screen closes, and lock the screen for a user who may not
// change data.
//
// A derived screen builds its controls in its constructor, then calls its own FormCreate,
// which calls this one first; its FormShow and FormClose call these first too.

#include "forms/FormTypes.h"
#include "forms/SavedObjects.h"

#include <QDialog>
#include <QPointer>

#include <functional>

QT_BEGIN_NAMESPACE
class QAction;
class QFrame;
class QKeyEvent;
class QMenu;
class QTableView;
class QToolBar;
class QToolButton;
QT_END_NAMESPACE

namespace karvo::db {
class Query;
}
namespace karvo::lang {
class LanguageDispatcher;
class Translator;
} // namespace karvo::lang

class TF_DetailGrid5 : public QDialog
{
    Q_OBJECT
public:
    // dispatcher: the module's language dispatcher (nullptr: Portuguese); not owned.
    TF_DetailGrid5(karvo::lang::LanguageDispatcher *dispatcher, QWidget *parent);

    QWidget *clientArea() const { return m_clientArea; }

    // Components
    QFrame *Panel_ToolBar = nullptr;
    QFrame *Panel_TopToolBar = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QFrame *Bevel_Panel = nullptr;
    QWidget *Template_Separator1 = nullptr;
    QToolButton *B_Novo = nullptr;
    QToolButton *B_Grava = nullptr;
    QWidget *Template_Separator2 = nullptr;
    QToolButton *B_Sair = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Novo1 = nullptr;
    QAction *Grava1 = nullptr;
    QAction *N1 = nullptr;
    QAction *Sair1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *Adiciona1 = nullptr;
    QAction *Modifica1 = nullptr;
    QAction *Exclui1 = nullptr;
    karvo::lang::Translator *siLang_F_DetailGrid5 = nullptr;

    // Public fields
    karvo::db::Query *MainTable = nullptr;
    int ButtonResult = karvo::forms::mrNone;
    QPointer<QWidget> FirstTabField;
    std::function<void(bool deleting)> OnCommit;
    std::function<void()> OnCancel;
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;

    // The form's show handler (FormShow unless a lock detached it).
    karvo::forms::TNotifyEvent OnShow;

    // Opening a record of the master list; each shows the form modally.
    void NovoRegistro(karvo::db::Query *MTable);
    void AlteraRegistro(karvo::db::Query *MTable);
    void ConsultaRegistro(karvo::db::Query *MTable);
    // Deletes the current record when the answer (asked when Pergunta, else Retorno) is Yes (6).
    void ExcluiRegistro(karvo::db::Query *MTable, bool Pergunta, int Retorno);

    // Record primitives
    void Novo();
    void Altera();
    void Grava();
    void Cancela();
    void ExecutaOnExit();

    // Handlers
    virtual void B_NovoClick();
    virtual void B_GravaClick();
    virtual void B_SairClick();
    virtual void Novo1Click();
    virtual void Grava1Click();
    virtual void Sair1Click();
    virtual void FormActivate();
    virtual void FormClose(karvo::forms::TCloseAction &Action);
    // Answers true when the key is swallowed.
    virtual bool FormKeyPress(QKeyEvent *event);
    // Sorts the grid's query by the clicked column.
    void CliqueTitulo(QTableView *grid, int column);

    // The message of the form's translator in the current language ("IDS_0", "IDS_1").
    QString message(const QString &id) const;

    // What the last lock recorded (entry 0 included); empty when the form is not locked.
    const karvo::forms::TSavedObjects &savedObjects() const { return SavedObjects; }
    int savedObjectsCount() const { return SavedObjectsCount; }
    bool saveObjectsNow() const { return SaveObjectsNow; }

protected:
    virtual void FormCreate();
    virtual void FormShow();
    // Runs when ExecutaOnExit takes the focus off control: the place for a screen's field
    // validation. An exception stops the save that asked for it.
    virtual void ExitControl(QWidget *control);

    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void LePermissoes();
    int showModally();
    void cancelPending();
    void lockControls();
    void restoreLockedControls();

    karvo::forms::TSavedObjects SavedObjects;
    int SavedObjectsCount = 0;
    bool SaveObjectsNow = false;

    QWidget *m_clientArea = nullptr;
    bool m_closing = false;
    int m_pendingResult = QDialog::Rejected;
};
