// Reading replies: what a lenient reader must accept, and what an untrusted peer may send
// instead (malformed or cut XML, entity expansion, deep nesting, endless lists, wrong
// namespaces, wrong types). Every bad reply must end in a clear SoapError.

#include "soap/IsmpRegistration.h"
#include "soap/IsmpTypes.h"
#include "soap/SoapError.h"
#include "soap/SoapXml.h"

#include <gtest/gtest.h>

namespace karvo::soap {
namespace {

// The SOAP 1.1 envelope namespace, the one the reader accepts; one of the bad replies swaps it for
// that of SOAP 1.2.
const QByteArray kEnv = "http://schemas.xmlsoap.org/soap/envelope/";
// Namespace of the result element and of the field SMP inside it.
const QByteArray kRet = "http://schemas.datacontract.org/2004/07/ApisulLog.Integracao.Modelo.Retorno";
// Namespace of the fields TransacaoOk and MensagensErro, and of the message items. A reply thus
// mixes namespaces within one object.
const QByteArray kMod = "http://schemas.datacontract.org/2004/07/ApisulLog.Modelo.Retorno";
// Namespace of everything inside SMP.
const QByteArray kInt = "http://schemas.datacontract.org/2004/07/ApisulLog.Integracao.Modelo";

// A reply of BuscaSMP whose result holds the given XML.
QByteArray buscaSmpReply(const QByteArray &result, const QByteArray &resultNs = kRet)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"" + kEnv
           + "\"><s:Body><BuscaSMPResponse xmlns=\"http://tempuri.org/\"><BuscaSMPResult xmlns=\"" + resultNs
           + "\" xmlns:m=\"" + kMod + "\" xmlns:i=\"" + kInt
           + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" + result
           + "</BuscaSMPResult></BuscaSMPResponse></s:Body></s:Envelope>";
}

// Feeds reply bodies straight to readReply with no transport in between. The runtime, interface
// and namespaces are prepared once per test, and read() and readError() use them for good and bad
// replies.
class ReplyReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerIsmpUnits(runtime);
        // Dereferences the lookup directly, so the registration above has to come first. The type
        // namespaces on the next line are taken from the same registration.
        iface = *runtime.invocations.find(kIsmpUnit, QStringLiteral("ISMP"));
        namespaces = typeNamespaces(runtime.types, kIsmpUnit);
    }
    RetornoBuscaSMP read(const QByteArray &body, const ReaderLimits &limits = {})
    {
        RetornoBuscaSMP reply;
        // Index 1 is BuscaSMP in slot order. The binding entry, the envelope text and the reply
        // type must all name the same operation, so changing one means changing all three.
        readReply(body, iface, ismpBinding().operations[1], namespaces, static_cast<RetornoBuscaSMP2 *>(&reply), limits);
        return reply;
    }
    // Returns the error for inspection. Only SoapError is caught; another exception type leaves
    // the helper and fails the test by itself.
    SoapError readError(const QByteArray &body, const ReaderLimits &limits = {})
    {
        try {
            read(body, limits);
        } catch (const SoapError &e) {
            return e;
        }
        // A non-fatal failure is used because the fatal macros cannot stand in a function that
        // returns a value. The body is cut to 300 bytes, as some inputs here run to megabytes.
        ADD_FAILURE() << "the reply was accepted: " << body.left(300).toStdString();
        // Needed only to return something. Its kind is Usage, so the checks for Reply or Fault
        // that follow fail as well.
        return SoapError(SoapError::Kind::Usage, QString());
    }
    SoapRuntime runtime;
    RegisteredInterface iface;
    TypeNamespaces namespaces;
};

TEST_F(ReplyReader, ReadsNestedObjectsListsAndKeepsValuesExact)
{
    // The values are picked so that a detour through a lesser type would show: seven fraction
    // digits go beyond milliseconds, the id is the largest qint64, and the decimal has 38 digits
    // where a double keeps about 17. The 1 in TransacaoOk is the other XML Schema spelling of
    // true.
    const RetornoBuscaSMP r = read(buscaSmpReply(
        "<m:MensagensErro><m:RetornoMensagem><m:Codigo>-7</m:Codigo><m:Mensagem>  Placa &amp; CNPJ </m:Mensagem>"
        "</m:RetornoMensagem><m:RetornoMensagem/></m:MensagensErro>"
        "<m:TransacaoOk>1</m:TransacaoOk>"
        "<SMP><i:AnoSMP>2026</i:AnoSMP><i:DataInicioViagem>2026-12-15T06:00:00.1234567-03:00</i:DataInicioViagem>"
        "<i:IdSMP>9223372036854775807</i:IdSMP>"
        "<i:Pontos><i:SMPPontoModeloIntegracao><i:Cargas><i:SMPPontoCargaModeloIntegracao>"
        "<i:ValorCarga>12345678901234567890.000000000000000001</i:ValorCarga>"
        "</i:SMPPontoCargaModeloIntegracao></i:Cargas></i:SMPPontoModeloIntegracao></i:Pontos></SMP>"));
    ASSERT_TRUE(r.MensagensErro.has_value());
    // The second message is an empty element, which still counts as an item and is compared below
    // with a default object.
    ASSERT_EQ(r.MensagensErro->size(), 2u);
    EXPECT_EQ(r.MensagensErro->at(0).Codigo, -7);
    // The entity is decoded, but the spaces at both ends stay.
    EXPECT_EQ(r.MensagensErro->at(0).Mensagem, QStringLiteral("  Placa & CNPJ ")); // text kept as sent
    EXPECT_EQ(r.MensagensErro->at(1), RetornoMensagem2());
    EXPECT_EQ(r.TransacaoOk, true);
    ASSERT_TRUE(r.SMP.has_value());
    EXPECT_EQ(r.SMP->AnoSMP, 2026);
    EXPECT_EQ(r.SMP->IdSMP, Q_INT64_C(9223372036854775807));
    // The text comes back with its seven fraction digits and its offset of -03:00, not converted
    // to UTC or local time.
    EXPECT_EQ(r.SMP->DataInicioViagem->toString(), QLatin1String("2026-12-15T06:00:00.1234567-03:00"));
    EXPECT_EQ(r.SMP->Pontos->at(0).Cargas->at(0).ValorCarga->toString(),
              QLatin1String("12345678901234567890.000000000000000001"));
    EXPECT_FALSE(r.SMP->NumeroSMP.has_value()); // left out, so unset
    EXPECT_FALSE(r.SMP->Motoristas.has_value());
}

TEST_F(ReplyReader, UnknownElementsAreIgnoredAndNilOrMissingFieldsStayUnset)
{
    // Puts unknown content at each level: a header, an element ahead of the result, a nested field
    // inside it, a stranger between list items and a field inside an item. The fields after each
    // one must still be read, so the reader has to skip whole subtrees.
    const QByteArray body =
        "<s:Envelope xmlns:s=\"" + kEnv + "\"><s:Header><x:Trace xmlns:x=\"urn:x\">1</x:Trace></s:Header><s:Body>"
        "<BuscaSMPResponse xmlns=\"http://tempuri.org/\"><Extra>1</Extra>"
        "<BuscaSMPResult xmlns=\"" + kRet + "\" xmlns:m=\"" + kMod + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<NovoCampo><Dentro a=\"1\"><Mais/></Dentro></NovoCampo>"
        "<m:TransacaoOk xsi:nil=\"true\"/>"
        "<SMP xsi:nil=\"true\"/>"
        "<m:MensagensErro><Outro/><m:RetornoMensagem><m:Codigo>1</m:Codigo><m:Futuro>x</m:Futuro></m:RetornoMensagem>"
        "</m:MensagensErro>"
        "</BuscaSMPResult></BuscaSMPResponse></s:Body></s:Envelope>";
    const RetornoBuscaSMP r = read(body);
    EXPECT_FALSE(r.TransacaoOk.has_value());
    EXPECT_FALSE(r.SMP.has_value());
    // Only the known item counts; Outro adds no empty entry to the list.
    ASSERT_EQ(r.MensagensErro->size(), 1u);
    EXPECT_EQ(r.MensagensErro->at(0).Codigo, 1);
    EXPECT_FALSE(r.MensagensErro->at(0).Mensagem.has_value());

    // A result that is present but nil gives an untouched reply. A result that is absent is an
    // error, as the case "no result" shows.
    const RetornoBuscaSMP nilResult = read(
        "<s:Envelope xmlns:s=\"" + kEnv + "\"><s:Body><BuscaSMPResponse xmlns=\"http://tempuri.org/\">"
        "<BuscaSMPResult xmlns=\"" + kRet + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:nil=\"true\"/>"
        "</BuscaSMPResponse></s:Body></s:Envelope>");
    EXPECT_EQ(nilResult, RetornoBuscaSMP());
}

// One bad body with a piece of the expected error text. The name only labels the trace when a
// check fails.
struct BadReply
{
    const char *name;
    QByteArray body;
    const char *messagePart;
};

// Gives nested(2) as <a><a></a></a>. The text is well formed at any depth, so only a limit on
// nesting can reject it.
QByteArray nested(int depth)
{
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

// A valid list with the given number of items, so only a limit on the item count can reject it.
QByteArray messages(int count)
{
    return "<m:MensagensErro>" + QByteArray("<m:RetornoMensagem><m:Codigo>1</m:Codigo></m:RetornoMensagem>").repeated(count)
           + "</m:MensagensErro>";
}

TEST_F(ReplyReader, HostileOrBrokenRepliesEndInAClearErrorWithinBounds)
{
    // Each entity from b to f repeats the one before 16 times, so &f; would grow to 16^5 = 1048576
    // copies of a. The expected message names the document type declaration, which means the
    // reader stops there, before anything is expanded.
    const QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope ["
                            "<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                            "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                            "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                            "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                            "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>";
    // A good reply from which several cases are made by a single cut or replacement, so that
    // change alone explains the error.
    const QByteArray ok = buscaSmpReply("<m:TransacaoOk>true</m:TransacaoOk>");
    // The cut of 40 bytes leaves the result element complete and ends within the closing tag of
    // the response, so a fully read result must not hide a truncated document. The list has 100001
    // items, one more than the limit. Known names in a wrong namespace are errors, while the
    // unknown names in the test above are skipped.
    const std::vector<BadReply> cases = {
        {"not xml", "<html><body>Bad Gateway</body></html>", "esperado <Envelope>"},
        {"empty", "", "documento incompleto"},
        {"malformed", buscaSmpReply("<m:TransacaoOk>true</m:Transacao>"), "linha"},
        {"cut", ok.left(ok.size() - 40), "documento incompleto"},
        {"entity bomb", bomb + buscaSmpReply("<m:MensagensErro><m:RetornoMensagem><m:Mensagem>&f;</m:Mensagem>"
                                             "</m:RetornoMensagem></m:MensagensErro>").mid(38),
         "declaração de tipo de documento"},
        {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                            + buscaSmpReply("<m:TransacaoOk>&x;</m:TransacaoOk>").mid(38),
         "declaração de tipo de documento"},
        {"undeclared entity", buscaSmpReply("<m:TransacaoOk>&x;</m:TransacaoOk>"), "linha"},
        {"deep nesting", buscaSmpReply(nested(100000)), "aninhados além de 48 níveis"},
        {"huge list", buscaSmpReply(messages(100001)), "lista com mais de 100000 itens"},
        {"SOAP 1.2 envelope", QByteArray(ok).replace(kEnv, "http://www.w3.org/2003/05/soap-envelope"), "namespace"},
        {"result in another namespace", buscaSmpReply("", "urn:evil"), "<BuscaSMPResult> no namespace \"urn:evil\""},
        {"field in another namespace", buscaSmpReply("<i:TransacaoOk>true</i:TransacaoOk>"), "<TransacaoOk> no namespace"},
        {"item in another namespace", buscaSmpReply("<m:MensagensErro><i:RetornoMensagem/></m:MensagensErro>"),
         "<RetornoMensagem> no namespace"},
        {"response of another operation",
         QByteArray(ok).replace("BuscaSMPResponse", "CancelaSMPResponse"), "esperado <BuscaSMPResponse>"},
        {"no result", QByteArray(ok).replace("BuscaSMPResult", "OutroResult"), "<BuscaSMPResult> ausente"},
        {"no body", "<s:Envelope xmlns:s=\"" + kEnv + "\"/>", "envelope sem corpo"},
        {"element in a value", buscaSmpReply("<m:TransacaoOk><b>true</b></m:TransacaoOk>"), "dentro de um valor simples"},
    };
    for (const BadReply &c : cases) {
        SCOPED_TRACE(c.name);
        // Each body uses the default limits, which is where the 48 levels and 100000 items in the
        // messages come from.
        const SoapError e = readError(c.body);
        EXPECT_EQ(e.kind(), SoapError::Kind::Reply);
        // The expected pieces hold accented letters as UTF-8 and have to be decoded as such before
        // the search.
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.message().toStdString();
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8("Resposta inválida do serviço"))) << e.message().toStdString();
    }
}

TEST_F(ReplyReader, ElementCountAndTheMemoryOfTheObjectsReadAreBounded)
{
    ReaderLimits limits;
    // The elements sent are unknown to the type and would be ignored, yet they count: 2000 of them
    // pass the limit of 1000.
    limits.maxElements = 1000;
    const SoapError e = readError(buscaSmpReply(QByteArray("<x/>").repeated(2000)), limits);
    EXPECT_TRUE(e.message().contains(QLatin1String("mais de 1000 elementos"))) << e.message().toStdString();

    // Each empty point costs a few dozen bytes of text but a whole object in memory.
    limits = ReaderLimits();
    // The limits were reset first, as 5000 points would otherwise hit the limit of 1000 elements
    // before the memory limit. 1 << 20 is the 1048576 in the expected message, about 209 bytes for
    // each of the 5000 points, while their tags take only 29 bytes each.
    limits.maxObjectBytes = 1 << 20;
    const QByteArray points = "<SMP><i:Pontos>" + QByteArray("<i:SMPPontoModeloIntegracao/>").repeated(5000)
                              + "</i:Pontos></SMP>";
    const SoapError memory = readError(buscaSmpReply(points), limits);
    EXPECT_TRUE(memory.message().contains(QString::fromUtf8("passariam de 1048576 bytes de memória")))
        << memory.message().toStdString();
    // The same body is accepted with 64 times the memory, so the error before came from that limit
    // and not from the content.
    limits.maxObjectBytes = 64 << 20;
    EXPECT_EQ(read(buscaSmpReply(points), limits).SMP->Pontos->size(), 5000u);
}

TEST_F(ReplyReader, ValuesOfTheWrongTypeNameTheFieldAndTheValue)
{
    // Numbers sit just past or well past their range: 40000 is above the int16 maximum of 32767,
    // 256 is one above uint8, and the id is one above the largest qint64. 1.5e3 would be a good
    // double, but XML Schema decimals have no exponent. The first two rows also pin the path from
    // the result element down to the field.
    const struct
    {
        QByteArray result;
        const char *messagePart;
    } cases[] = {
        {"<m:TransacaoOk>sim</m:TransacaoOk>", "em BuscaSMPResult/TransacaoOk (linha 1): \"sim\" não é um valor boolean"},
        {"<SMP><i:AnoSMP>40000</i:AnoSMP></SMP>", "BuscaSMPResult/SMP/AnoSMP (linha 1): \"40000\" não é um valor int16"},
        {"<SMP><i:NumeroSMP>12a</i:NumeroSMP></SMP>", "\"12a\" não é um valor int32"},
        {"<SMP><i:IdSMP>9223372036854775808</i:IdSMP></SMP>", "não é um valor int64"},
        {"<SMP><i:DataInicioViagem>15/12/2026</i:DataInicioViagem></SMP>", "não é um valor dateTime"},
        {"<SMP><i:Pontos><i:SMPPontoModeloIntegracao><i:IdTipoPontoSMP>256</i:IdTipoPontoSMP>"
         "</i:SMPPontoModeloIntegracao></i:Pontos></SMP>", "não é um valor uint8"},
        {"<SMP><i:Pontos><i:SMPPontoModeloIntegracao><i:Coordenadas><i:Coordenada><i:Latitude>norte</i:Latitude>"
         "</i:Coordenada></i:Coordenadas></i:SMPPontoModeloIntegracao></i:Pontos></SMP>", "não é um valor double"},
        {"<SMP><i:Pontos><i:SMPPontoModeloIntegracao><i:Cargas><i:SMPPontoCargaModeloIntegracao>"
         "<i:ValorCarga>1.5e3</i:ValorCarga></i:SMPPontoCargaModeloIntegracao></i:Cargas>"
         "</i:SMPPontoModeloIntegracao></i:Pontos></SMP>", "\"1.5e3\" não é um valor decimal"},
    };
    for (const auto &c : cases) {
        // Only the message is checked here. It has to quote the raw text of the value, so that a
        // bad field can be found without the whole reply.
        const SoapError e = readError(buscaSmpReply(c.result));
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.message().toStdString();
    }
}

TEST_F(ReplyReader, FaultInsideTheBodyIsAFaultError)
{
    // The fault stands where the response element would be, so the reader has to look for it
    // before it insists on BuscaSMPResponse.
    const SoapError e = readError("<s:Envelope xmlns:s=\"" + kEnv + "\"><s:Body><s:Fault><faultcode>s:Server</faultcode>"
                                  "<faultstring>SMP não encontrada</faultstring><detail><x/></detail></s:Fault>"
                                  "</s:Body></s:Envelope>");
    // A fault has its own kind, so a caller can tell a refusal by the service from a reply that
    // could not be read.
    EXPECT_EQ(e.kind(), SoapError::Kind::Fault);
    // The code is kept as sent, with its prefix and without resolving it to a namespace.
    EXPECT_EQ(e.faultCode(), QLatin1String("s:Server"));
    EXPECT_EQ(e.faultString(), QStringLiteral("SMP não encontrada"));
}

} // namespace
} // namespace karvo::soap
