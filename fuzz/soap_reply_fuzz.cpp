// libFuzzer target for the trip-monitoring service's reply reader: the first byte picks the
// operation whose reply is read, the rest is the HTTP body as it came from the network.
// Besides crashes and sanitizer reports, it stops on an error that is not a SoapError and on
// a list longer than the reader's bound.

#include "soap/IsmpRegistration.h"
#include "soap/IsmpTypes.h"
#include "soap/SoapError.h"
#include "soap/SoapXml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace karvo::soap;

namespace {

struct Setup
{
    Setup()
    {
        registerIsmpUnits(runtime);
        iface = *runtime.invocations.find(kIsmpUnit, QStringLiteral("ISMP"));
        namespaces = typeNamespaces(runtime.types, kIsmpUnit);
    }
    SoapRuntime runtime;
    RegisteredInterface iface;
    TypeNamespaces namespaces;
    ReaderLimits limits;
};

Setup &setup()
{
    static Setup s;
    return s;
}

template <typename Reply>
void readAs(const OperationInfo &op, const QByteArray &body)
{
    Reply reply;
    readReply(body, setup().iface, op, setup().namespaces, &reply, setup().limits);
    if (reply.MensagensErro && reply.MensagensErro->size() > std::size_t(setup().limits.maxListItems))
        std::abort();
}

using Reader = void (*)(const OperationInfo &, const QByteArray &);
const Reader kReaders[] = {
    &readAs<RetornoInsereSMP2>,      &readAs<RetornoBuscaSMP2>,        &readAs<RetornoBuscaListaSMP2>,
    &readAs<RetornoCancelaSMP2>,     &readAs<RetornoInserePontoSMP2>,  &readAs<RetornoFinalizaSMP2>,
    &readAs<RetornoBuscaTiposCarga2>, &readAs<RetornoBuscaTipoCarga2>, &readAs<RetornoBuscaSMPPlanoViagem2>,
    &readAs<RetornoAtualizaPreSMPCarregamento2>, &readAs<RetornoReprogramaSMP2>, &readAs<RetornoInserePreSMP2>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t index = data[0] % std::size(kReaders);
    const OperationInfo &op = ismpBinding().operations[index];
    if (op.reply->fieldCount == 0 && !op.reply->base)
        std::abort(); // the table and the readers above went out of step
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    try {
        kReaders[index](op, body);
    } catch (const SoapError &) {
        // a clear error is the expected outcome for most inputs
    } catch (...) {
        std::abort();
    }
    return 0;
}
