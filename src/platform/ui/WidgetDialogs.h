/*
 * Declares the Dialogs implementation that puts prompts and file choosers on screen; it has no
 * fields, so a single instance can be shared between callers.
 */
#pragma once

#include "platform/ui/Dialogs.h"

namespace karvo::ui {

// Real modal dialogs on Qt Widgets.
class WidgetDialogs final : public Dialogs
{
public:
    Button message(const Message &msg) override;
    Button custom(const CustomDialog &dlg, const std::function<Button()> &runReal) override;
    QString openFileName(const QString &title, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &title, const QString &dir, const QString &filter) override;
};

} // namespace karvo::ui
