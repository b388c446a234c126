/*
 * Filters key presses for the whole application and hands a form those aimed at its focused
 * control, before that control gets them. enterAsTab is the separate Enter rule a handler can
 * call: it moves the column of a DBGrid itself, but for NextControl it just reports the decision
 * and the caller moves the focus.
 */
#include "forms/KeyPreview.h"

#include "forms/DBGrid.h"
#include "platform/ui/ExceptionEdge.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace karvo::forms {

KeyPreview::KeyPreview(QWidget *form, Handler handler)
    : QObject(form), m_form(form), m_handler(std::move(handler))
{
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview()
{
    // qApp is null once the application object is gone, and then there is nothing to unregister
    // from.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !m_form || !watched->isWidgetType())
        return false;
    // A key travels up the parents of the focused widget; the form sees it once, first.
    auto *w = static_cast<QWidget *>(watched);
    if (w != QApplication::focusWidget() || w->window() != m_form)
        return false;
    bool swallow = false;
    // guarded answers false when the handler threw; swallow may not have been set by then, so the
    // key is stopped here.
    if (!ui::guarded(m_form, [&] { swallow = m_handler(static_cast<QKeyEvent *>(event)); }))
        swallow = true;
    return swallow;
}

namespace {

template <typename T>
T *enclosing(QWidget *w, QWidget *form)
{
    // The search starts at w itself and ends before form, so a cell editor inside a grid also
    // counts as being in the grid.
    for (; w && w != form; w = w->parentWidget())
        if (auto *t = qobject_cast<T *>(w))
            return t;
    return nullptr;
}

} // namespace

EnterAction enterAsTab(QWidget *form, QKeyEvent *event, bool gridSitesExempt)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return EnterAction::NotEnter;
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return EnterAction::NotEnter;
    // DBGrid has to be tested before the general item view check, since it is an item view too and
    // would otherwise lose its column step.
    if (auto *grid = enclosing<DBGrid>(focus, form)) {
        const int columns = grid->model() ? grid->model()->columnCount() : 0;
        // The check prevents a modulo by zero. With 3 columns, column 1 goes to 2 and column 2
        // goes back to 0.
        if (columns > 0)
            grid->setSelectedIndex((grid->selectedIndex() + 1) % columns);
        return EnterAction::PassOn;
    }
    if (enclosing<QTextEdit>(focus, form) || enclosing<QPlainTextEdit>(focus, form))
        return EnterAction::PassOn;
    if (qobject_cast<QAbstractButton *>(focus))
        return EnterAction::PassOn;
    if (gridSitesExempt && enclosing<QAbstractItemView>(focus, form))
        return EnterAction::PassOn;
    return EnterAction::NextControl;
}

} // namespace karvo::forms
