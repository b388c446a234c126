// Every operation of the ISMP binding against the trip-monitoring simulator: the request is
// checked by the service's XML Schema and by the simulator's own reading of it, and the
// reply the simulator built from its copy of the types is read back into the typed objects.

#include "SoapTestSupport.h"

#include "soap/IsmpRegistration.h"
#include "soap/IsmpTypes_Service.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace karvo::soap {
namespace {

// Without full the value stays as its constructor left it, which is what the empty run sends. The
// descriptor from xmlType() and the address handed over must belong to the same T, because fillAll
// finds the fields through that descriptor.
template <typename T>
T filled(bool full)
{
    T value;
    if (full)
        test::fillAll(T::xmlType(), static_cast<T *>(&value));
    return value;
}

// Uses the same descriptor as filled(), so sent parts and read replies take the same JSON form and
// can be compared with the simulator's log by plain object equality.
template <typename T>
QJsonObject json(const T &value)
{
    return test::toJson(T::xmlType(), &value);
}

// One operation called through its typed method: the values of the parts sent (as the
// simulator logs them) and of the reply received.
struct Call
{
    QJsonObject parts;
    QJsonObject reply;
};

// Hides the Part and Reply types of an operation behind one signature, so that operations with
// different types fit in a single table. The name is also the expected operation in the log and
// the suffix of the test's name.
struct OperationCase
{
    const char *name;
    std::function<Call(ISMP &, bool full)> call;
};

// One above the smallest qint32. A lost sign or a narrower integer type on the way would change
// it, and the comparison with the logged token would show that.
constexpr qint32 kToken = -2147483647;

// Part and Reply are deduced from the member pointer, so this fits operations that take the token
// and one object by const reference. BuscaListaSMP has no object and InserePontoSMP has a list and
// an id, so both are written out in the table. The lambda copies the pointers it captures; the
// names must therefore be string literals or live as long.
template <typename Part, typename Reply>
OperationCase objectCase(const char *name, const char *partName, Reply (ISMP::*method)(qint32, const Part &))
{
    return {name, [=](ISMP &service, bool full) {
                const Part part = filled<Part>(full);
                const Reply reply = (service.*method)(kToken, part);
                return Call{QJsonObject{{QStringLiteral("token"), kToken}, {QLatin1String(partName), json(part)}},
                            json(reply)};
            }};
}

// Built on first use, since both the test bodies and the name generator at the end ask for it. The
// position in the table is the test parameter.
const std::vector<OperationCase> &operationCases()
{
    static const std::vector<OperationCase> cases = {
        objectCase("InsereSMP", "smp", &ISMP::InsereSMP),
        objectCase("BuscaSMP", "buscaSMPModeloIntegracao", &ISMP::BuscaSMP),
        {"BuscaListaSMP",
         [](ISMP &service, bool) {
             // There is nothing to fill here, so both runs send the same request and differ only
             // in the simulator path that roundTrip chooses.
             return Call{QJsonObject{{QStringLiteral("token"), kToken}}, json(service.BuscaListaSMP(kToken))};
         }},
        objectCase("CancelaSMP", "cancelaSMPModeloIntegracao", &ISMP::CancelaSMP),
        {"InserePontoSMP",
         [](ISMP &service, bool full) {
             // The empty run passes a list without items, not an absent one, because the method
             // takes the vector itself.
             std::vector<SMPPontoModeloIntegracao2> points(full ? 3 : 0);
             for (auto &p : points)
                 test::fillAll(SMPPontoModeloIntegracao2::xmlType(), &p);
             // The smallest qint64, written as a subtraction because 9223372036854775808 does not
             // fit the type before the minus is applied.
             const qint64 id = Q_INT64_C(-9223372036854775807) - 1;
             const RetornoInserePontoSMP reply = service.InserePontoSMP(kToken, points, id);
             // The id is compared as text, the form in which the log has to hold it, so no JSON
             // number type can round it.
             return Call{QJsonObject{{QStringLiteral("token"), kToken},
                                     {QStringLiteral("listPontoSMP"),
                                      test::listToJson(SMPPontoModeloIntegracao2::xmlType(), &points)},
                                     {QStringLiteral("idSMP"), QString::number(id)}},
                         json(reply)};
         }},
        objectCase("FinalizaSMP", "finalizaSMPModeloIntegracao", &ISMP::FinalizaSMP),
        objectCase("BuscaTiposCarga", "buscaTiposCargaModeloIntegracao", &ISMP::BuscaTiposCarga),
        objectCase("BuscaTipoCarga", "buscaTipoCargaModeloIntegracao", &ISMP::BuscaTipoCarga),
        objectCase("BuscaSMPPlanoViagem", "buscaSMPPlanoViagem", &ISMP::BuscaSMPPlanoViagem),
        objectCase("AtualizaPreSMPCarregamento", "preSMPModeloIntegracao", &ISMP::AtualizaPreSMPCarregamento),
        objectCase("ReprogramaSMP", "reprogramacaoModeloIntegracao", &ISMP::ReprogramaSMP),
        objectCase("InserePreSMP", "preSMP", &ISMP::InserePreSMP),
    };
    return cases;
}

// Runs one row of operationCases() per parameter. All tests share one simulator and read its
// latest log entry, so calls to it must not overlap.
class IsmpRoundTrip : public ::testing::TestWithParam<std::size_t>
{
protected:
    static void SetUpTestSuite()
    {
        registerIsmpUnits();
        sim = new test::IsmpSim();
    }
    static void TearDownTestSuite()
    {
        // The pointer is cleared because the suite may be set up again in the same process, for
        // example when tests are repeated.
        delete sim;
        sim = nullptr;
    }

    // The simulator's log entry of the latest call.
    static QJsonObject lastCall()
    {
        // With no call logged the empty object makes the operation check in roundTrip fail with a
        // message, where last() on an empty array would be invalid.
        const QJsonArray calls = sim->calls();
        return calls.isEmpty() ? QJsonObject() : calls.last().toObject();
    }

    void roundTrip(bool full)
    {
        const OperationCase &c = operationCases().at(GetParam());
        // Full requests get the full reply; empty ones a reply that sets TransacaoOk only.
        ISMP service(kIsmpUnit, QUrl(sim->url(full ? QStringLiteral("/ISMP") : QStringLiteral("/sparse/ISMP"))));
        // The log is read directly after the call; another call in between would put a different
        // entry last.
        const Call call = c.call(service, full);
        const QJsonObject logged = lastCall();
        // This one is fatal, as every later comparison would be meaningless against the entry of
        // another operation.
        ASSERT_EQ(logged.value(QLatin1String("operation")).toString(), QLatin1String(c.name))
            << QJsonDocument(logged).toJson().toStdString();
        // The double quotes belong to the header value, so they are part of the expected string.
        EXPECT_EQ(logged.value(QLatin1String("soap_action")).toString(),
                  QStringLiteral("\"http://tempuri.org/ISMP/%1\"").arg(QLatin1String(c.name)));
        EXPECT_EQ(logged.value(QLatin1String("content_type")).toString(), QLatin1String("text/xml; charset=utf-8"));
        const QByteArray body = logged.value(QLatin1String("body")).toString().toUtf8();
        // The schema only shows that the request is well formed for the service. The next
        // comparison shows that each value arrived under the right name.
        EXPECT_EQ(test::schemaErrors(body).toStdString(), std::string()) << body.toStdString();
        EXPECT_EQ(logged.value(QLatin1String("request")).toObject(), call.parts)
            << "sent:   " << QJsonDocument(call.parts).toJson().toStdString()
            << "logged: " << QJsonDocument(logged.value(QLatin1String("request")).toObject()).toJson().toStdString();
        EXPECT_EQ(call.reply, logged.value(QLatin1String("reply")).toObject())
            << "read:  " << QJsonDocument(call.reply).toJson().toStdString()
            << "built: " << QJsonDocument(logged.value(QLatin1String("reply")).toObject()).toJson().toStdString();
    }

    // Static because the framework makes a new fixture object for each test, while the simulator
    // has to outlast them.
    static test::IsmpSim *sim;
};

test::IsmpSim *IsmpRoundTrip::sim = nullptr;

TEST_P(IsmpRoundTrip, EveryFieldSetGoesAndComesBack)
{
    roundTrip(true);
}

TEST_P(IsmpRoundTrip, NothingSetWritesNoFieldAndLeavesTheReplyUnset)
{
    roundTrip(false);
}

// The end is exclusive, so this gives the indexes 0 to 11. A row added to operationCases() runs
// only when the 12 is raised with it.
INSTANTIATE_TEST_SUITE_P(Operations, IsmpRoundTrip, ::testing::Range<std::size_t>(0, 12),
                         [](const ::testing::TestParamInfo<std::size_t> &param) {
                             return std::string(operationCases().at(param.param).name);
                         });

} // namespace
} // namespace karvo::soap
