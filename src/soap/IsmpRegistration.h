#pragma once

// The trip-monitoring binding is carried by two units with identical contents; each
// registers its own copy of the interface and types under its name when the module loads.

#include "soap/Registries.h"

#include <QStringList>

namespace karvo::soap {

inline const QString kIsmpUnitProd = QStringLiteral("ApisulLogProd");
inline const QString kIsmpUnit = QStringLiteral("ApisulLog");

// Both units, production first.
QStringList ismpUnits();
void registerIsmpUnits(SoapRuntime &runtime = soapRuntime(), const BindingNamespaces &namespaces = {});

} // namespace karvo::soap
