/*
 * Takes the place of the real dialogs, recording what is shown and answering from queues.
 * message() and custom() release the mutex between recording and answering and run the whileShown
 * callback there: QMutex is not recursive by default, so a callback that calls answer() or shown()
 * would otherwise deadlock.
 */
#include "platform/ui/ScriptedDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace karvo::ui {

ScriptedDialogs::ScriptedDialogs()
{
    Dialogs::install(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    // An instance installed later stays in place when this one goes.
    if (&Dialogs::current() == this)
        Dialogs::install(nullptr);
}

QStringList ScriptedDialogs::texts() const
{
    QMutexLocker l(&m_mutex);
    QStringList out;
    for (const auto &s : m_shown)
        out << s.text;
    return out;
}

// The caller must hold m_mutex. A scripted answer is returned even if the message does not offer
// that button.
Button ScriptedDialogs::next(Buttons offered, Button defaultButton)
{
    if (!m_answers.empty()) {
        const Button b = m_answers.front();
        m_answers.pop_front();
        return b;
    }
    if (defaultButton != Button::None)
        return defaultButton;
    for (Button b : {Button::Ok, Button::Yes})
        if (offered & int(b))
            return b;
    // Bits 0 to 6 are Ok to Ignore, lowest first: Abort, Retry and Ignore together make 112, and
    // bit 4 gives Abort.
    for (int bit = 0; bit < 7; ++bit)
        if (offered & (1 << bit))
            return Button(1 << bit);
    return Button::Ok;
}

Button ScriptedDialogs::message(const Message &msg)
{
    const Shown shown{QStringLiteral("message"), msg.title, msg.text, msg.icon, msg.buttons, msg.subject};
    std::function<void(const Shown &)> whileShown;
    {
        QMutexLocker l(&m_mutex);
        m_shown.push_back(shown);
        whileShown = m_whileShown;
    }
    if (whileShown)
        whileShown(shown);
    // Locked again only now, so an answer queued by the callback can still serve this message.
    QMutexLocker l(&m_mutex);
    return next(msg.buttons, msg.defaultButton);
}

Button ScriptedDialogs::custom(const CustomDialog &dlg, const std::function<Button()> &runReal)
{
    const Shown shown{dlg.kind, dlg.title, dlg.texts.join(QLatin1Char('\n')), Icon::None, dlg.buttons};
    std::function<void(const Shown &)> whileShown;
    bool real = false;
    {
        QMutexLocker l(&m_mutex);
        whileShown = m_whileShown;
        real = m_real.contains(dlg.kind) && runReal;
        // A dialog shown for real is recorded once it is up (what its show handler did came
        // with it): recorded first, it would seem to have been shown before its handler ran.
        if (!real)
            m_shown.push_back(shown);
    }
    // The timer is set before runReal() because it has to fire inside the modal dialog's own event
    // loop.
    if (real) {
        // Closed as soon as it is up.
        QTimer::singleShot(0, qApp, [] {
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                box->done(QDialog::Accepted);
        });
        // The button the real dialog returns is dropped; the answer comes from next().
        runReal();
        QMutexLocker l(&m_mutex);
        m_shown.push_back(shown);
    }
    if (whileShown)
        whileShown(shown);
    QMutexLocker l(&m_mutex);
    return next(dlg.buttons, Button::None);
}

QString ScriptedDialogs::openFileName(const QString &title, const QString &, const QString &)
{
    QMutexLocker l(&m_mutex);
    m_shown.push_back({QStringLiteral("openFile"), title, {}, Icon::None, 0});
    if (m_files.empty())
        return {};
    const QString f = m_files.front();
    m_files.pop_front();
    return f;
}

// Takes from the same queue as openFileName(), so paths must be queued in the order of the calls.
QString ScriptedDialogs::saveFileName(const QString &title, const QString &, const QString &)
{
    QMutexLocker l(&m_mutex);
    m_shown.push_back({QStringLiteral("saveFile"), title, {}, Icon::None, 0});
    if (m_files.empty())
        return {};
    const QString f = m_files.front();
    m_files.pop_front();
    return f;
}

} // namespace karvo::ui
