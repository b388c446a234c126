#pragma once

// Lets a form see the keys pressed in its controls before the controls do, and the rule
// that turns Enter into Tab.

#include <QObject>
#include <QPointer>

#include <functional>

QT_BEGIN_NAMESPACE
class QKeyEvent;
class QWidget;
QT_END_NAMESPACE

namespace karvo::forms {

class KeyPreview : public QObject
{
    Q_OBJECT
public:
    // handler answers true to swallow the key. Exceptions it raises are reported, and the
    // key is swallowed.
    using Handler = std::function<bool(QKeyEvent *)>;

    KeyPreview(QWidget *form, Handler handler); // form is the parent
    ~KeyPreview() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_form;
    Handler m_handler;
};

// What Enter does in a form's focused control.
enum class EnterAction {
    NotEnter,    // the key is not Enter
    NextControl, // swallow the key and move the focus to the next control
    PassOn,      // leave the key to the control
};

// The Enter rule: a data grid (DBGrid) moves its selected column one to the right, wrapping
// from the last column to the first, and keeps the key; multi-line text boxes and buttons keep
// the key; when gridSitesExempt, any other item view keeps it too; everything else moves on.
EnterAction enterAsTab(QWidget *form, QKeyEvent *event, bool gridSitesExempt);

} // namespace karvo::forms
