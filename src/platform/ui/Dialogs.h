#pragma once

// Every modal interaction of the module goes through this interface: message boxes,
// confirmations, the error and message dialogs, file and printer choices. The
// application installs the widget implementation; tests install ScriptedDialogs.

#include <QString>
#include <QStringList>

#include <functional>

namespace karvo::ui {

enum class Icon { None, Information, Warning, Error, Question };

enum class Button : int {
    None = 0,
    Ok = 1 << 0,
    Cancel = 1 << 1,
    Yes = 1 << 2,
    No = 1 << 3,
    Abort = 1 << 4,
    Retry = 1 << 5,
    Ignore = 1 << 6,
};

using Buttons = int; // a mask of Button values
constexpr Buttons operator|(Button a, Button b) { return int(a) | int(b); }
constexpr Buttons operator|(Buttons a, Button b) { return a | int(b); }

struct Message
{
    QString title;
    QString text;
    Icon icon = Icon::Information;
    Buttons buttons = int(Button::Ok);
    Button defaultButton = Button::None;
    // Optional detail text shown on request (technical error texts).
    QString details;
    // What the message is about (the carcass half on a station), shown above the text; empty
    // when it is about nothing in particular.
    QString subject = QString();
};

// A window that is read from a distance asks for the text size (in pixels, an int property of
// the window) of the boxes shown over it; without it boxes keep the platform's size.
inline constexpr char kBoxTextPixelSize[] = "karvoBoxTextPixelSize";

// A dialog of the module that is more than a message box, identified by its class name
// (for example "TF_Erro"), with the texts it shows; the implementation decides how to show it.
struct CustomDialog
{
    QString kind;
    QString title;
    QStringList texts;
    Buttons buttons = int(Button::Ok);
};

class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // Shows a modal message and returns the button pressed (Cancel/No/Ok when closed otherwise).
    virtual Button message(const Message &msg) = 0;
    // Shows one of the module's own dialogs modally; widget-backed callers pass a runner
    // that executes the real dialog, scripted implementations record and answer.
    virtual Button custom(const CustomDialog &dlg, const std::function<Button()> &runReal) = 0;
    // File choice; an empty result means cancelled.
    virtual QString openFileName(const QString &title, const QString &dir, const QString &filter) = 0;
    virtual QString saveFileName(const QString &title, const QString &dir, const QString &filter) = 0;

    // Convenience forms.
    void information(const QString &title, const QString &text, const QString &subject = {});
    void warning(const QString &title, const QString &text, const QString &subject = {});
    void error(const QString &title, const QString &text, const QString &subject = {});
    bool confirm(const QString &title, const QString &text, const QString &subject = {}); // Yes/No, question icon

    // The application's dialogs; installed by the module at load, replaced by tests.
    static Dialogs &current();
    // Installs d (not owned; nullptr restores the widget implementation).
    static void install(Dialogs *d);
};

} // namespace karvo::ui
