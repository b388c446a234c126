// The client itself: its construction and settings, its HTTP clients, the secrets it keeps out of
// every text, and the services' addresses.

#include "integration/UMetodosECOTRACE.h"

#include "integration/UFMXAutenticacao.h"
#include "integration/UFMXRecursosAPI.h"
#include "platform/io/DeploymentSettings.h"
#include "platform/net/HttpClient.h"

#include <QThread>
#include <QUrl>
#include <QtGlobal>

namespace karvo::integration {

namespace {

// Passed to every resource catalogue and credential lookup made here, so both search under the
// same API name.
const QString kNomeAPI = QStringLiteral("ECOTRACE");

} // namespace

QString TFMXEcoTrace::JSONFalha(const QString &AMensagem)
{
    return QStringLiteral("{\"msg\":\"") + AMensagem + QStringLiteral("\",\"success\":false}");
}

TFMXEcoTrace::TFMXEcoTrace(const QString &ABaseURL, int APorta)
{
    Q_UNUSED(ABaseURL)
    Q_UNUSED(APorta)
    const QString caFile = qEnvironmentVariable("KARVO_INTEGRATION_CA_FILE");
    if (!caFile.isEmpty())
        m_extraCa = net::loadCertificates(caFile);
    // Read once, at construction: a later change of the environment or the settings file does not
    // reach this client, only setPermiteHttp does.
    m_permiteHttp = permiteHttpSemCriptografia();
}

bool TFMXEcoTrace::permiteHttpSemCriptografia()
{
    // Spaces and case do not matter, so " TRUE " enables; any other word, such as "on", counts as
    // no.
    auto ligado = [](const QString &v) {
        const QString t = v.trimmed().toLower();
        return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes");
    };
    // Once the variable is set it decides alone, even when empty: with "0" here and "true" in the
    // settings file, the answer is false.
    if (qEnvironmentVariableIsSet("KARVO_INTEGRATION_ALLOW_HTTP"))
        return ligado(qEnvironmentVariable("KARVO_INTEGRATION_ALLOW_HTTP"));
    return ligado(karvo::io::settings::fileValue(QStringLiteral("integration/allow_plain_http")));
}

void TFMXEcoTrace::exigeCanalSeguro(const QUrl &url) const
{
    if (net::secretsMayGoTo(url, m_permiteHttp))
        return;
    // The address in the message loses its path, query and user info, so a name or password
    // written into the URL does not reach the error text.
    throw IntegrationError(
        QStringLiteral("Endereço sem criptografia recusado (%1): a senha e o token do serviço só são enviados por "
                       "https://, ou por http:// a este computador. Corrija a URL da API ou libere http:// na "
                       "configuração da estação.")
            .arg(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString()));
}

// Defined here because the unique_ptr members need the complete HttpClient and TFMXRecursosAPI
// types to delete them, and the header only declares those.
TFMXEcoTrace::~TFMXEcoTrace() = default;

void TFMXEcoTrace::setDataBaseNameLog(const QString &v)
{
    // An empty name on a new client also stops here, so no catalogue is made and recursos()
    // raises.
    if (v == FDataBaseNameLog && !FIsDBX)
        return;
    FDataBaseNameLog = v;
    // The catalogue receives the API id as it is now; setIdApiIntegracao only stores a number, so
    // it must be called before this setter.
    FRecursoAPI = std::make_unique<TFMXRecursosAPI>(v, kNomeAPI, FIdApiIntegracao);
    FSQLConnection = nullptr;
    FIsDBX = false;
}

void TFMXEcoTrace::setSQLConexao(db::Database *v)
{
    // The mode is tested too because FSQLConnection starts null: without it, a first call with
    // null would return without entering connection mode.
    if (v == FSQLConnection && FIsDBX)
        return;
    FDataBaseNameLog.clear();
    FSQLConnection = v;
    FIsDBX = true;
    FRecursoAPI = std::make_unique<TFMXRecursosAPI>(v, kNomeAPI, FIdApiIntegracao);
}

void TFMXEcoTrace::setTimeouts(int connectMs, int readMs, int totalMs)
{
    m_connectTimeoutMs = connectMs;
    m_readTimeoutMs = readMs;
    m_totalTimeoutMs = totalMs;
    // Time-outs are handed over when a client is built, so the old one is dropped and
    // httpCliente() builds the next with the new values. References obtained earlier are dead
    // after this.
    FRestClient.reset();
}

void TFMXEcoTrace::setBearerTimeouts(int connectMs, int readMs, int totalMs)
{
    m_bearerConnectTimeoutMs = connectMs;
    m_bearerReadTimeoutMs = readMs;
    m_bearerTotalTimeoutMs = totalMs;
    RESTClient.reset();
}

void TFMXEcoTrace::setExtraCaCertificates(const QList<QSslCertificate> &certs)
{
    m_extraCa = certs;
    FRestClient.reset();
    RESTClient.reset();
}

TFMXRecursosAPI &TFMXEcoTrace::recursos()
{
    if (!FRecursoAPI)
        throw IntegrationError(QStringLiteral("Banco de dados da integração não informado"));
    return *FRecursoAPI;
}

std::unique_ptr<TFMXAutenticacao> TFMXEcoTrace::credenciais(int idApi)
{
    std::unique_ptr<TFMXAutenticacao> cred;
    if (FIsDBX)
        cred = std::make_unique<TFMXAutenticacao>(FSQLConnection.data(), FCodigoEmpresaAutenticacao, kNomeAPI, idApi);
    else
        cred = std::make_unique<TFMXAutenticacao>(FDataBaseNameLog, FCodigoEmpresaAutenticacao, kNomeAPI, idApi);
    // Registered before the caller gets the credentials, so semSegredos already masks the password
    // in whatever text the login produces.
    guardaSegredo(cred->SENHA());
    return cred;
}

net::HttpClient &TFMXEcoTrace::httpCliente()
{
    // The client belongs to the thread that uses it.
    if (!FRestClient || FRestClient->thread() != QThread::currentThread())
        FRestClient = std::make_unique<net::HttpClient>(net::HttpOptions{m_connectTimeoutMs, m_readTimeoutMs, m_totalTimeoutMs, m_extraCa});
    return *FRestClient;
}

net::HttpClient &TFMXEcoTrace::httpClienteIA()
{
    if (!RESTClient || RESTClient->thread() != QThread::currentThread())
        RESTClient = std::make_unique<net::HttpClient>(
            net::HttpOptions{m_bearerConnectTimeoutMs, m_bearerReadTimeoutMs, m_bearerTotalTimeoutMs, m_extraCa});
    return *RESTClient;
}

void TFMXEcoTrace::guardaSegredo(const QString &secret)
{
    // Short values would blank out ordinary text; real passwords and tokens are longer.
    if (secret.size() >= 4 && !m_segredos.contains(secret))
        m_segredos << secret;
}

QString TFMXEcoTrace::semSegredos(QString text) const
{
    for (const QString &s : m_segredos)
        text.replace(s, QStringLiteral("***"));
    return text;
}

QString TFMXEcoTrace::juntaUrl(const QString &base, const QString &resource)
{
    // A complete address in the catalogue wins over the API's base address, and without a base the
    // resource is returned untouched.
    if (resource.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || resource.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) || base.isEmpty())
        return resource;
    QString b = base;
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    QString r = resource;
    while (r.startsWith(QLatin1Char('/')))
        r.remove(0, 1);
    // A resource that was empty or only slashes gives the base without a trailing slash.
    return r.isEmpty() ? b : b + QLatin1Char('/') + r;
}

QString TFMXEcoTrace::urlDoServico(const QString &servico, const QString &baseUrl) const
{
    return juntaUrl(baseUrl, servico);
}

} // namespace karvo::integration
