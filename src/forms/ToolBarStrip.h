#pragma once

// The white toolbar strip at the top of every screen and its flat speed buttons.

#include <QIcon>
#include <QString>

QT_BEGIN_NAMESPACE
class QFrame;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class QWidget;
QT_END_NAMESPACE

namespace karvo::forms {

struct ToolBarStrip
{
    QFrame *Panel_ToolBar = nullptr;
    QFrame *Panel_TopToolBar = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QFrame *Bevel_Panel = nullptr;
    QWidget *clientArea = nullptr; // where the screen's own controls go, below the strip
};

// Builds the strip and an empty client area into form (which gets a vertical layout).
ToolBarStrip buildToolBarStrip(QWidget *form);

// A flat speed button (65 wide, bold navy text under its glyph) appended to toolBar.
QToolButton *addSpeedButton(QToolBar *toolBar, const QString &objectName, const QString &caption,
                            const QString &hint, const QIcon &glyph);

// A fixed-width gap in the tool bar; divider draws a vertical line in it.
QWidget *addToolBarGap(QToolBar *toolBar, const QString &objectName, int width, bool divider);

} // namespace karvo::forms
