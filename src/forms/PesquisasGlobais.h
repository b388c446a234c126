#pragma once

// The shared instances of the lookup dialogs: created when the module loads, reused by every
// screen that asks the user to pick a row, freed when the module exits.

#include <QPointer>

namespace karvo::lang {
class Formats;
}

class TF_PesquisaGlobal;
class TF_PesquisaGlobal2;
class TF_PesquisaGlobal5;
class TF_PesquisaGlobal5Report;

extern QPointer<TF_PesquisaGlobal> F_PesquisaGlobal;
extern QPointer<TF_PesquisaGlobal2> F_PesquisaGlobal2;
extern QPointer<TF_PesquisaGlobal5> F_PesquisaGlobal5;
extern QPointer<TF_PesquisaGlobal5Report> F_PesquisaGlobal5Report;

namespace karvo::forms {

// Creates the four dialogs (once; a second call keeps the existing ones).
void criaPesquisasGlobais();
// Frees them; each reference reads null before its dialog goes.
void liberaPesquisasGlobais();
// The numbers and dates of their grids in the session's language (those that exist).
void formatosPesquisasGlobais(const karvo::lang::Formats &formatos);

} // namespace karvo::forms
