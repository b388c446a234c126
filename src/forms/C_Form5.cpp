/*
 * Builds a dialog that closes from its toolbar button, its popup menu or Esc, and that turns Enter
 * into a move to the next control. The menu item clicks the button, so these ways out meet in
 * B_SairClick. Keys reach FormKeyPress through a KeyPreview parented to the form, before the
 * focused control handles them. The click, menu and show handlers run inside guarded.
 */
#include "forms/C_Form5.h"

#include "forms/KeyPreview.h"
#include "forms/ToolBarStrip.h"
#include "platform/ui/ExceptionEdge.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

TF_Single_Form5::TF_Single_Form5(QWidget *parent) : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_Single_Form5"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    B_Sair = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                                          QStringLiteral("Fechar a tela"),
                                          style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(B_Sair, &QToolButton::clicked, this, [this] { karvo::ui::guarded(this, [this] { B_SairClick(); }); });

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1 = new QAction(QStringLiteral("&Sair"), this);
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(Sair1, &QAction::triggered, this, [this] { karvo::ui::guarded(this, [this] { Sair1Click(); }); });
    PopupMenu3->addAction(Sair1);
    addAction(Sair1); // the form's popup menu answers its shortcuts
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu3->popup(mapToGlobal(pos)); });

    new karvo::forms::KeyPreview(this, [this](QKeyEvent *e) { return FormKeyPress(e); });
    // Virtual dispatch can't reach a derived override while this constructor runs, so a derived
    // screen has to run its own creation handler from its own constructor.
    TF_Single_Form5::FormCreate();
}

void TF_Single_Form5::FormCreate() {}

void TF_Single_Form5::FormShow() {}

void TF_Single_Form5::showEvent(QShowEvent *event)
{
    TF_Global_Form5::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window; FormShow runs just for shows the program asked for.
    if (!event->spontaneous())
        karvo::ui::guarded(this, [this] { FormShow(); });
}

void TF_Single_Form5::B_SairClick()
{
    close();
}

void TF_Single_Form5::Sair1Click()
{
    // Going through the button keeps one path for mouse, menu and Esc; while B_Sair is disabled,
    // click() does nothing and neither do they.
    B_Sair->click();
}

bool TF_Single_Form5::FormKeyPress(QKeyEvent *event)
{
    // NotEnter and PassOn both return false, which leaves the key to the control. Passing true
    // also exempts item views that are not a DBGrid.
    if (karvo::forms::enterAsTab(this, event, true) != karvo::forms::EnterAction::NextControl)
        return false;
    focusNextChild();
    return true;
}
