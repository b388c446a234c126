/*
 * Builds the toolbar strip on a bare dialog and copies the pointers to its parts into members.
 * Derived constructors run afterwards, so they can already add buttons to ToolBar1 and controls to
 * clientArea().
 */
#include "forms/C_Global_Form5.h"

#include "forms/ToolBarStrip.h"

#include <QFrame>
#include <QToolBar>

TF_Global_Form5::TF_Global_Form5(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Global_Form5"));
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    const karvo::forms::ToolBarStrip strip = karvo::forms::buildToolBarStrip(this);
    Panel_ToolBar = strip.Panel_ToolBar;
    Panel_TopToolBar = strip.Panel_TopToolBar;
    ToolBar1 = strip.ToolBar1;
    Bevel_Panel = strip.Bevel_Panel;
    m_clientArea = strip.clientArea;
    Panel_Separator_1 = karvo::forms::addToolBarGap(ToolBar1, QStringLiteral("Panel_Separator_1"), 1, false);
}
