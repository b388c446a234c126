#pragma once

// The root of the module's screens: a dialog with the white toolbar strip and nothing else.

#include <QDialog>

QT_BEGIN_NAMESPACE
class QFrame;
class QToolBar;
QT_END_NAMESPACE

class TF_Global_Form5 : public QDialog
{
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget *parent);

    // The area below the strip where a screen places its own controls (no layout set).
    QWidget *clientArea() const { return m_clientArea; }

    QFrame *Panel_ToolBar = nullptr;
    QFrame *Panel_TopToolBar = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QFrame *Bevel_Panel = nullptr;
    QWidget *Panel_Separator_1 = nullptr;

private:
    QWidget *m_clientArea = nullptr;
};
