// Credentials of an outside API and the resource catalogue, read from the plant database.

#include "IntegrationFixture.h"

#include "integration/UFMXAutenticacao.h"
#include "integration/UFMXRecursosAPI.h"

using karvo::integration::IntegrationError;
using karvo::integration::TFMXAutenticacao;
using karvo::integration::TFMXRecursosAPI;

namespace karvo::test {
namespace {

struct SplitCase
{
    const char *url;
    const char *host;
    const char *port;
};

void PrintTo(const SplitCase &c, std::ostream *os) { *os << '"' << c.url << '"'; }

class UrlSplit : public ::testing::TestWithParam<SplitCase>
{};

TEST_P(UrlSplit, HostAndPortOfTheStoredUrl)
{
    const auto hp = TFMXAutenticacao::splitUrl(QString::fromUtf8(GetParam().url));
    EXPECT_EQ(hp.host, QString::fromUtf8(GetParam().host));
    EXPECT_EQ(hp.port, QString::fromUtf8(GetParam().port));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlSplit,
    ::testing::Values(SplitCase{"http://rastreio.example:8089", "rastreio.example", "8089"},
                      SplitCase{"https://rastreio.example", "rastreio.example", ""},
                      // A path after the port stays in the port, cut at 10 characters.
                      SplitCase{"http://10.0.0.5:8443/api/v2/ecotrace", "10.0.0.5", "8443/api/v"},
                      // Without "//" the text from the second character is split.
                      SplitCase{"xhost:99", "host", "99"}, SplitCase{"", "", ""}));

class Credentials : public IntegrationFixture
{};

TEST_F(Credentials, ByNameIgnoresCaseAndStripsTheTaxNumber)
{
    tdb.exec(QStringLiteral("UPDATE karvo_mat.integracao_api SET nome = 'ecotrace', url = 'http://h.example:81' "
                            "WHERE id_integracao_api = 1"));
    TFMXAutenticacao cred(QStringLiteral("Data_Base"), 1, QStringLiteral("ECOTRACE"), 0);
    EXPECT_EQ(cred.EMAIL(), email());
    EXPECT_EQ(cred.SENHA(), password());
    EXPECT_EQ(cred.CNPJ(), QStringLiteral("12345678000195"));
    EXPECT_EQ(cred.BASEURL(), QStringLiteral("http://h.example:81"));
    EXPECT_EQ(cred.HOST(), QStringLiteral("h.example"));
    EXPECT_EQ(cred.PORTA(), QStringLiteral("81"));
    EXPECT_EQ(cred.DBNAME(), QStringLiteral("Data_Base"));
    EXPECT_EQ(cred.SQLCONNECTION(), nullptr);
}

TEST_F(Credentials, ByKeyUsesOnlyThatRow)
{
    tdb.exec(QStringLiteral("UPDATE karvo_mat.integracao_api SET url = 'http://classif.example:7000', "
                            "usuario = 'ia@x.example' WHERE id_integracao_api = 2"));
    TFMXAutenticacao cred(QStringLiteral("Data_Base"), 1, QStringLiteral("ECOTRACE"), 2);
    EXPECT_EQ(cred.EMAIL(), QStringLiteral("ia@x.example"));
    EXPECT_EQ(cred.HOST(), QStringLiteral("classif.example"));
    EXPECT_EQ(cred.PORTA(), QStringLiteral("7000"));
}

TEST_F(Credentials, BlankUrlFailsInNameModeOnly)
{
    tdb.exec(QStringLiteral("UPDATE karvo_mat.integracao_api SET url = '   ' WHERE id_integracao_api = 1"));
    try {
        TFMXAutenticacao cred(QStringLiteral("Data_Base"), 1, QStringLiteral("ECOTRACE"), 0);
        FAIL() << "no error";
    } catch (const IntegrationError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Atenção! URL não informada na API ECOTRACE"));
    }
    // A key without a row is "not found" as well.
    EXPECT_THROW(TFMXAutenticacao(QStringLiteral("Data_Base"), 1, QStringLiteral("ECOTRACE"), 77), IntegrationError);

    tdb.exec(QStringLiteral("UPDATE karvo_mat.integracao_api SET url = NULL WHERE id_integracao_api = 1"));
    TFMXAutenticacao cred(&database, 1, QStringLiteral("ECOTRACE"), 0);
    EXPECT_EQ(cred.HOST(), QString());
    EXPECT_EQ(cred.PORTA(), QString());
    EXPECT_EQ(cred.SQLCONNECTION(), &database);
    EXPECT_EQ(cred.DBNAME(), QString());
    cred.setDBNAME(QStringLiteral("Outro"));
    EXPECT_EQ(cred.SQLCONNECTION(), nullptr);
}

TEST_F(Credentials, ResourceLookupFindsPathAndKeyAndFailsWithItsText)
{
    TFMXRecursosAPI byName(QStringLiteral("Data_Base"), QStringLiteral("ecotrace"), 0);
    EXPECT_EQ(byName.EnviaClassificacaoAbate(), QStringLiteral("/Ecotrace/EnviaClassificacaoAbate"));
    EXPECT_EQ(byName.ULTIMOIDINTEGRACAO(), 2);
    // The classification service's resource belongs to another API: not found by this name.
    try {
        byName.ConsultaSequencialIA();
        FAIL() << "no error";
    } catch (const IntegrationError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("ConsultaSequencial , Recurso não encontrado/não cadastrado"));
    }
    EXPECT_EQ(byName.ULTIMOIDINTEGRACAO(), 0);

    TFMXRecursosAPI byKey(&database, QStringLiteral("ECOTRACE"), 2);
    EXPECT_EQ(byKey.ConsultaSequencialIA(), QStringLiteral("/classificacao/ConsultaSequencial"));
    EXPECT_EQ(byKey.ULTIMOIDINTEGRACAO(), 9);
    EXPECT_THROW(byKey.EnviaClassificacaoAbate(), IntegrationError);

    // A blank path counts as not registered.
    tdb.exec(QStringLiteral("UPDATE karvo_mat.integracao_recurso SET stored_procedure = '  ' "
                            "WHERE id_integracao_recurso = 4"));
    EXPECT_THROW(byName.AtualizaPesoResgate(), IntegrationError);
    EXPECT_EQ(byName.ULTIMOIDINTEGRACAO(), 4);
}

TEST_F(Credentials, ApiNameWithQuoteDoesNotBreakTheLookup)
{
    tdb.exec(QStringLiteral("UPDATE karvo_mat.integracao_api SET nome = 'D''AGUA' WHERE id_integracao_api = 2"));
    TFMXRecursosAPI api(QStringLiteral("Data_Base"), QStringLiteral("d'agua"), 0);
    EXPECT_EQ(api.ConsultaSequencialIA(), QStringLiteral("/classificacao/ConsultaSequencial"));
    TFMXRecursosAPI injection(QStringLiteral("Data_Base"), QStringLiteral("x' OR '1'='1"), 0);
    EXPECT_THROW(injection.EnviaClassificacaoAbate(), IntegrationError);
}

} // namespace
} // namespace karvo::test
