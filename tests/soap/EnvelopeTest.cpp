// The request envelope as written, and the XML Schema values that must survive the wire.

#include "SoapTestSupport.h"

#include "soap/IsmpRegistration.h"
#include "soap/IsmpTypes.h"
#include "soap/SoapXml.h"

#include <gtest/gtest.h>

namespace karvo::soap {
namespace {

class Envelope : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come first: the two lookups below read what it registers, and the result of
        // find() is used without a check for nothing found.
        registerIsmpUnits(runtime);
        iface = *runtime.invocations.find(kIsmpUnit, QStringLiteral("ISMP"));
        namespaces = typeNamespaces(runtime.types, kIsmpUnit);
    }
    const OperationInfo &op(const char *name) const
    {
        for (std::size_t i = 0; i < ismpBinding().operationCount; ++i) {
            if (qstrcmp(ismpBinding().operations[i].name, name) == 0)
                return ismpBinding().operations[i];
        }
        // A misspelt operation name ends the test with that name as the message.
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
    const std::optional<qint32> token = 77;
    // The pointers carry no type, so the parts must stand in the operation's order and have
    // exactly the types it expects. The token is therefore an optional, not a plain number.
    const void *parts[] = {&token, &request};
    const QByteArray xml = writeRequest(iface, op("CancelaSMP"), parts, namespaces);
    // Compared byte for byte. The token is in the body's default namespace, while the request and
    // its field are in the data contract's namespace under the prefix n1. Fields left unset do not
    // appear at all.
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
    // Searched without the namespace prefix, since an inherited field may carry another one than
    // the type's own fields.
    EXPECT_LT(text.indexOf(QLatin1String("Apelido>")), text.indexOf(QLatin1String("StatusPonto>")));
    // Counts opening tags only, as closing ones begin with "</". Two means that the empty point
    // was written as well.
    EXPECT_EQ(text.count(QLatin1String("<n1:SMPPontoReprogramacaoModeloIntegracao")), 2) << xml.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("<n1:Latitude>-23.5</n1:Latitude>"))) << xml.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("AnoSMP")));
}

// A value has to come back as the same text it was read from. Seven fraction digits are more than
// the milliseconds of a QDateTime, and a missing offset must stay distinct from Z, which is an
// offset of 0.
TEST(XsValues, DateTimeKeepsItsOffsetAndEveryFractionDigit)
{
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
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(v->toString(), QLatin1String(c.text));
        EXPECT_EQ(v->offsetSeconds(), c.offset) << c.text;
    }
    const XsDateTime brasilia = *XsDateTime::parse(QStringLiteral("2026-12-15T23:30:00-03:00"));
    // 23:30 at three hours behind UTC is 02:30 UTC on the following day.
    EXPECT_EQ(brasilia.toDateTime().toUTC(), QDateTime(QDate(2026, 12, 16), QTime(2, 30), Qt::UTC));
    EXPECT_EQ(brasilia.toDateTime().offsetFromUtc(), -3 * 3600);
    // 24:00:00 is the first instant of the next day.
    EXPECT_EQ(XsDateTime::parse(QStringLiteral("2026-12-31T24:00:00Z"))->toString(), QLatin1String("2027-01-01T00:00:00Z"));
    const XsDateTime fromQt =
        XsDateTime::fromDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 60), Qt::OffsetFromUTC, 3600));
    // The 60 milliseconds are written with their leading zero, as .060, and 3600 seconds become
    // +01:00.
    EXPECT_EQ(fromQt.toString(), QLatin1String("2026-01-02T03:04:05.060+01:00"));

    // Among the refused values are a date that does not exist, an offset past the limit of 14
    // hours, and a fraction of 13 digits.
    for (const char *bad : {"2026-12-15", "2026-12-15 08:30:00", "2026-13-01T00:00:00", "2026-02-30T00:00:00",
                            "2026-12-15T08:30:00+15:00", "2026-12-15T08:60:00", "2026-12-15T08:30:00.1234567890123",
                            "", "T"}) {
        EXPECT_FALSE(XsDateTime::parse(QLatin1String(bad)).has_value()) << bad;
    }
}

TEST(XsValues, DecimalKeepsEveryDigitAndComparesByValue)
{
    // Thirty digits on each side of the point, more than a double or a 64-bit integer can hold.
    const char *digits = "-123456789012345678901234567890.123456789012345678901234567891";
    const std::optional<XsDecimal> big = XsDecimal::parse(QLatin1String(digits));
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->toString(), QLatin1String(digits));
    // Equality is by value, so leading and trailing zeros do not count.
    EXPECT_EQ(*XsDecimal::parse(QStringLiteral("001.500")), *XsDecimal::parse(QStringLiteral("1.5")));
    // The canonical form drops the sign of a zero.
    EXPECT_EQ(XsDecimal::parse(QStringLiteral("-0.00"))->canonical(), QLatin1String("0"));
    EXPECT_EQ(XsDecimal::parse(QStringLiteral("+.5"))->canonical(), QLatin1String("0.5"));
    // As doubles these two would be equal. The comparison has to use the digits.
    EXPECT_FALSE(*XsDecimal::parse(QStringLiteral("0.1000000000000000000001")) == *XsDecimal::parse(QStringLiteral("0.1")));
    // XML Schema's decimal has no exponent, no comma and no special values such as NaN, though
    // many number parsers accept some of these.
    for (const char *bad : {"1e5", "1,5", "", ".", "--1", "NaN", "INF", "0x10", "1.2.3"})
        EXPECT_FALSE(XsDecimal::parse(QLatin1String(bad)).has_value()) << bad;
    // Length is bounded: the 60 digits above are accepted, 200 are refused.
    EXPECT_FALSE(XsDecimal::parse(QString(200, QLatin1Char('9'))).has_value());
}

} // namespace
} // namespace karvo::soap
