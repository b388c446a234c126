/*
 * Keeps the four shared lookup dialogs in global QPointers: creation fills the empty references,
 * the formats go to the data sources of whichever dialogs exist, and release deletes them in the
 * reverse order of creation.
 */
#include "forms/PesquisasGlobais.h"

#include "forms/U_PesquisaGlobal.h"
#include "forms/U_PesquisaGlobal2.h"
#include "forms/U_PesquisaGlobal5.h"
#include "forms/U_PesquisaGlobal5Report.h"

#include "forms/GradeSelecao.h"
#include "platform/db/QueryModel.h"
#include "platform/lang/Formats.h"

QPointer<TF_PesquisaGlobal> F_PesquisaGlobal;
QPointer<TF_PesquisaGlobal2> F_PesquisaGlobal2;
QPointer<TF_PesquisaGlobal5> F_PesquisaGlobal5;
QPointer<TF_PesquisaGlobal5Report> F_PesquisaGlobal5Report;

namespace karvo::forms {

namespace {

// The dialog has no parent to delete it, so it lives until libera; if it is deleted elsewhere the
// QPointer reads null and the next call builds a new one.
template <typename T>
void cria(QPointer<T> &ref)
{
    if (!ref)
        ref = new T(nullptr);
}

template <typename T>
void libera(QPointer<T> &ref)
{
    T *dialog = ref.data();
    // Cleared first, so that code run by the destructor finds null and not a half-destroyed
    // dialog.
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

void formatosPesquisasGlobais(const karvo::lang::Formats &formatos)
{
    for (TF_PesquisaBase *dialogo : {static_cast<TF_PesquisaBase *>(F_PesquisaGlobal.data()),
                                     static_cast<TF_PesquisaBase *>(F_PesquisaGlobal2.data()),
                                     static_cast<TF_PesquisaBase *>(F_PesquisaGlobal5.data())})
        if (dialogo)
            dialogo->DataSource1->setFormats(formatos);
    if (F_PesquisaGlobal5Report)
        F_PesquisaGlobal5Report->DataSource1->setFormats(formatos);
}

void liberaPesquisasGlobais()
{
    libera(F_PesquisaGlobal5Report);
    libera(F_PesquisaGlobal5);
    libera(F_PesquisaGlobal2);
    libera(F_PesquisaGlobal);
}

} // namespace karvo::forms
