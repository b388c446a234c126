/*
 * Shows messages in one of two boxes. message() looks for a window whose kBoxTextPixelSize
 * property asks for a text size and then uses LargeMessageBox; otherwise it fills a QMessageBox,
 * translating the icon with toQt() and the buttons, there and back, with kButtons. Custom dialogs
 * run through the caller's runner, and file choices go to Qt's static file dialogs.
 */
#include "platform/ui/WidgetDialogs.h"

#include "platform/ui/LargeMessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <QThread>

namespace karvo::ui {

namespace {

QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonPair
{
    Button ours;
    QMessageBox::StandardButton qt;
};

constexpr ButtonPair kButtons[] = {
    {Button::Ok, QMessageBox::Ok},       {Button::Cancel, QMessageBox::Cancel},
    {Button::Yes, QMessageBox::Yes},     {Button::No, QMessageBox::No},
    {Button::Abort, QMessageBox::Abort}, {Button::Retry, QMessageBox::Retry},
    {Button::Ignore, QMessageBox::Ignore},
};

// The window under the box when it asks for a text size; a box shown while no window is active
// (none has the focus yet) takes a visible window that asks.
const QWidget *askingWindow(const QWidget *owner)
{
    // An active window that does not ask settles it: other windows are searched only when none is
    // active.
    if (owner)
        return owner->property(kBoxTextPixelSize).isValid() ? owner : nullptr;
    for (const QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->property(kBoxTextPixelSize).isValid())
            return w;
    return nullptr;
}

} // namespace

Button WidgetDialogs::message(const Message &msg)
{
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "WidgetDialogs::message",
               "dialogs are shown on the UI thread only");
    QWidget *owner = QApplication::activeWindow();
    const QWidget *asking = askingWindow(owner);
    // A message with details takes the standard box, since the large one does not show them; so
    // does a size of zero or a property that is no number.
    if (const int px = asking ? asking->property(kBoxTextPixelSize).toInt() : 0; px > 0 && msg.details.isEmpty()) {
        // Lines of some forty characters, never wider than most of the window.
        QFont f = QApplication::font();
        f.setPixelSize(px);
        // In a window 1000 wide with characters averaging 20, the 600 of the window wins over 800,
        // so a line holds about thirty characters.
        const int width = std::min(asking->width() * 6 / 10, QFontMetrics(f).averageCharWidth() * 40);
        const QScreen *screen = asking->screen();
        const int maxHeight = std::min(asking->height(), screen ? screen->availableGeometry().height() : asking->height());
        LargeMessageBox box(msg, px, width, maxHeight, owner);
        box.exec();
        return box.answer();
    }
    QMessageBox box(toQt(msg.icon), msg.title, msg.text, QMessageBox::NoButton, owner);
    // The bold subject needs rich text, so the text must then be escaped and its line ends made
    // into breaks, which HTML would otherwise collapse into spaces.
    if (!msg.subject.isEmpty()) {
        box.setTextFormat(Qt::RichText);
        box.setText(QStringLiteral("<b>%1</b><br><br>%2")
                        .arg(msg.subject.toHtmlEscaped(), msg.text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"))));
    }
    for (const auto &b : kButtons)
        if (msg.buttons & int(b.ours))
            box.addButton(b.qt);
    // Button::None is not in the table, so a message without a default leaves the choice to
    // QMessageBox.
    for (const auto &b : kButtons)
        if (b.ours == msg.defaultButton)
            box.setDefaultButton(b.qt);
    if (!msg.details.isEmpty())
        box.setDetailedText(msg.details);
    const int result = box.exec();
    for (const auto &b : kButtons)
        if (result == b.qt)
            return b.ours;
    // Reached when the result matches no table entry; Ok is the last resort even if it was not
    // offered.
    return (msg.buttons & int(Button::Cancel)) ? Button::Cancel
           : (msg.buttons & int(Button::No))   ? Button::No
                                               : Button::Ok;
}

// Without a runner there is nothing to show, and the answer is Ok.
Button WidgetDialogs::custom(const CustomDialog &, const std::function<Button()> &runReal)
{
    return runReal ? runReal() : Button::Ok;
}

QString WidgetDialogs::openFileName(const QString &title, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, dir, filter);
}

QString WidgetDialogs::saveFileName(const QString &title, const QString &dir, const QString &filter)
{
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, dir, filter);
}

} // namespace karvo::ui
