#pragma once

// What the three lookup dialogs share: the toolbar with OK and Cancel, the search panel at the
// top, a read-only grid over the dialog's query, the popup menus and their keys (Enter in the
// search area searches, Enter in the grid confirms, F3 searches, Esc cancels), and the
// double click that confirms.

#include "forms/C_Global_Form5.h"

#include <functional>

QT_BEGIN_NAMESPACE
class QAction;
class QFrame;
class QMenu;
class QToolButton;
QT_END_NAMESPACE

namespace karvo::db {
class Query;
class QueryModel;
} // namespace karvo::db

namespace karvo::forms {
class DBGrid;
}

class TF_PesquisaBase : public TF_Global_Form5
{
    Q_OBJECT
public:
    QToolButton *B_OK = nullptr;
    QToolButton *B_Cancela = nullptr;
    QWidget *ToolButton1 = nullptr; // separator
    QToolButton *B_Tabela = nullptr;
    QFrame *Panel1 = nullptr;
    karvo::forms::DBGrid *DBGrid1 = nullptr;
    karvo::db::Query *Query = nullptr;
    karvo::db::QueryModel *DataSource1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Pesquisar1 = nullptr;
    QAction *OK1 = nullptr;
    QAction *Cancela1 = nullptr;
    QMenu *PopupMenu2 = nullptr;

    void B_OKClick();
    void B_CancelaClick();

protected:
    TF_PesquisaBase(QWidget *parent, const QString &objectName);

    // The search button's action.
    virtual void pesquisa() = 0;
    // Adds the search item of PopupMenu2 (Enter), attached to area and its children.
    QAction *itemPesquisaDaArea(const QString &objectName, const QString &caption, QWidget *area);
    // Attaches PopupMenu1 and its keys to the whole form instead of the grid only.
    void menuDoFormulario();
    // Runs f; an exception goes to the application's exception handler.
    void protegido(const std::function<void()> &f);
};
