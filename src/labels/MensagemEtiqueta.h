#pragma once

// How the label thread shows a message: the standard message dialog (text, font size in
// points, error sound), modal on the user-interface thread; the worker waits until the
// operator closed it. The module installs the form framework's dialog; until then, and in
// tests, the message goes through the dialogs interface as the dialog "TF_MensagemPadrao".

#include <QString>

#include <functional>

using ExibeMensagemFn = std::function<void(const QString &texto, int fonte, bool som)>;

// Installs the dialog; an empty function restores the built-in one.
void DefineExibeMensagemEtiqueta(ExibeMensagemFn exibe);

// Shows one message from any thread and returns when it was closed.
void ExibeMensagemEtiqueta(const QString &texto, int fonte, bool som);
