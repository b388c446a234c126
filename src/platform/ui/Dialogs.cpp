/*
 * Turns the convenience forms into a Message and passes it to the virtual message(), so the object
 * they are called on shows them its own way; the three notices discard the button returned.
 */
#include "platform/ui/Dialogs.h"

namespace karvo::ui {

void Dialogs::information(const QString &title, const QString &text, const QString &subject)
{
    message({title, text, Icon::Information, int(Button::Ok), Button::Ok, {}, subject});
}

void Dialogs::warning(const QString &title, const QString &text, const QString &subject)
{
    message({title, text, Icon::Warning, int(Button::Ok), Button::Ok, {}, subject});
}

void Dialogs::error(const QString &title, const QString &text, const QString &subject)
{
    message({title, text, Icon::Error, int(Button::Ok), Button::Ok, {}, subject});
}

bool Dialogs::confirm(const QString &title, const QString &text, const QString &subject)
{
    // Only Yes counts as consent: any other button returned gives false.
    return message({title, text, Icon::Question, Button::Yes | Button::No, Button::Yes, {}, subject}) == Button::Yes;
}

} // namespace karvo::ui
