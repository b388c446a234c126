#include "platform/ui/Dialogs.h"

namespace karvo::ui {

void Dialogs::information(const QString &title, const QString &text)
{
    message({title, text, Icon::Information, int(Button::Ok), Button::Ok, {}});
}

void Dialogs::warning(const QString &title, const QString &text)
{
    message({title, text, Icon::Warning, int(Button::Ok), Button::Ok, {}});
}

void Dialogs::error(const QString &title, const QString &text)
{
    message({title, text, Icon::Error, int(Button::Ok), Button::Ok, {}});
}

bool Dialogs::confirm(const QString &title, const QString &text)
{
    return message({title, text, Icon::Question, Button::Yes | Button::No, Button::Yes, {}}) == Button::Yes;
}

} // namespace karvo::ui
