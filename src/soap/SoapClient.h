#pragma once

// Calls the operations of a registered SOAP interface at one address: SOAP 1.1 over HTTP,
// document/literal, UTF-8. The namespaces, SOAP actions and part names come from what the
// unit registered in the runtime; the address comes from the caller.

#include "soap/Registries.h"
#include "soap/SoapTransport.h"
#include "soap/SoapXml.h"
#include "soap/TypeInfo.h"

#include <QString>
#include <QUrl>

namespace karvo::soap {

struct SoapClientOptions
{
    TransportOptions transport;
    ReaderLimits limits;
};

class SoapClient
{
public:
    SoapClient(const BindingInfo &binding, QString unit, QUrl address, SoapClientOptions options = {},
               SoapRuntime &runtime = soapRuntime());

    const QUrl &address() const { return m_address; }
    SoapClientOptions &options() { return m_options; }

    // parts as writeRequest takes them; reply is an object of op's reply type. Throws SoapError.
    void invoke(const OperationInfo &op, const void *const *parts, void *reply);

private:
    const BindingInfo &m_binding;
    QString m_unit;
    QUrl m_address;
    SoapClientOptions m_options;
    SoapRuntime &m_runtime;
};

} // namespace karvo::soap
