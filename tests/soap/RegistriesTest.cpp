// What the two units register in the SOAP runtime's registries, against the service's
// description written out here once more by hand.

#include "soap/IsmpRegistration.h"
#include "soap/IsmpTypes.h"

#include <gtest/gtest.h>

namespace karvo::soap {
namespace {

// Namespace of the service itself. The token and other parts without a model namespace belong to
// it.
const QString kTns = QStringLiteral("http://tempuri.org/");
// Prefix of the data type namespaces. It has to end in a slash because dc() appends the model name
// without a separator.
const QString kDc = QStringLiteral("http://schemas.datacontract.org/2004/07/");

// Completes the short model names of the tables below, so "ApisulLog.Modelo.Retorno" becomes the
// prefix followed directly by that text.
QString dc(const char *model)
{
    return kDc + QLatin1String(model);
}

// One expected operation. The token is left out because the test puts it in front of every part
// list, and the reply element is left out because it is the operation name plus "Result".
struct OperationRow
{
    const char *name;
    // A null namespace stands for the service's own one, as with idSMP, which is a plain value and
    // not a model type.
    std::vector<std::pair<const char *, const char *>> parts; // after the token: name, model namespace
    const char *replyNs;
};

// The order is part of the expectation: row i is compared with registered operation i.
// InserePreSMP, at index 11, is the one row whose reply lies in the "Negocio" namespace, and the
// test of configured namespaces relies on that position.
const std::vector<OperationRow> kOperations = {
    {"InsereSMP", {{"smp", "ApisulLog.Integracao.Modelo"}}, "ApisulLog.Integracao.Modelo.Retorno"},
    {"BuscaSMP", {{"buscaSMPModeloIntegracao", "ApisulLog.Integracao.Modelo.Chamada"}}, "ApisulLog.Integracao.Modelo.Retorno"},
    {"BuscaListaSMP", {}, "ApisulLog.Integracao.Modelo.Retorno"},
    {"CancelaSMP", {{"cancelaSMPModeloIntegracao", "ApisulLog.Integracao.Modelo.Chamada"}}, "ApisulLog.Integracao.Modelo.Retorno"},
    {"InserePontoSMP", {{"listPontoSMP", "ApisulLog.Integracao.Modelo"}, {"idSMP", nullptr}}, "ApisulLog.Integracao.Modelo.Retorno"},
    {"FinalizaSMP", {{"finalizaSMPModeloIntegracao", "ApisulLog.Integracao.Modelo.Chamada"}}, "ApisulLog.Integracao.Modelo.Retorno"},
    {"BuscaTiposCarga", {{"buscaTiposCargaModeloIntegracao", "ApisulLog.Integracao.Modelo.Chamada"}}, "ApisulLog.Integracao.Modelo.Retorno"},
    {"BuscaTipoCarga", {{"buscaTipoCargaModeloIntegracao", "ApisulLog.Integracao.Modelo.Chamada"}}, "ApisulLog.Integracao.Modelo.Retorno"},
    {"BuscaSMPPlanoViagem", {{"buscaSMPPlanoViagem", "ApisulLog.Integracao.Modelo.Chamada"}}, "ApisulLog.Integracao.Modelo.Retorno"},
    {"AtualizaPreSMPCarregamento", {{"preSMPModeloIntegracao", "ApisulLog.Integracao.Modelo"}}, "ApisulLog.Integracao.Modelo.Retorno"},
    {"ReprogramaSMP", {{"reprogramacaoModeloIntegracao", "ApisulLog.Integracao.Modelo"}}, "ApisulLog.Integracao.Modelo.Retorno"},
    {"InserePreSMP", {{"preSMP", "ApisulLog.Negocio.Integracao.Modelo.REST.PreSMP"}}, "ApisulLog.Negocio.Integracao.Modelo.Retorno"},
};

// The 19 list types in the order of registration, which puts them ahead of the classes. The size
// of this table is also the index at which the class pairs begin, so a list missing here would
// shift every comparison after it.
const std::vector<std::pair<const char *, const char *>> kLists = {
    {"ArrayOfPreSMPVeiculoModeloIntegracao", "ApisulLog.Negocio.Integracao.Modelo.REST.PreSMP"},
    {"ArrayOfPreSMPPontoCargaModeloIntegracao", "ApisulLog.Negocio.Integracao.Modelo.REST.PreSMP"},
    {"ArrayOfPreSMPMotoristaModeloIntegracao", "ApisulLog.Negocio.Integracao.Modelo.REST.PreSMP"},
    {"ArrayOfPreSMPRastreadorModeloIntegracao", "ApisulLog.Negocio.Integracao.Modelo.REST.PreSMP"},
    {"ArrayOfPreSMPPontoModeloIntegracao", "ApisulLog.Negocio.Integracao.Modelo.REST.PreSMP"},
    {"ArrayOfRetornoMensagem", "ApisulLog.Modelo.Retorno"},
    {"ArrayOfFiltroBuscaSMPPlanoViagem", "ApisulLog.Modelo.Filtro.SMPPlanoViagem"},
    {"ArrayOfSMPPontoModeloIntegracao", "ApisulLog.Integracao.Modelo"},
    {"ArrayOfSMPPlanoViagemPontoInteresseModeloIntegracao", "ApisulLog.Integracao.Modelo"},
    {"ArrayOfSMPPontoReprogramacaoModeloIntegracao", "ApisulLog.Integracao.Modelo"},
    {"ArrayOfTipoCargaModeloIntegracao", "ApisulLog.Integracao.Modelo"},
    {"ArrayOfSMPPlanoViagemModeloIntegracao", "ApisulLog.Integracao.Modelo"},
    {"ArrayOfCoordenada", "ApisulLog.Integracao.Modelo"},
    {"ArrayOfSMPPontoCargaModeloIntegracao", "ApisulLog.Integracao.Modelo"},
    {"ArrayOfMotoristaModeloIntegracao", "ApisulLog.Integracao.Modelo"},
    {"ArrayOfVeiculoModeloIntegracao", "ApisulLog.Integracao.Modelo"},
    {"ArrayOfRastreadorModeloIntegracao", "ApisulLog.Integracao.Modelo"},
    {"ArrayOfSMPResumidaModeloIntegracao", "ApisulLog.Integracao.Modelo"},
    {"ArrayOfSMPPontoDocumentoSMPModeloIntegracao", "ApisulLog.Integracao.Modelo"},
};

// Runs each test once per unit name. Every test gets a fixture with a new runtime, so entries from
// other tests cannot reach it.
class Registries : public ::testing::TestWithParam<const char *>
{
protected:
    // Registers both units even though a test looks at one, so a lookup that ignored the unit name
    // could pick up entries of the other.
    void SetUp() override { registerIsmpUnits(runtime); }
    QString unit() const { return QLatin1String(GetParam()); }
    SoapRuntime runtime;
};

TEST_P(Registries, InterfaceOperationsPartsAndRepliesInSlotOrder)
{
    const std::optional<RegisteredInterface> iface = runtime.invocations.find(unit(), QStringLiteral("ISMP"));
    // Fatal, because the optional is dereferenced from here on.
    ASSERT_TRUE(iface.has_value());
    EXPECT_EQ(iface->interfaceId, QUuid(QStringLiteral("{5B2B023F-CFF0-626F-907F-6461A5C8AB92}")));
    EXPECT_EQ(iface->ns, kTns);
    EXPECT_EQ(iface->encoding, QLatin1String("utf-8"));
    EXPECT_TRUE(iface->documentStyle);
    // The action comes without the double quotes that the HTTP header carries.
    EXPECT_EQ(iface->soapAction(QStringLiteral("InsereSMP")), QLatin1String("http://tempuri.org/ISMP/InsereSMP"));
    // Fatal, so that at(i) in the loop stays within the registered operations.
    ASSERT_EQ(iface->operations.size(), qsizetype(kOperations.size()));
    for (std::size_t i = 0; i < kOperations.size(); ++i) {
        const OperationRow &row = kOperations[i];
        const RegisteredOperation &op = iface->operations.at(qsizetype(i));
        SCOPED_TRACE(row.name);
        EXPECT_EQ(op.name, QLatin1String(row.name));
        EXPECT_EQ(op.replyElement, QLatin1String(row.name) + QLatin1String("Result"));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(op.reply, (RegisteredPart{op.replyElement, dc(row.replyNs)}));
        // Builds the whole part list and compares it at once, so order and count matter too. For
        // InserePontoSMP it is token in the service namespace, listPontoSMP in its model namespace
        // and idSMP in the service namespace again; for BuscaListaSMP only the token remains.
        QList<RegisteredPart> expected{{QStringLiteral("token"), kTns}};
        for (const auto &[name, model] : row.parts)
            expected.append({QLatin1String(name), model ? dc(model) : kTns});
        EXPECT_EQ(op.parts, expected);
    }
}

TEST_P(Registries, ListsThenEachClassAsT2AndTThenItemElements)
{
    const QList<RegisteredType> types = runtime.types.types(unit());
    // Two entries per class follow the 19 lists. Being fatal, this check also ensures that the
    // number of entries after the lists is even, which the pairwise loop below needs for at(i +
    // 1).
    ASSERT_EQ(types.size(), qsizetype(kLists.size() + 2 * ismpBinding().typeCount));
    for (std::size_t i = 0; i < kLists.size(); ++i) {
        const RegisteredType &t = types.at(qsizetype(i));
        // List types carry the same text as class name and XML name, unlike the T2 classes further
        // down.
        EXPECT_EQ(t.kind, RegisteredType::Kind::List);
        EXPECT_EQ(t.className, QLatin1String(kLists[i].first));
        EXPECT_EQ(t.xmlName, QLatin1String(kLists[i].first));
        EXPECT_EQ(t.ns, dc(kLists[i].second)) << kLists[i].first;
    }
    // Every class comes as T2 then T, both under T's name and namespace.
    for (qsizetype i = qsizetype(kLists.size()); i < types.size(); i += 2) {
        const RegisteredType &t2 = types.at(i);
        const RegisteredType &t = types.at(i + 1);
        // For one class the pair reads Coordenada2, then Coordenada. Both have the XML name
        // Coordenada, so the suffix never shows in a message.
        EXPECT_EQ(t2.className, t.className + QLatin1Char('2'));
        EXPECT_EQ(t2.xmlName, t.className);
        EXPECT_EQ(t.xmlName, t.className);
        EXPECT_EQ(t2.ns, t.ns);
    }
    // Samples with at least one class from each model namespace of the tables above. Names with
    // and without the 2 are mixed because findClass has to find both.
    const struct
    {
        const char *className;
        const char *model;
    } classes[] = {
        {"PreSMPModeloIntegracao", "ApisulLog.Negocio.Integracao.Modelo.REST.PreSMP"},
        {"RetornoMensagemModelo", "ApisulLog.Modelo.Retorno"},
        {"FiltroBuscaSMPPlanoViagem", "ApisulLog.Modelo.Filtro.SMPPlanoViagem"},
        {"CancelaSMPModeloIntegracao2", "ApisulLog.Integracao.Modelo.Chamada"},
        {"RetornoInsereSMP", "ApisulLog.Integracao.Modelo.Retorno"},
        {"RetornoInserePreSMP2", "ApisulLog.Negocio.Integracao.Modelo.Retorno"},
        {"BaseModeloIntegracao", "ApisulLog.Integracao.Modelo"},
        {"Coordenada2", "ApisulLog.Integracao.Modelo"},
    };
    for (const auto &c : classes) {
        const std::optional<RegisteredType> found = runtime.types.findClass(unit(), QLatin1String(c.className));
        // Fatal, since the next line dereferences the result.
        ASSERT_TRUE(found.has_value()) << c.className;
        EXPECT_EQ(found->ns, dc(c.model)) << c.className;
    }

    const QList<RegisteredItemElement> items = runtime.types.itemElements(unit());
    // A sample of list fields with the element name of their items. The rows name the class ending
    // in 2, under which the field is registered. MensagensErro and MensagensSucesso show two
    // fields sharing one item name.
    const struct
    {
        const char *className;
        const char *field;
        const char *item;
    } itemRows[] = {
        {"PreSMPModeloIntegracao2", "Pontos", "PreSMPPontoModeloIntegracao"},
        {"RetornoModelo2", "MensagensErro", "RetornoMensagem"},
        {"RetornoMensagemModelo2", "MensagensSucesso", "RetornoMensagem"},
        {"BuscaSMPPlanoViagemModeloIntegracao2", "BuscaSMPPlanoViagem", "FiltroBuscaSMPPlanoViagem"},
        {"SMPPontoDocumentoSMPModeloIntegracao2", "ListDocumentoSMP", "SMPPontoDocumentoSMPModeloIntegracao"},
        {"ReprogramaSMPModeloIntegracao2", "Pontos", "SMPPontoReprogramacaoModeloIntegracao"},
        {"VeiculoModeloIntegracao2", "Rastreadores", "RastreadorModeloIntegracao"},
    };
    for (const auto &row : itemRows) {
        // The unit is part of the entry, so an item element registered under the other unit would
        // not match.
        const RegisteredItemElement expected{unit(), QLatin1String(row.className), QLatin1String(row.field),
                                             QLatin1String(row.item)};
        EXPECT_TRUE(items.contains(expected)) << row.className << "." << row.field;
    }
    // Every list field of every type, no more.
    EXPECT_EQ(items.size(), 29);
}

// The unit names are spelled out here and not taken from the constants, so a changed constant
// makes the lookups fail.
INSTANTIATE_TEST_SUITE_P(BothUnits, Registries, ::testing::Values("ApisulLogProd", "ApisulLog"));

TEST(RegistriesUnits, BothUnitsRegisterTheSameContentsUnderTheirOwnNames)
{
    SoapRuntime runtime;
    registerIsmpUnits(runtime);
    registerIsmpUnits(runtime); // loading again replaces, never doubles
    // Works on copies and clears the unit in the interface, the types and the item elements,
    // because it is the one value meant to differ. Without that the comparison of the two units
    // would always fail.
    auto withoutUnit = [&](const QString &unit) {
        // Dereferences without a check, so the interface has to be registered for the unit passed
        // in.
        RegisteredInterface iface = *runtime.invocations.find(unit, QStringLiteral("ISMP"));
        QList<RegisteredType> types = runtime.types.types(unit);
        QList<RegisteredItemElement> items = runtime.types.itemElements(unit);
        iface.unit.clear();
        for (auto &t : types)
            t.unit.clear();
        for (auto &i : items)
            i.unit.clear();
        // Encoding and document style are not part of the tuple; the parameterised interface test
        // checks them for each unit.
        return std::tuple(iface.operations, iface.ns, iface.interfaceId, types, items);
    };
    // Two units registered twice give 2 entries if the second call replaces the first ones, and
    // would give 4 if it appended.
    EXPECT_EQ(runtime.invocations.all().size(), 2);
    EXPECT_EQ(withoutUnit(kIsmpUnitProd), withoutUnit(kIsmpUnit));
}

TEST(RegistriesUnits, ConfiguredNamespacesReachEveryEntry)
{
    SoapRuntime runtime;
    // The first string replaces the service namespace and the second the prefix of the data types.
    // Both end in a slash because names are appended to them directly.
    registerIsmpUnits(runtime, {QStringLiteral("urn:trips/"), QStringLiteral("urn:dc/")});
    const RegisteredInterface iface = *runtime.invocations.find(kIsmpUnit, QStringLiteral("ISMP"));
    EXPECT_EQ(iface.soapAction(QStringLiteral("BuscaSMP")), QLatin1String("urn:trips/ISMP/BuscaSMP"));
    // Index 11 is InserePreSMP, the operation with a reply namespace of its own, so this also
    // shows that only the prefix is replaced and the model name stays.
    EXPECT_EQ(iface.operations.at(11).reply.ns, QLatin1String("urn:dc/ApisulLog.Negocio.Integracao.Modelo.Retorno"));
    EXPECT_EQ(runtime.types.findClass(kIsmpUnit, QStringLiteral("Coordenada"))->ns,
              QLatin1String("urn:dc/ApisulLog.Integracao.Modelo"));
}

} // namespace
} // namespace karvo::soap
