#pragma once

// What the request writer (SoapXml.cpp) and the reply reader (SoapReplyReader.cpp) share.

#include "soap/SoapXml.h"
#include "soap/TypeInfo.h"

#include <QString>

namespace karvo::soap {

inline QString nsOf(const TypeNamespaces &namespaces, const TypeInfo &type)
{
    return namespaces.value(QLatin1String(type.className));
}

} // namespace karvo::soap
