#include "module/EntryPoints.h"

#include "module/ModuleLifecycle.h"

KARVO_EXPORT void DBSync(void *, void *hostConnection, void *)
{
    ModuleLifecycle::sincroniza(hostConnection);
}

KARVO_EXPORT void Ex_F_PesagemDIF(void *, unsigned char modal)
{
    ModuleLifecycle::abrePesagemDIF(modal != 0);
}

KARVO_EXPORT void LibExit()
{
    ModuleLifecycle::releaseAll();
}
