/*
 * Shows label messages through an installed function or, without one, the standard dialog, with a
 * mutex guarding the shared choice.
 */
#include "labels/MensagemEtiqueta.h"

#include "forms/U_MensagemPadrao.h"

#include <mutex>

namespace {
std::mutex g_mutex;
ExibeMensagemFn g_exibe;
} // namespace

void DefineExibeMensagemEtiqueta(ExibeMensagemFn exibe)
{
    std::lock_guard lock(g_mutex);
    g_exibe = std::move(exibe);
}

void ExibeMensagemEtiqueta(const QString &texto, int fonte, bool som)
{
    ExibeMensagemFn exibe;
    {
        // The function is copied under the lock and called outside it, so a message waiting for
        // the operator does not block other threads or a new installation.
        std::lock_guard lock(g_mutex);
        exibe = g_exibe;
    }
    if (exibe)
        exibe(texto, fonte, som);
    else
        ExibeMensagemPadrao(texto, fonte, som); // waits on the user-interface thread for the operator
}
