// How a call to the trip-monitoring service fails: SOAP faults, HTTP errors, time-outs,
// cut connections, refused certificates and unregistered units each end in a SoapError of
// their own kind with a text that says what happened.

#include "SoapTestSupport.h"

#include "soap/IsmpRegistration.h"
#include "soap/IsmpTypes_Service.h"
#include "soap/SoapError.h"
#include "platform/net/HttpClient.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace karvo::soap {
namespace {

QString sourceRoot()
{
    return qEnvironmentVariable("KARVO_SOURCE_ROOT");
}

// Makes one plain CancelaSMP call and hands its SoapError back for checking. Any other exception
// passes through and ends the test.
SoapError callExpectingError(ISMP &service)
{
    CancelaSMPModeloIntegracao2 request;
    request.AnoSMP = 2026;
    request.NumeroSMP = 41;
    try {
        service.CancelaSMP(7, request);
    } catch (const SoapError &e) {
        return e;
    }
    ADD_FAILURE() << "the call did not fail";
    // Reached only when the call succeeded. The failure is already recorded, so even a test that
    // expects Usage cannot pass on this placeholder.
    return SoapError(SoapError::Kind::Usage, QString());
}

// One simulator process serves all tests of the suite, since starting it is slow. A test picks the
// behaviour it needs by the path it calls, such as /fault/ISMP or /slow/ISMP.
class SoapCallErrors : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        registerIsmpUnits();
        // The delay has to stay well above the 1000 ms deadline set in the slow-service test, or
        // the answer could arrive before the deadline does.
        sim = new test::IsmpSim({QStringLiteral("--delay-ms"), QStringLiteral("4000")});
    }
    // Deleting the object ends the process. The pointer is cleared so that nothing is left
    // pointing at the deleted simulator.
    static void TearDownTestSuite()
    {
        delete sim;
        sim = nullptr;
    }
    static test::IsmpSim *sim;
};

test::IsmpSim *SoapCallErrors::sim = nullptr;

// mode becomes the first part of the path. httpStatus is 0 where the error reports no status,
// which covers the broken transfer and also the XML that stops half way. messagePart need only
// occur somewhere in the message.
struct AnswerCase
{
    const char *mode;
    SoapError::Kind kind;
    int httpStatus;
    const char *messagePart;
};

TEST_F(SoapCallErrors, EachBadAnswerIsItsOwnClearError)
{
    const AnswerCase cases[] = {
        {"fault", SoapError::Kind::Fault, 500, "O serviço recusou a chamada: Token inválido ou expirado. (s:Client)"},
        {"http-error", SoapError::Kind::Http, 503, "O serviço respondeu HTTP 503"},
        {"truncated", SoapError::Kind::Transport, 0, "Falha na comunicação com o serviço"},
        {"cut-xml", SoapError::Kind::Reply, 0, "documento incompleto"},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.mode);
        ISMP service(kIsmpUnitProd, QUrl(sim->url(QStringLiteral("/%1/ISMP").arg(QLatin1String(c.mode)))));
        const SoapError e = callExpectingError(service);
        EXPECT_EQ(e.kind(), c.kind) << e.message().toStdString();
        EXPECT_EQ(e.httpStatus(), c.httpStatus);
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.message().toStdString();
    }
}

TEST_F(SoapCallErrors, FaultCarriesItsCodeAndText)
{
    ISMP service(kIsmpUnitProd, QUrl(sim->url(QStringLiteral("/fault/ISMP"))));
    const SoapError e = callExpectingError(service);
    // Code and text are available as separate values as well as inside the message, where the
    // table above finds them joined.
    EXPECT_EQ(e.faultCode(), QLatin1String("s:Client"));
    EXPECT_EQ(e.faultString(), QStringLiteral("Token inválido ou expirado."));
}

TEST_F(SoapCallErrors, SlowServiceEndsAtTheOverallDeadline)
{
    SoapClientOptions options;
    // One second against the simulator's four. The message quotes this limit, so changing it means
    // changing the expected text below.
    options.transport.totalTimeoutMs = 1000;
    ISMP service(kIsmpUnit, QUrl(sim->url(QStringLiteral("/slow/ISMP"))), options);
    const SoapError e = callExpectingError(service);
    EXPECT_EQ(e.kind(), SoapError::Kind::Timeout) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(QString::fromUtf8("não respondeu em 1000 ms"))) << e.message().toStdString();
}

TEST_F(SoapCallErrors, PeerThatNeverCompletesTheHandshakeEndsAtTheConnectTimeout)
{
    // Accepts the TCP connection and then says nothing, so TLS never gets going.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    SoapClientOptions options;
    // The total limit is set far away at 30 seconds, so only the connect limit of half a second
    // can end this call. It has to cover the TLS handshake, because the TCP connection itself
    // succeeds.
    options.transport.connectTimeoutMs = 500;
    options.transport.totalTimeoutMs = 30000;
    ISMP service(kIsmpUnit, QUrl(QStringLiteral("https://127.0.0.1:%1/ISMP").arg(silent.serverPort())), options);
    const SoapError e = callExpectingError(service);
    EXPECT_EQ(e.kind(), SoapError::Kind::Timeout) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(QLatin1String("ao conectar"))) << e.message().toStdString();
}

TEST_F(SoapCallErrors, RefusedConnectionIsATransportError)
{
    // Listening on port 0 makes the system choose a free port. After the close nobody listens
    // there, so a connection to that number is refused at once.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    ISMP service(kIsmpUnit, QUrl(QStringLiteral("http://127.0.0.1:%1/ISMP").arg(port)));
    const SoapError e = callExpectingError(service);
    EXPECT_EQ(e.kind(), SoapError::Kind::Transport) << e.message().toStdString();
}

TEST_F(SoapCallErrors, CallsWithoutARegisteredUnitOrWithABadAddressAreRefused)
{
    // This address is a working one, so the refusal can only come from the unit's name. The second
    // call turns it round: a registered unit with a scheme that is not HTTP.
    ISMP unregistered(QStringLiteral("NoSuchUnit"), QUrl(sim->url()));
    EXPECT_EQ(callExpectingError(unregistered).kind(), SoapError::Kind::Usage);
    ISMP badAddress(kIsmpUnit, QUrl(QStringLiteral("ftp://127.0.0.1/ISMP")));
    EXPECT_EQ(callExpectingError(badAddress).kind(), SoapError::Kind::Usage);
}

TEST_F(SoapCallErrors, ARequestThatCannotBeWrittenIsNeverSent)
{
    // The simulator is shared by the suite and may already have logged calls of other tests, so
    // the count is compared with its earlier value and not with zero.
    const qsizetype callsBefore = sim->calls().size();
    ISMP service(kIsmpUnit, QUrl(sim->url()));
    BuscaTipoCargaModeloIntegracao2 request;
    // A high surrogate without its partner is not a character that XML can carry, so writing the
    // request fails before there is anything to send.
    request.TipoCarga = QStringLiteral("Carne ") + QChar(0xD800);
    try {
        service.BuscaTipoCarga(7, request);
        ADD_FAILURE() << "the call was made";
    } catch (const SoapError &e) {
        EXPECT_EQ(e.kind(), SoapError::Kind::Usage);
        EXPECT_TRUE(e.message().contains(QLatin1String("buscaTipoCargaModeloIntegracao/TipoCarga")))
            << e.message().toStdString();
    }
    EXPECT_EQ(sim->calls().size(), callsBefore);
}

TEST(SoapTls, CertificateIsVerifiedAndATrustedCaIsAccepted)
{
    // This test stands outside the fixture and registers the units itself. The fixture's suite may
    // have done so earlier in the same process, so a repeated registration has to work.
    registerIsmpUnits();
    const QString data = sourceRoot() + QStringLiteral("/tests/integration/data/");
    // A second simulator is needed because the suite's own one is started without a certificate.
    test::IsmpSim tlsSim({QStringLiteral("--tls-cert"), data + QStringLiteral("sim-cert.pem"),
                          QStringLiteral("--tls-key"), data + QStringLiteral("sim-key.pem")});
    ASSERT_TRUE(tlsSim.url().startsWith(QLatin1String("https://")));

    // Default options know nothing of the simulator's certificate, so the handshake must fail and
    // the error must say that the certificate was the cause.
    ISMP untrusting(kIsmpUnit, QUrl(tlsSim.url()));
    const SoapError refused = callExpectingError(untrusting);
    EXPECT_EQ(refused.kind(), SoapError::Kind::Transport);
    EXPECT_TRUE(refused.message().contains(QLatin1String("certificate"), Qt::CaseInsensitive))
        << refused.message().toStdString();

    SoapClientOptions options;
    // The simulator's certificate is itself loaded as an additional authority. Nothing else
    // differs from the refused call, so it is this entry that lets the call through.
    options.transport.extraCaCertificates = net::loadCertificates(data + QStringLiteral("sim-cert.pem"));
    ISMP trusting(kIsmpUnit, QUrl(tlsSim.url()), options);
    CancelaSMPModeloIntegracao2 request;
    request.AnoSMP = 2026;
    const RetornoCancelaSMP reply = trusting.CancelaSMP(7, request);
    EXPECT_TRUE(reply.SMPCancelada.has_value());
    EXPECT_TRUE(reply.TransacaoOk.has_value());
}

} // namespace
} // namespace karvo::soap
