#pragma once

// A single screen: the toolbar strip with a leave button, Esc to leave and Enter as Tab.

#include "forms/C_Global_Form5.h"

QT_BEGIN_NAMESPACE
class QAction;
class QKeyEvent;
class QMenu;
class QToolButton;
QT_END_NAMESPACE

class TF_Single_Form5 : public TF_Global_Form5
{
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget *parent);

    QToolButton *B_Sair = nullptr;
    QMenu *PopupMenu3 = nullptr;
    QAction *Sair1 = nullptr;

    virtual void B_SairClick();
    virtual void Sair1Click();
    // Answers true when the key is swallowed. Enter moves to the next control except in
    // data grids, grid views and multi-line text boxes.
    virtual bool FormKeyPress(QKeyEvent *event);

protected:
    // Creation and show handlers; a derived screen calls these first from its own.
    virtual void FormCreate();
    virtual void FormShow();

    void showEvent(QShowEvent *event) override;
};
