#include "platform/ui/WidgetDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStyle>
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

QStyle::StandardPixmap pixmapOf(Icon icon)
{
    switch (icon) {
    case Icon::Warning: return QStyle::SP_MessageBoxWarning;
    case Icon::Error: return QStyle::SP_MessageBoxCritical;
    case Icon::Question: return QStyle::SP_MessageBoxQuestion;
    case Icon::Information:
    case Icon::None: break;
    }
    return QStyle::SP_MessageBoxInformation;
}

// The text size the window under the box asks for; a box shown while no window is active
// (none has the focus yet) takes it from a visible window that asks.
int askedTextPixelSize(const QWidget *owner)
{
    if (owner && owner->property(kBoxTextPixelSize).isValid())
        return owner->property(kBoxTextPixelSize).toInt();
    if (owner)
        return 0;
    for (const QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->property(kBoxTextPixelSize).isValid())
            return w->property(kBoxTextPixelSize).toInt();
    return 0;
}

} // namespace

Button WidgetDialogs::message(const Message &msg)
{
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "WidgetDialogs::message",
               "dialogs are shown on the UI thread only");
    QWidget *owner = QApplication::activeWindow();
    QMessageBox box(toQt(msg.icon), msg.title, msg.text, QMessageBox::NoButton, owner);
    if (!msg.subject.isEmpty()) {
        box.setTextFormat(Qt::RichText);
        box.setText(QStringLiteral("<b>%1</b><br><br>%2")
                        .arg(msg.subject.toHtmlEscaped(), msg.text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"))));
    }
    if (const int px = askedTextPixelSize(owner); px > 0) {
        QFont f = box.font();
        f.setPixelSize(px);
        box.setFont(f);
        if (msg.icon != Icon::None)
            box.setIconPixmap(box.style()->standardIcon(pixmapOf(msg.icon)).pixmap(2 * px, 2 * px));
    }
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
    return (msg.buttons & int(Button::Cancel)) ? Button::Cancel
           : (msg.buttons & int(Button::No))   ? Button::No
                                               : Button::Ok;
}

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
