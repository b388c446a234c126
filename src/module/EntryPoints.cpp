#include "module/EntryPoints.h"

#include "module/ModuleLifecycle.h"
#include "module/ModuleStatus.h"

namespace {

// No exception leaves the module: a host written in C, or built by another compiler, could not
// unwind it. The outcome is left where the host reads it (ModuleStatus.h).
template <typename F>
void naBorda(const char *entrada, F &&f) noexcept
{
    try {
        karvo::module_status::setFailure(QString());
        f();
    } catch (...) {
        ModuleLifecycle::reportaFalha(entrada, std::current_exception());
    }
}

} // namespace

KARVO_EXPORT void DBSync(void *, void *hostConnection, void *)
{
    naBorda("DBSync", [&] { ModuleLifecycle::sincroniza(hostConnection); });
}

KARVO_EXPORT void Ex_F_PesagemDIF(void *, unsigned char modal)
{
    naBorda("Ex_F_PesagemDIF", [&] { ModuleLifecycle::abrePesagemDIF(modal != 0); });
}

KARVO_EXPORT void LibExit()
{
    naBorda("LibExit", [] { ModuleLifecycle::releaseAll(); });
}
