// The request envelope as written, and the XML Schema values that must survive the wire.

#include "SoapTestSupport.h"

#include "soap/IsmpRegistration.h"
#include "soap/IsmpTypes.h"
#include "soap/SoapXml.h"

#include "soap/SoapError.h"
#include "support/TestPrinters.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>

namespace karvo::soap {
namespace {

// The text of the first element named name, as an XML parser reads it.
QString elementText(const QByteArray &xml, const QString &name)
{
    // name() is the local name without its prefix, so Observacao also finds n1:Observacao. Reading
    // stops at the first match; later elements of that name are not seen.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name)
            return reader.readElementText();
    }
    // A missing element or broken XML gives this marker text, not an empty string. A check that
    // expects an empty element therefore fails when the element is absent.
    return QStringLiteral("<%1 not found: %2>").arg(name, reader.errorString());
}

// Each test gets its own runtime, with the binding registered in it, and the interface and
// namespaces that writeRequest needs. Nothing is sent: the tests look at the bytes only.
class Envelope : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registration has to come first, as the interface lookup and the namespace table both
        // read what it puts into the runtime.
        registerIsmpUnits(runtime);
        iface = *runtime.invocations.find(kIsmpUnit, QStringLiteral("ISMP"));
        namespaces = typeNamespaces(runtime.types, kIsmpUnit);
    }
    // Searches the binding's operation table by exact name. An unknown name throws with that name
    // as its text, so a misspelt operation ends the test before anything is written.
    const OperationInfo &op(const char *name) const
    {
        for (std::size_t i = 0; i < ismpBinding().operationCount; ++i) {
            if (qstrcmp(ismpBinding().operations[i].name, name) == 0)
                return ismpBinding().operations[i];
        }
        throw std::runtime_error(name);
    }
    SoapRuntime runtime;
    RegisteredInterface iface;
    TypeNamespaces namespaces;
};

TEST_F(Envelope, OnlyTheFieldsThatWereSetAreWrittenInOrder)
{
    CancelaSMPModeloIntegracao2 request;
    request.NumeroSMP = 12;
    // The parts are untyped addresses in the order of the operation's parameters: the token first,
    // then the request. The compiler cannot check them, so a number has to be passed as a
    // std::optional of its exact type.
    const std::optional<qint32> token = 77;
    const void *parts[] = {&token, &request};
    const QByteArray xml = writeRequest(iface, op("CancelaSMP"), parts, namespaces);
    // The comparison is byte for byte, with the final line feed included. Fields of the request
    // that were left unset have no element at all, neither empty nor nil.
    EXPECT_EQ(xml.toStdString(), std::string(
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                       "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                       "<s:Body xmlns=\"http://tempuri.org/\"><CancelaSMP><token>77</token>"
                       "<n1:cancelaSMPModeloIntegracao xmlns:n1=\"http://schemas.datacontract.org/2004/07/"
                       "ApisulLog.Integracao.Modelo.Chamada\"><n1:NumeroSMP>12</n1:NumeroSMP>"
                       "</n1:cancelaSMPModeloIntegracao></CancelaSMP></s:Body></s:Envelope>\n"));
    EXPECT_EQ(test::schemaErrors(xml).toStdString(), std::string());
}

TEST_F(Envelope, BaseFieldsComeFirstInTheBaseNamespaceAndListsHoldTheirItemElements)
{
    // The point's own field is assigned before the inherited one, so the order in the output can
    // only come from the type description and not from the order of assignment.
    ReprogramaSMPModeloIntegracao2 request;
    request.NumeroSMP = 3;
    SMPPontoReprogramacaoModeloIntegracao2 point;
    point.StatusPonto = 2;  // own field, written after the inherited ones
    point.Apelido = QStringLiteral("Doca 1");
    point.Coordenadas.emplace().push_back(Coordenada2{-23.5, -46.25});
    request.Pontos.emplace().push_back(point);
    request.Pontos->emplace_back(); // an item with nothing set is still an item
    const std::optional<qint32> token = 1;
    const void *parts[] = {&token, &request};
    const QByteArray xml = writeRequest(iface, op("ReprogramaSMP"), parts, namespaces);
    EXPECT_EQ(test::schemaErrors(xml).toStdString(), std::string()) << xml.toStdString();
    const QString text = QString::fromUtf8(xml);
    // With the closing bracket in the search text the first hit is the end of a tag, whatever its
    // prefix. Apelido belongs to the base type and has to stand before StatusPonto, as the
    // schema's sequence demands.
    EXPECT_LT(text.indexOf(QLatin1String("Apelido>")), text.indexOf(QLatin1String("StatusPonto>")));
    // Only opening tags match, since closing ones begin with "</". The count of 2 takes in the
    // second point, which has no fields set.
    EXPECT_EQ(text.count(QLatin1String("<n1:SMPPontoReprogramacaoModeloIntegracao")), 2) << xml.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("<n1:Latitude>-23.5</n1:Latitude>"))) << xml.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("AnoSMP")));
}

// A pre-SMP with two drivers and a point with two loads, every one named, for values to go in.
PreSMPModeloIntegracao2 preSmp()
{
    PreSMPModeloIntegracao2 request;
    request.CNPJEmbarcador = QStringLiteral("12345678000190");
    // emplace(2) sets the optional list and gives it two default items, so the cases below can
    // reach either one by its index.
    request.Motoristas.emplace(2);
    request.Motoristas->at(0).Nome = QStringLiteral("Ana");
    request.Motoristas->at(1).Nome = QStringLiteral("Rui");
    PreSMPPontoModeloIntegracao2 point;
    point.Apelido = QStringLiteral("Doca");
    point.Cargas.emplace(2);
    point.Cargas->at(0).Projeto = QStringLiteral("P1");
    point.Cargas->at(1).Projeto = QStringLiteral("P2");
    request.Pontos.emplace().push_back(point);
    return request;
}

// Puts a single UTF-16 unit between two Latin-1 texts. Going through QChar lets a test build
// strings that a literal cannot hold properly, such as one with half a surrogate pair or a NUL in
// the middle.
QString withChar(const char *before, char16_t c, const char *after)
{
    return QLatin1String(before) + QChar(c) + QLatin1String(after);
}

TEST_F(Envelope, AValueTheRequestCannotCarryRefusesTheCallNamingItsField)
{
    // Each case spoils one field of an otherwise good request. The expected path counts list items
    // from 1, so Motoristas->at(1) is reported as Motoristas[2], and Cargas->at(1) of the first
    // point as Pontos[1]/Cargas[2].
    const struct
    {
        const char *what;
        std::function<void(PreSMPModeloIntegracao2 &)> set;
        const char *field;
        // A piece of the message, in UTF-8. Positions count from 1 too: "1234" followed by a lone
        // surrogate puts the bad unit at position 5.
        const char *why;
    } cases[] = {
        {"lone high surrogate at the end", [](auto &r) { r.CNPJEmbarcador = withChar("1234", 0xD83D, ""); },
         "preSMP/CNPJEmbarcador", "posição 5 o caractere U+D83D"},
        {"lone low surrogate", [](auto &r) { r.Observacao = withChar("a", 0xDE00, "b"); },
         "preSMP/Observacao", "U+DE00"},
        {"pair in the wrong order", [](auto &r) { r.NomeRota = withChar("", 0xDE00, "") + QChar(0xD83D); },
         "preSMP/NomeRota", "posição 1"},
        {"NUL", [](auto &r) { r.Motoristas->at(1).Nome = withChar("R", 0x0000, "ui"); },
         "preSMP/Motoristas[2]/Nome", "U+0000"},
        {"control character", [](auto &r) { r.Motoristas->at(0).Nome = withChar("A", 0x0001, "na"); },
         "preSMP/Motoristas[1]/Nome", "U+0001"},
        {"vertical tab", [](auto &r) { r.Pontos->at(0).Apelido = withChar("Do", 0x000B, "ca"); },
         "preSMP/Pontos[1]/Apelido", "U+000B"},
        {"U+FFFE", [](auto &r) { r.Pontos->at(0).Cargas->at(1).Projeto = withChar("P", 0xFFFE, ""); },
         "preSMP/Pontos[1]/Cargas[2]/Projeto", "U+FFFE"},
        {"U+FFFF", [](auto &r) { r.DocumentoControle = withChar("", 0xFFFF, "x"); },
         "preSMP/DocumentoControle", "U+FFFF"},
        {"date-time without a date", [](auto &r) { r.DataInicioViagem = XsDateTime(); },
         "preSMP/DataInicioViagem", "data inválida"},
        {"offset with seconds (a local mean time)",
         [](auto &r) {
             // The offset is -(10800 + 360 + 28) = -11188 seconds, or 3 h 6 min 28 s. An XML
             // Schema offset has hours and minutes only, so the 28 seconds have no written form
             // and the call must be refused rather than rounded.
             r.Pontos->at(0).JanelaFinal =
                 XsDateTime(QDate(1900, 1, 1), QTime(8, 0), -(3 * 3600 + 6 * 60 + 28));
         },
         "preSMP/Pontos[1]/JanelaFinal", "segundos"},
        {"offset beyond 14 hours",
         [](auto &r) {
             // XML Schema ends offsets at 14 hours, which is 50400 seconds; 15 hours is 54000.
             r.Pontos->at(0).JanelaInicial = XsDateTime(QDate(2026, 1, 1), QTime(8, 0), 15 * 3600);
         },
         "preSMP/Pontos[1]/JanelaInicial", "14 horas"},
    };
    const std::optional<qint32> token = 5;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh request for each case keeps the bad value of one case from being reported in the
        // next.
        PreSMPModeloIntegracao2 request = preSmp();
        c.set(request);
        const void *parts[] = {&token, &request};
        // The exception is caught by hand because its contents matter: the kind, the field's path,
        // the reason and the operation's name are all checked. Getting past writeRequest is itself
        // a failure.
        try {
            writeRequest(iface, op("InserePreSMP"), parts, namespaces);
            ADD_FAILURE() << "the request was written";
        } catch (const SoapError &e) {
            EXPECT_EQ(e.kind(), SoapError::Kind::Usage);
            EXPECT_TRUE(e.message().contains(QLatin1String(c.field))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.why))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String("InserePreSMP"))) << e.message().toStdString();
        }
    }
}

TEST_F(Envelope, TextsAndDatesArriveAsTheyWereSet)
{
    // These texts are legal but easily changed on the way. An XML parser turns a literal carriage
    // return, alone or before a line feed, into a line feed, so it survives only as a character
    // reference. Markup characters and the "]]>" sequence need escaping as well.
    const struct
    {
        const char *what;
        QString text;
    } texts[] = {
        {"carriage returns alone and before line feeds", QStringLiteral("linha 1\r\nlinha 2\rfim\r")},
        {"only a carriage return", QStringLiteral("\r")},
        {"tab, line feed and spaces", QStringLiteral("\t a \n  b  ")},
        {"a pair outside the first plane", QStringLiteral("boi \U0001F402 e U+10FFFF \U0010FFFF")},
        {"the edges of the admitted ranges",
         QString(QChar(0xD7FF)) + QChar(0xE000) + QChar(0xFFFD) + QChar(0x20)},
        {"markup characters", QStringLiteral("<a href=\"x\">&amp;</a> ]]> '")},
        {"empty", QString()},
    };
    // A missing offset writes no suffix, while an offset of 0 writes +00:00. Years are padded to
    // four digits after the sign, so -44 becomes -0044, and longer years keep all their digits.
    const struct
    {
        const char *what;
        XsDateTime value;
        const char *written;
    } dates[] = {
        {"a year before 1", XsDateTime(QDate(-44, 3, 15), QTime(12, 0), 0), "-0044-03-15T12:00:00+00:00"},
        {"year 1", XsDateTime(QDate(1, 1, 1), QTime(0, 0), std::nullopt), "0001-01-01T00:00:00"},
        {"five-digit year", XsDateTime(QDate(12026, 6, 1), QTime(0, 0), 3600), "12026-06-01T00:00:00+01:00"},
        {"offsets of 14 hours", XsDateTime(QDate(2026, 1, 1), QTime(23, 59, 59, 999), -14 * 3600),
         "2026-01-01T23:59:59.999-14:00"},
    };
    const std::optional<qint32> token = 5;
    for (const auto &t : texts) {
        SCOPED_TRACE(t.what);
        PreSMPModeloIntegracao2 request = preSmp();
        request.Observacao = t.text;
        // The same text also goes into a nested list item. The first driver has no Sobrenome, so
        // the first such element in the document is the one set here.
        request.Motoristas->at(1).Sobrenome = t.text;
        const void *parts[] = {&token, &request};
        const QByteArray xml = writeRequest(iface, op("InserePreSMP"), parts, namespaces);
        // The schema check comes in addition to reading the text back, since a parser would also
        // accept an envelope with elements in the wrong order.
        EXPECT_EQ(test::schemaErrors(xml).toStdString(), std::string()) << xml.toStdString();
        // For the empty text this also proves that the element was written: an absent one would
        // come back as the marker text of elementText.
        EXPECT_EQ(elementText(xml, QStringLiteral("Observacao")), t.text) << xml.toStdString();
        EXPECT_EQ(elementText(xml, QStringLiteral("Sobrenome")), t.text) << xml.toStdString();
        EXPECT_EQ(elementText(xml, QStringLiteral("Nome")), QStringLiteral("Ana"))
            << "the next fields stay whole";
    }
    for (const auto &d : dates) {
        SCOPED_TRACE(d.what);
        PreSMPModeloIntegracao2 request = preSmp();
        request.DataInicioViagem = d.value;
        const void *parts[] = {&token, &request};
        const QByteArray xml = writeRequest(iface, op("InserePreSMP"), parts, namespaces);
        EXPECT_EQ(test::schemaErrors(xml).toStdString(), std::string()) << xml.toStdString();
        EXPECT_EQ(elementText(xml, QStringLiteral("DataInicioViagem")), QLatin1String(d.written));
    }
    // What the reader takes back is the value written, year before 1 included.
    EXPECT_EQ(XsDateTime::parse(QStringLiteral("-0044-03-15T12:00:00+00:00")),
              XsDateTime(QDate(-44, 3, 15), QTime(12, 0), 0));
}

TEST(XsValues, DateTimeKeepsItsOffsetAndEveryFractionDigit)
{
    // Each text has to come back unchanged from parse and toString. The seven fraction digits of
    // the second case are more than the milliseconds a QTime can hold, and its offset is 5 * 3600
    // + 45 * 60 = 20700 seconds. Z means an offset of 0, and no suffix means no offset; the two
    // must stay apart.
    const struct
    {
        const char *text;
        std::optional<int> offset;
    } cases[] = {
        {"2026-12-15T08:30:00-03:00", -3 * 3600},
        {"2026-12-15T08:30:00.1234567+05:45", 5 * 3600 + 45 * 60},
        {"2026-12-15T08:30:00Z", 0},
        {"2026-12-15T08:30:00", std::nullopt},
        {"0999-01-01T00:00:00.5-14:00", -14 * 3600},
    };
    for (const auto &c : cases) {
        const std::optional<XsDateTime> v = XsDateTime::parse(QLatin1String(c.text));
        // An assertion that ends the test, because the next lines dereference the value.
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(v->toString(), QLatin1String(c.text));
        EXPECT_EQ(v->offsetSeconds(), c.offset) << c.text;
    }
    // 23:30 at three hours behind UTC is 02:30 UTC on the following day. The QDateTime has to name
    // that instant and still carry the offset of -10800 seconds.
    const XsDateTime brasilia = *XsDateTime::parse(QStringLiteral("2026-12-15T23:30:00-03:00"));
    EXPECT_EQ(brasilia.toDateTime().toUTC(), QDateTime(QDate(2026, 12, 16), QTime(2, 30), Qt::UTC));
    EXPECT_EQ(brasilia.toDateTime().offsetFromUtc(), -3 * 3600);
    // 24:00:00 is the first instant of the next day.
    EXPECT_EQ(XsDateTime::parse(QStringLiteral("2026-12-31T24:00:00Z"))->toString(), QLatin1String("2027-01-01T00:00:00Z"));
    // Milliseconds from Qt are written as three digits: 60 ms becomes .060, not .60 or .06.
    const XsDateTime fromQt =
        XsDateTime::fromDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 60), Qt::OffsetFromUTC, 3600));
    EXPECT_EQ(fromQt.toString(), QLatin1String("2026-01-02T03:04:05.060+01:00"));

    // In order: no time, a space for the T, month 13, 30 February, an offset beyond 14 hours,
    // minute 60, thirteen fraction digits, nothing at all, and a bare T.
    for (const char *bad : {"2026-12-15", "2026-12-15 08:30:00", "2026-13-01T00:00:00", "2026-02-30T00:00:00",
                            "2026-12-15T08:30:00+15:00", "2026-12-15T08:60:00", "2026-12-15T08:30:00.1234567890123",
                            "", "T"}) {
        EXPECT_FALSE(XsDateTime::parse(QLatin1String(bad)).has_value()) << bad;
    }
}

TEST(XsValues, DecimalKeepsEveryDigitAndComparesByValue)
{
    // Sixty digits, half of them after the point. A double keeps about seventeen, so any detour
    // through one would change the text.
    const char *digits = "-123456789012345678901234567890.123456789012345678901234567891";
    const std::optional<XsDecimal> big = XsDecimal::parse(QLatin1String(digits));
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->toString(), QLatin1String(digits));
    // Equality ignores leading and trailing zeros, while toString above gives the digits back as
    // they came. The canonical form drops the minus of a zero and puts a digit before a bare
    // point: +.5 becomes 0.5.
    EXPECT_EQ(*XsDecimal::parse(QStringLiteral("001.500")), *XsDecimal::parse(QStringLiteral("1.5")));
    EXPECT_EQ(XsDecimal::parse(QStringLiteral("-0.00"))->canonical(), QLatin1String("0"));
    EXPECT_EQ(XsDecimal::parse(QStringLiteral("+.5"))->canonical(), QLatin1String("0.5"));
    // The two differ by 1e-22, which is below what a double can tell apart near 0.1. Equality must
    // therefore compare digits.
    EXPECT_FALSE(*XsDecimal::parse(QStringLiteral("0.1000000000000000000001")) == *XsDecimal::parse(QStringLiteral("0.1")));
    // Exponents, NaN and INF are XML Schema doubles but not decimals, so they are refused along
    // with the decimal comma and the malformed signs and points.
    for (const char *bad : {"1e5", "1,5", "", ".", "--1", "NaN", "INF", "0x10", "1.2.3"})
        EXPECT_FALSE(XsDecimal::parse(QLatin1String(bad)).has_value()) << bad;
    // Length has a limit too: the sixty digits above are accepted, two hundred are not.
    EXPECT_FALSE(XsDecimal::parse(QString(200, QLatin1Char('9'))).has_value());
}

} // namespace
} // namespace karvo::soap
