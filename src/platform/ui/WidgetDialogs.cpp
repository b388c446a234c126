/*
 * Translates the toolkit-neutral dialog requests into Qt's modal boxes and file choosers, and the
 * outcome back. Each call blocks until the operator answers and uses the active window as parent,
 * so the dialog belongs to the window in use. No state is kept between calls.
 */
#include "platform/ui/WidgetDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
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

// Read in both directions: to build the box from a button mask and to translate its result. A
// button missing here could be neither offered nor reported.
constexpr ButtonPair kButtons[] = {
    {Button::Ok, QMessageBox::Ok},       {Button::Cancel, QMessageBox::Cancel},
    {Button::Yes, QMessageBox::Yes},     {Button::No, QMessageBox::No},
    {Button::Abort, QMessageBox::Abort}, {Button::Retry, QMessageBox::Retry},
    {Button::Ignore, QMessageBox::Ignore},
};

} // namespace

Button WidgetDialogs::message(const Message &msg)
{
    // Qt widgets may be used only on the application's main thread. The check disappears in builds
    // where Qt's assertions are disabled.
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "WidgetDialogs::message",
               "dialogs are shown on the UI thread only");
    // Starts without buttons so that the loop below adds just those in the mask.
    QMessageBox box(toQt(msg.icon), msg.title, msg.text, QMessageBox::NoButton, QApplication::activeWindow());
    for (const auto &b : kButtons)
        if (msg.buttons & int(b.ours))
            box.addButton(b.qt);
    for (const auto &b : kButtons)
        if (b.ours == msg.defaultButton)
            box.setDefaultButton(b.qt);
    if (!msg.details.isEmpty())
        box.setDetailedText(msg.details);
    const int result = box.exec();
    for (const auto &b : kButtons)
        if (result == b.qt)
            return b.ours;
    // Reached when the result matches no pair. The least committing button offered is chosen: for
    // Yes and No the mask is 4 + 8 = 12, which lacks the Cancel bit (2) but has the No bit, so No
    // is returned.
    return (msg.buttons & int(Button::Cancel)) ? Button::Cancel
           : (msg.buttons & int(Button::No))   ? Button::No
                                               : Button::Ok;
}

// The descriptor is ignored because the runner already knows its dialog; an empty runner counts as
// Ok.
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
