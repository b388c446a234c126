#pragma once

// How the label thread shows a message: the standard message dialog (text, font size in
// points, error sound), modal on the user-interface thread; the worker waits until the
// operator closed it. Another way of showing can be installed (a host without a screen).

#include <QString>

#include <functional>

using ExibeMensagemFn = std::function<void(const QString &texto, int fonte, bool som)>;

// Installs another way of showing; an empty function restores the standard message dialog.
void DefineExibeMensagemEtiqueta(ExibeMensagemFn exibe);

// Shows one message from any thread and returns when it was closed.
void ExibeMensagemEtiqueta(const QString &texto, int fonte, bool som);
