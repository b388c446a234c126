// Which dialogs are the application's: the installed ones, or the widget dialogs while none are.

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

} // namespace karvo::ui
