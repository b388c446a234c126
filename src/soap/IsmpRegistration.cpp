/*
 * Registers the binding from ismpBinding() once under each name that ismpUnits() lists, with the
 * same namespaces.
 */
#include "soap/IsmpRegistration.h"

#include "soap/IsmpTypes.h"

namespace karvo::soap {

QStringList ismpUnits()
{
    return {kIsmpUnitProd, kIsmpUnit};
}

void registerIsmpUnits(SoapRuntime &runtime, const BindingNamespaces &namespaces)
{
    for (const QString &unit : ismpUnits())
        registerBinding(runtime, unit, ismpBinding(), namespaces);
}

} // namespace karvo::soap
