#include "platform/ui/Dialogs.h"

#include "platform/ui/WidgetDialogs.h"

namespace karvo::ui {

namespace {
Dialogs *g_installed = nullptr;

Dialogs &widgetDialogs()
{
    static WidgetDialogs instance;
    return instance;
}
} // namespace

Dialogs &Dialogs::current()
{
    return g_installed ? *g_installed : widgetDialogs();
}

void Dialogs::install(Dialogs *d)
{
    g_installed = d;
}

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
    return message({title, text, Icon::Question, Button::Yes | Button::No, Button::Yes, {}, subject}) == Button::Yes;
}

} // namespace karvo::ui
