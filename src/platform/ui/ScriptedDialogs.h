#pragma once

#include "platform/ui/Dialogs.h"

#include <QList>
#include <QMutex>

#include <deque>
#include <functional>

namespace karvo::ui {

// Test dialogs: records every message and custom dialog shown and answers from a script.
// With an empty script a message answers its default button, else Ok, Yes or the first
// button it offers. Thread-safe: workers' messages are recorded too.
class ScriptedDialogs final : public Dialogs
{
public:
    struct Shown
    {
        QString kind; // "message" or the custom dialog's kind
        QString title;
        QString text;
        Icon icon = Icon::None;
        Buttons buttons = 0;
        QString subject = QString();
    };

    ScriptedDialogs();  // installs itself
    ~ScriptedDialogs() override; // restores the widget dialogs

    void answer(Button b) { QMutexLocker l(&m_mutex); m_answers.push_back(b); }
    // Called on the showing thread with each message or custom dialog as it is shown, before it
    // is answered: what happens while the operator reads it (nothing is locked meanwhile).
    void whileShown(std::function<void(const Shown &)> f) { QMutexLocker l(&m_mutex); m_whileShown = std::move(f); }
    // Custom dialogs of this kind are shown for real (their show handlers run) and closed at once.
    void showForReal(const QString &kind) { QMutexLocker l(&m_mutex); m_real << kind; }
    void answerFile(const QString &path) { QMutexLocker l(&m_mutex); m_files.push_back(path); }

    QList<Shown> shown() const { QMutexLocker l(&m_mutex); return m_shown; }
    QStringList texts() const;
    void clear() { QMutexLocker l(&m_mutex); m_shown.clear(); }

    Button message(const Message &msg) override;
    Button custom(const CustomDialog &dlg, const std::function<Button()> &runReal) override;
    QString openFileName(const QString &title, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &title, const QString &dir, const QString &filter) override;

private:
    Button next(Buttons offered, Button defaultButton);

    mutable QMutex m_mutex;
    QList<Shown> m_shown;
    std::deque<Button> m_answers;
    std::deque<QString> m_files;
    std::function<void(const Shown &)> m_whileShown;
    QStringList m_real;
};

} // namespace karvo::ui
