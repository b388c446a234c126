/*
 * Holds one QPointer per lookup dialog, filled by cria only where it is null and emptied by libera
 * in the reverse order. The dialogs are created without a parent, so Qt's parent ownership does
 * not free them and liberaPesquisasGlobais has to.
 */
#include "forms/PesquisasGlobais.h"

#include "forms/U_PesquisaGlobal.h"
#include "forms/U_PesquisaGlobal2.h"
#include "forms/U_PesquisaGlobal5.h"
#include "forms/U_PesquisaGlobal5Report.h"

QPointer<TF_PesquisaGlobal> F_PesquisaGlobal;
QPointer<TF_PesquisaGlobal2> F_PesquisaGlobal2;
QPointer<TF_PesquisaGlobal5> F_PesquisaGlobal5;
QPointer<TF_PesquisaGlobal5Report> F_PesquisaGlobal5Report;

namespace karvo::forms {

namespace {

template <typename T>
void cria(QPointer<T> &ref)
{
    if (!ref)
        ref = new T(nullptr);
}

template <typename T>
void libera(QPointer<T> &ref)
{
    // The raw pointer is taken first because clear would lose it; deleting null does nothing, so a
    // repeated call is harmless.
    T *dialog = ref.data();
    ref.clear();
    delete dialog;
}

} // namespace

void criaPesquisasGlobais()
{
    cria(F_PesquisaGlobal);
    cria(F_PesquisaGlobal2);
    cria(F_PesquisaGlobal5);
    cria(F_PesquisaGlobal5Report);
}

void liberaPesquisasGlobais()
{
    libera(F_PesquisaGlobal5Report);
    libera(F_PesquisaGlobal5);
    libera(F_PesquisaGlobal2);
    libera(F_PesquisaGlobal);
}

} // namespace karvo::forms
