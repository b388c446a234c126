/*
 * Builds the white strip that heads a form and fills its tool bar. buildToolBarStrip stacks a thin
 * spacer, the tool bar and a sunken line in one fixed-height panel, puts an empty client area
 * below it and returns the pointers in a plain struct. addSpeedButton and addToolBarGap append to
 * a tool bar, so the order of the calls is the order on the screen. The widgets belong to their Qt
 * parents, not to the struct.
 */
#include "forms/ToolBarStrip.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace karvo::forms {

namespace {

// A plain child widget paints its own Window colour only with autoFillBackground on, so the
// palette alone would not be enough.
void makeWhite(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

QFrame *panel(QWidget *parent, const QString &name)
{
    auto *p = new QFrame(parent);
    p->setObjectName(name);
    p->setFrameShape(QFrame::NoFrame);
    makeWhite(p);
    return p;
}

} // namespace

ToolBarStrip buildToolBarStrip(QWidget *form)
{
    ToolBarStrip s;
    // A widget holds one layout at a time, so form must come here without one.
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);

    s.Panel_ToolBar = panel(form, QStringLiteral("Panel_ToolBar"));
    // The total of the three rows: 5 for the top panel, 42 for the tool bar and 3 for the line.
    // stripLayout adds no margins or spacing, so a change to one height has to be carried over
    // here.
    s.Panel_ToolBar->setFixedHeight(50);
    auto *stripLayout = new QVBoxLayout(s.Panel_ToolBar);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);

    s.Panel_TopToolBar = panel(s.Panel_ToolBar, QStringLiteral("Panel_TopToolBar"));
    s.Panel_TopToolBar->setFixedHeight(5);
    stripLayout->addWidget(s.Panel_TopToolBar);

    s.ToolBar1 = new QToolBar(s.Panel_ToolBar);
    s.ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    s.ToolBar1->setMovable(false);
    s.ToolBar1->setFloatable(false);
    s.ToolBar1->setFixedHeight(42);
    s.ToolBar1->setContentsMargins(0, 0, 0, 0);
    s.ToolBar1->setStyleSheet(QStringLiteral("QToolBar { background: white; border: none; spacing: 0px; }"));
    stripLayout->addWidget(s.ToolBar1);

    s.Bevel_Panel = new QFrame(s.Panel_ToolBar);
    s.Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    s.Bevel_Panel->setFrameShape(QFrame::HLine);
    s.Bevel_Panel->setFrameShadow(QFrame::Sunken);
    s.Bevel_Panel->setFixedHeight(3);
    stripLayout->addWidget(s.Bevel_Panel);

    formLayout->addWidget(s.Panel_ToolBar);

    s.clientArea = new QWidget(form);
    s.clientArea->setObjectName(QStringLiteral("ClientArea"));
    // Stretch 1 gives the client area the height the strip leaves: in a form 600 high, 550.
    formLayout->addWidget(s.clientArea, 1);
    return s;
}

QToolButton *addSpeedButton(QToolBar *toolBar, const QString &objectName, const QString &caption,
                            const QString &hint, const QIcon &glyph)
{
    auto *b = new QToolButton(toolBar);
    b->setObjectName(objectName);
    b->setText(caption);
    b->setToolTip(hint);
    b->setIcon(glyph);
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    // Taller than the original 26 pixels: a glyph above a caption needs this much here.
    b->setFixedSize(65, 40);
    b->setFocusPolicy(Qt::NoFocus); // speed buttons never take the focus
    QFont f = b->font();
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    f.setPointSize(8);
    f.setBold(true);
    b->setFont(f);
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, QColor(0, 0, 128)); // navy
    b->setPalette(pal);
    toolBar->addWidget(b);
    return b;
}

QWidget *addToolBarGap(QToolBar *toolBar, const QString &objectName, int width, bool divider)
{
    auto *gap = new QFrame(toolBar);
    gap->setObjectName(objectName);
    gap->setFixedWidth(width);
    // NoFrame draws nothing, so the sunken shadow shows only with a divider.
    gap->setFrameShape(divider ? QFrame::VLine : QFrame::NoFrame);
    gap->setFrameShadow(QFrame::Sunken);
    toolBar->addWidget(gap);
    return gap;
}

} // namespace karvo::forms
