/*
 * Carries one call from start to end: look up the registered interface, write the envelope, post
 * it, then read the reply or turn the answer into a SoapError. The interface is looked up on each
 * call, so a unit may register after the client is built but must do so before invoke.
 */
#include "soap/SoapClient.h"

#include "soap/SoapError.h"

namespace karvo::soap {

// binding and runtime are kept as references and must outlive the client.
SoapClient::SoapClient(const BindingInfo &binding, QString unit, QUrl address, SoapClientOptions options,
                       SoapRuntime &runtime)
    : m_binding(binding), m_unit(std::move(unit)), m_address(std::move(address)), m_options(std::move(options)),
      m_runtime(runtime)
{
}

void SoapClient::invoke(const OperationInfo &op, const void *const *parts, void *reply)
{
    const std::optional<RegisteredInterface> iface =
        m_runtime.invocations.find(m_unit, QLatin1String(m_binding.interfaceName));
    if (!iface)
        throw SoapError(SoapError::Kind::Usage, QStringLiteral("Interface %1 não registrada pela unidade %2.")
                                                     .arg(QLatin1String(m_binding.interfaceName), m_unit));
    const TypeNamespaces namespaces = typeNamespaces(m_runtime.types, m_unit);
    const QByteArray envelope = writeRequest(*iface, op, parts, namespaces);
    const QString operation = QLatin1String(op.name);
    const TransportReply answer =
        postSoap(m_address, iface->soapAction(operation).toUtf8(), envelope, m_options.transport);

    if (answer.status == 200) {
        readReply(answer.body, *iface, op, namespaces, reply, m_options.limits);
        return;
    }
    // A fault comes with status 500; any other error status, or a 500 without a readable
    // fault, is reported as the HTTP error it is.
    if (answer.status == 500 && answer.contentType.contains("xml")) {
        // readReply throws a fault with status 0, so it is thrown again with the real one. Other
        // SoapErrors are dropped here, and a 500 whose body reads as a normal reply also ends as
        // an HTTP error, even though reply may have been filled.
        try {
            readReply(answer.body, *iface, op, namespaces, reply, m_options.limits);
        } catch (const SoapError &e) {
            if (e.kind() == SoapError::Kind::Fault)
                throw SoapError(SoapError::Kind::Fault, e.message(), answer.status, e.faultCode(), e.faultString());
        }
    }
    throw SoapError(SoapError::Kind::Http,
                    QStringLiteral("O serviço respondeu HTTP %1 %2 à operação %3.")
                        .arg(answer.status)
                        .arg(QString::fromLatin1(answer.reason), operation),
                    answer.status);
}

} // namespace karvo::soap
