#include "integration/UMetodosECOTRACE.h"

#include "integration/DatabaseAccess.h"
#include "integration/UFMXAutenticacao.h"
#include "integration/UFMXRecursosAPI.h"
#include "integration/UMapeamentoDadosParaJSON.h"
#include "platform/io/Clock.h"
#include "platform/io/DeploymentSettings.h"
#include "platform/json/Json.h"
#include "platform/net/HttpClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QThread>
#include <QUrl>
#include <QtGlobal>

namespace karvo::integration {

namespace {

const QString kNomeAPI = QStringLiteral("ECOTRACE");
const QString kServidorNaoLocalizado = QStringLiteral("Socket Error - Servidor não Localizado");
const QString kExecutada = QStringLiteral("Executada");
const QString kFalha = QStringLiteral("Falha na Execução");

// An operation that went out without an answer coming back.
class SemResposta : public IntegrationError
{
public:
    using IntegrationError::IntegrationError;
};

QString socketText(const QString &message)
{
    return message.toUpper().contains(QLatin1String("SOCKET ERROR")) ? kServidorNaoLocalizado : message;
}

// The text of a JSON value as the log and the query texts want it: strings without quotes,
// numbers as written, null as nothing.
QString valueText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    default: return {};
    }
}

std::optional<QJsonObject> readObject(const QString &text, QString *error = nullptr)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &pe);
    if (pe.error != QJsonParseError::NoError) {
        if (error)
            *error = pe.errorString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("JSON object expected");
        return std::nullopt;
    }
    return doc.object();
}

// The member "message" of a JSON object body, or the JSON reader's own error text.
QString messageMember(const QString &body)
{
    QString error;
    const auto o = readObject(body, &error);
    if (!o)
        return error;
    if (!o->contains(QLatin1String("message")))
        return QStringLiteral("JSON member \"message\" not found");
    return valueText(o->value(QLatin1String("message")));
}

QString percent(const QString &v)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(v));
}

// The schedule's service wants its texts unescaped: every "\uXXXX" escape of a character
// that JSON allows in a string as it stands becomes that character (quote, backslash and
// control characters stay escaped, so the text stays valid JSON).
QString unescapeForSchedule(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar e = text[i + 1];
        if (e == QLatin1Char('u') && i + 6 <= text.size()) {
            bool ok = false;
            const uint code = text.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok && code >= 0x20 && code != '"' && code != '\\') {
                out += QChar(char16_t(code));
                i += 5;
                continue;
            }
        }
        out += c; // another escape: copy it whole
        out += e;
        ++i;
    }
    return out;
}

} // namespace

QString FormataDataBR(const QString &AData)
{
    // 1-based positions; a part beyond the text is empty.
    return AData.mid(8, 2) + QLatin1Char('/') + AData.mid(5, 2) + QLatin1Char('/') + AData.mid(0, 4);
}

const QString TFMXEcoTrace::kSemResposta = QStringLiteral("Sem Resposta");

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
    m_permiteHttp = permiteHttpSemCriptografia();
}

bool TFMXEcoTrace::permiteHttpSemCriptografia()
{
    auto ligado = [](const QString &v) {
        const QString t = v.trimmed().toLower();
        return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes");
    };
    if (qEnvironmentVariableIsSet("KARVO_INTEGRATION_ALLOW_HTTP"))
        return ligado(qEnvironmentVariable("KARVO_INTEGRATION_ALLOW_HTTP"));
    return ligado(karvo::io::settings::fileValue(QStringLiteral("integration/allow_plain_http")));
}

void TFMXEcoTrace::exigeCanalSeguro(const QUrl &url) const
{
    if (net::secretsMayGoTo(url, m_permiteHttp))
        return;
    throw IntegrationError(
        QStringLiteral("Endereço sem criptografia recusado (%1): a senha e o token do serviço só são enviados por "
                       "https://, ou por http:// a este computador. Corrija a URL da API ou libere http:// na "
                       "configuração da estação.")
            .arg(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString()));
}

TFMXEcoTrace::~TFMXEcoTrace() = default;

void TFMXEcoTrace::setDataBaseNameLog(const QString &v)
{
    if (v == FDataBaseNameLog && !FIsDBX)
        return;
    FDataBaseNameLog = v;
    FRecursoAPI = std::make_unique<TFMXRecursosAPI>(v, kNomeAPI, FIdApiIntegracao);
    FSQLConnection = nullptr;
    FIsDBX = false;
}

void TFMXEcoTrace::setSQLConexao(db::Database *v)
{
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
    if (resource.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || resource.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) || base.isEmpty())
        return resource;
    QString b = base;
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    QString r = resource;
    while (r.startsWith(QLatin1Char('/')))
        r.remove(0, 1);
    return r.isEmpty() ? b : b + QLatin1Char('/') + r;
}

QString TFMXEcoTrace::urlDoServico(const QString &servico, const QString &baseUrl) const
{
    return juntaUrl(baseUrl, servico);
}

// --- logins -------------------------------------------------------------------------------

QString TFMXEcoTrace::loginResponse()
{
    net::HttpResponse resp;
    {
        const auto cred = credenciais(0);
        m_baseUrl = cred->BASEURL();
        json::Object body;
        body.set(QStringLiteral("cnpj"), json::Value(cred->CNPJ()));
        body.set(QStringLiteral("email"), json::Value(cred->EMAIL()));
        body.set(QStringLiteral("password"), json::Value(cred->SENHA()));
        net::HttpRequest req;
        req.method = "POST";
        req.url = QUrl(juntaUrl(cred->BASEURL(), QStringLiteral("/Ecotrace/Autenticacao")));
        req.headers = {{"Cache-Control", "no-cache"}, {"Content-Type", "application/json"}};
        req.body = json::write(json::Value(std::move(body))).toUtf8();
        try {
            exigeCanalSeguro(req.url);
        } catch (const IntegrationError &e) {
            throw IntegrationError(QStringLiteral("Autenticação falhou: ") + errorText(e));
        }
        resp = httpCliente().send(req);
    }
    if (!resp.answered)
        throw IntegrationError(semSegredos(QStringLiteral("Autenticação falhou: ") + socketText(resp.errorMessage)));
    const QString text = QString::fromUtf8(resp.body);
    if (resp.errorStatus()) {
        const auto o = readObject(text);
        if (o && o->contains(QLatin1String("error")))
            throw IntegrationError(semSegredos(valueText(o->value(QLatin1String("error")))));
        if (o && o->contains(QLatin1String("message")))
            throw IntegrationError(semSegredos(valueText(o->value(QLatin1String("message")))));
        throw IntegrationError(semSegredos(QStringLiteral("Autenticação falhou: ") + text));
    }
    return text;
}

QString TFMXEcoTrace::tokenDaResposta(const QString &resposta)
{
    if (resposta.isEmpty())
        return {};
    const auto o = readObject(resposta);
    if (!o || !o->value(QLatin1String("token")).isString())
        throw IntegrationError(QStringLiteral("Autenticação falhou: resposta sem token"));
    const QString token = o->value(QLatin1String("token")).toString();
    guardaSegredo(token);
    return token;
}

QString TFMXEcoTrace::AutenticacaoExceptionEcoTraceMETODO()
{
    return tokenDaResposta(loginResponse());
}

QString TFMXEcoTrace::AutenticacaoEcoTraceMETODO()
{
    QString resposta;
    for (int tentativa = 1; tentativa <= 3; ++tentativa) {
        try {
            resposta = loginResponse();
            break;
        } catch (const std::exception &e) {
            GravaLogIntegracao(QStringLiteral("Não foi possível autenticar o serviço. Verifique as credenciais cadastradas. "),
                               QStringLiteral("{\"msg\": \"%1\", \"success\": false}").arg(socketText(errorText(e))));
        }
    }
    return tokenDaResposta(resposta);
}

QString TFMXEcoTrace::AutenticacaoExceptionEcoTraceMETODO_IA()
{
    const auto cred = credenciais(FIdApiIntegracao);
    json::Object body;
    body.set(QStringLiteral("email"), json::Value(cred->EMAIL()));
    body.set(QStringLiteral("password"), json::Value(cred->SENHA()));
    net::HttpRequest req;
    req.method = "POST";
    req.url = QUrl(juntaUrl(cred->BASEURL(), QStringLiteral("/auth/get-token")));
    req.headers = {{"Content-Type", "application/json"}};
    req.body = json::write(json::Value(std::move(body))).toUtf8();
    exigeCanalSeguro(req.url);
    const net::HttpResponse resp = httpClienteIA().send(req);
    if (!resp.answered)
        throw IntegrationError(semSegredos(resp.errorMessage));
    const QString text = resp.text();
    if (resp.status != 200) {
        const QString prefix = QStringLiteral("Autenticação falhou. Código: %1 Mensagem: ").arg(resp.status);
        if (text.isEmpty())
            throw IntegrationError(prefix + QStringLiteral(" Erro desconhecido"));
        throw IntegrationError(semSegredos(prefix + messageMember(text)));
    }
    QString error;
    const auto o = readObject(text, &error);
    if (!o)
        throw IntegrationError(error);
    if (!o->value(QLatin1String("token")).isString())
        throw IntegrationError(QStringLiteral("JSON member \"token\" not found"));
    const QString token = o->value(QLatin1String("token")).toString();
    guardaSegredo(token);
    return token;
}

// --- exchanges ----------------------------------------------------------------------------

QString TFMXEcoTrace::RequisicaoHTTP(const QString &AToken, const QString &ABody)
{
    net::HttpRequest req;
    req.headers = {{"Cache-Control", "no-cache"}, {"Content-type", "application/json"}, {"x-access-token", AToken.toUtf8()}};
    const QString url = urlDoServico(FServico, m_baseUrl);
    if (m_metodo == QLatin1String("GET")) {
        req.method = "GET";
        req.url = QUrl(url + QLatin1Char('?') + ABody);
    } else {
        req.method = m_metodo.toLatin1();
        req.url = QUrl(url);
        req.body = ABody.toUtf8();
    }
    exigeCanalSeguro(req.url); // the token goes in a header
    const net::HttpResponse resp = httpCliente().send(req);
    QString error;
    if (!resp.answered && resp.requestSent && !resp.cancelled && m_metodo != QLatin1String("GET")) {
        throw SemResposta(QStringLiteral("Sem resposta do serviço (%1): o pedido foi enviado e pode ter sido recebido; "
                                         "não é enviado de novo")
                              .arg(resp.errorMessage));
    } else if (!resp.answered) {
        error = socketText(resp.errorMessage);
    } else if (resp.errorStatus()) {
        error = resp.text();
        if (const auto o = readObject(error)) {
            for (const char *member : {"error", "message", "code"}) {
                if (o->contains(QLatin1String(member))) {
                    error = valueText(o->value(QLatin1String(member)));
                    break;
                }
            }
        }
    } else {
        return resp.text();
    }
    if (FIntegracao == TIntegracao::tiEscalaAbate)
        error = QStringLiteral("Não foi possível fechar a Escala de Abate porque houve falha na comunicação! "
                               "Por favor, contacte o Setor de TI!\r")
                + error;
    throw IntegrationError(semSegredos(error));
}

void TFMXEcoTrace::RequisicaoREST(const QString &AToken, const QString &AQuery)
{
    const auto cred = credenciais(FIdApiIntegracao);
    net::HttpRequest req;
    req.method = "GET";
    req.url = QUrl(juntaUrl(cred->BASEURL(), FServico) + QLatin1Char('?') + AQuery);
    req.headers = {{"Authorization", "Bearer " + AToken.toUtf8()}};
    exigeCanalSeguro(req.url);
    const net::HttpResponse resp = httpClienteIA().send(req);
    if (!resp.answered)
        throw IntegrationError(semSegredos(resp.errorMessage));
    const QString text = resp.text();
    if (resp.status != 200) {
        const QString prefix = QStringLiteral("O Serviço (%1) falhou. Código: %2 Mensagem: ").arg(FServico).arg(resp.status);
        if (text.isEmpty())
            throw IntegrationError(prefix + QStringLiteral("Erro desconhecido"));
        throw IntegrationError(semSegredos(prefix + messageMember(text)));
    }
    FMSGRetorno = text;
}

void TFMXEcoTrace::ExecutaServico(TIntegracao op, const QString &AToken, const QString &ABody)
{
    FIntegracao = op;
    DefineServico(recursos().ProcuraRecurso(resourceName(op)));
    FMSGRetorno = RequisicaoHTTP(AToken, ABody);
}

void TFMXEcoTrace::ExecutaServicoIA(TIntegracao op, const QString &AToken, const QString &AQuery)
{
    FIntegracao = op;
    DefineServico(recursos().ProcuraRecurso(resourceName(op)));
    RequisicaoREST(AToken, AQuery);
}

// --- the call log -------------------------------------------------------------------------

void TFMXEcoTrace::GravaLogIntegracao(const QString &AEnviado, const QString &ARetorno, const QString &ASituacao)
{
    if (ARetorno.trimmed().isEmpty() || (FDataBaseNameLog.isEmpty() && !FIsDBX))
        return;

    QString situacao;
    QString mensagem;
    QString jsonRetorno;
    QString identificador = FIdentificador;
    if (const auto o = readObject(ARetorno)) {
        jsonRetorno = ARetorno;
        if (o->contains(QLatin1String("msg")))
            mensagem = valueText(o->value(QLatin1String("msg")));
        else if (FIsDBX)
            mensagem = ARetorno;
        else if (o->contains(QLatin1String("error")))
            mensagem = valueText(o->value(QLatin1String("error")));
        else
            return; // neither "msg" nor "error": no row
        if (FIsDBX) {
            situacao = kExecutada;
        } else {
            if (!o->contains(QLatin1String("success")))
                return;
            const QString success = valueText(o->value(QLatin1String("success")));
            situacao = (!success.isEmpty() && success != QLatin1String("false")) ? kExecutada : kFalha;
        }
    } else {
        mensagem = ARetorno;
        situacao = kFalha;
    }
    if (!ASituacao.isEmpty())
        situacao = ASituacao;
    if (FIntegracao == TIntegracao::tiCodigoDeBarra) {
        identificador = FSeqCodBarras + FBandaCodBarras + FLoteCodBarras;
        if (situacao == kExecutada)
            mensagem = QStringLiteral("Código Solicitado com Sucesso");
    }
    if (FIsDBX) {
        switch (FIntegracao) {
        case TIntegracao::tiCorrelacionamento:
        case TIntegracao::tiClassificacaoAbate:
        case TIntegracao::tiPesoResgate:
        case TIntegracao::tiConsultaSequencialIA:
            break;
        default:
            situacao.clear();
            identificador.clear();
        }
    }

    const int id = FRecursoAPI ? FRecursoAPI->ULTIMOIDINTEGRACAO() : 0;
    const QVariantMap params{
        {QStringLiteral("id_integracao_recurso"), qint64(id)},
        {QStringLiteral("datahora"), io::Clock::current().now().toString(QStringLiteral("dd/MM/yyyy  hh:mm:ss"))},
        {QStringLiteral("identificador"), identificador},
        {QStringLiteral("chave"), qint64(id)},
        {QStringLiteral("situacao"), situacao},
        {QStringLiteral("json_envio"), semSegredos(AEnviado)},
        {QStringLiteral("json_retorno"), semSegredos(jsonRetorno)},
        {QStringLiteral("mensagem_retorno"), semSegredos(mensagem)},
    };
    db::Database *db = detail::databaseOf(FDataBaseNameLog, FIsDBX ? FSQLConnection.data() : nullptr);
    if (!db)
        return;
    // The log never fails the operation; inside an open transaction a failed call must not
    // spoil the caller's work either.
    const bool emTransacao = db->inTransaction();
    try {
        if (emTransacao)
            db->execute(QStringLiteral("SAVEPOINT integracao_log"));
        db->execute(QStringLiteral("CALL pkg_integracao_log.inserir_log_ecotrace(:id_integracao_recurso, :datahora, "
                                   ":identificador, :chave, :situacao, :json_envio, :json_retorno, :mensagem_retorno)"),
                    params);
        if (emTransacao)
            db->execute(QStringLiteral("RELEASE SAVEPOINT integracao_log"));
    } catch (const std::exception &e) {
        qWarning("integration call log not written: %s", qUtf8Printable(semSegredos(errorText(e))));
        if (emTransacao) {
            try {
                db->execute(QStringLiteral("ROLLBACK TO SAVEPOINT integracao_log"));
            } catch (const std::exception &) {
            }
        }
    }
}

// --- the common scheme --------------------------------------------------------------------

bool TFMXEcoTrace::enviaComTentativas(TIntegracao op, const QString &body, bool relancaUltimaFalha)
{
    m_ultimoEnvio = ResultadoEnvio{};
    for (int tentativa = 1; tentativa <= 3; ++tentativa) {
        m_ultimoEnvio.tentativas = tentativa;
        try {
            const QString token = AutenticacaoExceptionEcoTraceMETODO();
            ExecutaServico(op, token, body);
            GravaLogIntegracao(body, FMSGRetorno);
            m_ultimoEnvio.desfecho = ResultadoEnvio::Desfecho::Entregue;
            m_ultimoEnvio.resposta = FMSGRetorno;
            m_ultimoEnvio.motivo.clear();
            return true;
        } catch (const SemResposta &e) {
            // Sending it again could hand the service a second copy.
            const QString msg = semSegredos(errorText(e));
            GravaLogIntegracao(body, JSONFalha(msg), kSemResposta);
            m_ultimoEnvio.desfecho = ResultadoEnvio::Desfecho::SemResposta;
            m_ultimoEnvio.motivo = msg;
            if (relancaUltimaFalha)
                throw IntegrationError(msg);
            return false;
        } catch (const std::exception &e) {
            const QString msg = semSegredos(errorText(e));
            GravaLogIntegracao(body, JSONFalha(msg));
            m_ultimoEnvio.desfecho = ResultadoEnvio::Desfecho::Falhou;
            m_ultimoEnvio.motivo = msg;
            if (relancaUltimaFalha && tentativa == 3)
                throw IntegrationError(msg);
        }
    }
    return false;
}

bool TFMXEcoTrace::enviaRegistroUnico(TIntegracao op, db::Query *ds, const TMapeamentoDadosParaJSON &lista,
                                      const QString &nomeMetodo, bool ultimoRegistro)
{
    FIntegracao = op;
    m_metodo = QStringLiteral("POST");
    m_ultimoEnvio = ResultadoEnvio{};
    recursos().ProcuraRecurso(resourceName(op));
    if (ds && ultimoRegistro)
        ds->last();
    const QString body = MontaJSONRegistro(ds, lista);
    if (body.isEmpty()) {
        m_ultimoEnvio.motivo = QStringLiteral("Não foi possível gerar o JSON em %1.").arg(nomeMetodo);
        GravaLogIntegracao(QStringLiteral("Problema com a geração do JSON em ") + nomeMetodo,
                           QStringLiteral("{\"msg\":\"Não foi possível gerar o JSON em %1.\",\"success\":false}").arg(nomeMetodo));
        return false;
    }
    return enviaComTentativas(op, body);
}

// --- operations ---------------------------------------------------------------------------

bool TFMXEcoTrace::ConsultaSequencialMETODO_IA(const QDate &ADataAbate, const QString &ASequencia, int ABanda,
                                               QString &ARetorno)
{
    FIntegracao = TIntegracao::tiConsultaSequencialIA;
    recursos().ConsultaSequencialIA();
    ARetorno.clear();
    // The values are digits and a date; encoding them leaves those as they are and keeps a
    // stray character of a typed badge from changing the query.
    const QString query = QStringLiteral("sequenceNr=") + percent(ASequencia) + QStringLiteral("&sideNr=")
                          + QString::number(ABanda) + QStringLiteral("&slaughterDt=")
                          + ADataAbate.toString(QStringLiteral("yyyy-MM-dd"));
    for (int tentativa = 1; tentativa <= 3; ++tentativa) {
        try {
            const QString token = AutenticacaoExceptionEcoTraceMETODO_IA();
            ExecutaServicoIA(TIntegracao::tiConsultaSequencialIA, token, query);
            GravaLogIntegracao(query, FMSGRetorno);
            ARetorno = FMSGRetorno;
            return true;
        } catch (const std::exception &e) {
            GravaLogIntegracao(query, JSONFalha(semSegredos(errorText(e))));
        }
    }
    return false;
}

bool TFMXEcoTrace::EnviaClassificaoAbateEcotraceMETODO(db::Query *ADataSet)
{
    FIntegracao = TIntegracao::tiClassificacaoAbate;
    m_metodo = QStringLiteral("POST");
    m_ultimoEnvio = ResultadoEnvio{};
    recursos().EnviaClassificacaoAbate();
    if (!ADataSet)
        return false;
    bool enviou = false;
    while (!ADataSet->eof()) {
        try {
            const QString body = MontaJSONRegistro(ADataSet, MapeamentoClassificacaoAbate);
            if (!body.isEmpty() && body != QLatin1String("[]")) {
                if (enviaComTentativas(TIntegracao::tiClassificacaoAbate, body))
                    enviou = true;
            } else {
                m_ultimoEnvio.motivo = QStringLiteral("Não foi possível gerar o JSON em EnviaClassificacaoAbateMETODO.");
                recursos().EnviaClassificacaoAbate();
                GravaLogIntegracao(QStringLiteral("Problema com a geração do JSON em EnviaClassificacaoAbateMETODO"),
                                   QStringLiteral("{\"msg\":\"Não foi possível gerar o JSON em "
                                                  "EnviaClassificacaoAbateMETODO.\",\"success\":false}"));
            }
        } catch (...) {
            ADataSet->next();
            throw;
        }
        ADataSet->next();
    }
    return enviou;
}

bool TFMXEcoTrace::AtualizaPesoResgateEcotraceMETODO(db::Query *ADataSet)
{
    return enviaRegistroUnico(TIntegracao::tiPesoResgate, ADataSet, MapeamentoPesoResgate,
                              QStringLiteral("AtualizaPesoResgateMETODO"));
}

bool TFMXEcoTrace::AtualizaPesoEcotraceMETODO(db::Query *ADataSet)
{
    return enviaRegistroUnico(TIntegracao::tiAtualizaPeso, ADataSet, MapeamentoAtualizaPeso,
                              QStringLiteral("AtualizaPesoMETODO"));
}

bool TFMXEcoTrace::CancelaPesoEcotraceMETODO(db::Query *ADataSet)
{
    return enviaRegistroUnico(TIntegracao::tiCancelaPeso, ADataSet, MapeamentoCancelaPeso,
                              QStringLiteral("CancelaPesoMETODO"), true);
}

bool TFMXEcoTrace::EnviaCorrelacionamentoAbateEcotraceMETODO(db::Query *ADataSet)
{
    FIntegracao = TIntegracao::tiCorrelacionamento;
    m_metodo = QStringLiteral("POST");
    const QString enviado = QStringLiteral("Problema com a geração do JSON em EnviaCorrelacionamentoAbateMETODO");
    QString body;
    try {
        recursos().EnviaCorrelacionamentoAbate();
        body = MontaJSONRegistro(ADataSet, MapeamentoCorrelacionamentoAbate);
    } catch (const std::exception &e) {
        GravaLogIntegracao(enviado, QStringLiteral("{\"msg\":\"") + semSegredos(errorText(e))
                                        + QStringLiteral("\",\"success\":\"false\"}"));
        return false;
    }
    if (body.isEmpty()) {
        GravaLogIntegracao(enviado, QStringLiteral("{\"msg\":\"Não foi possível gerar o JSON em "
                                                   "EnviaCorrelacionamentoAbateMETODO.\",\"success\":\"false\"}"));
        return false;
    }
    return enviaComTentativas(TIntegracao::tiCorrelacionamento, body, true);
}

QString TFMXEcoTrace::MontaParametrosCodigoBarras(const QString &ABody)
{
    const auto body = json::parse(ABody);
    const json::Object *o = body ? body->object() : nullptr;
    auto member = [o](const char *name) {
        const json::Value *v = o ? o->find(QString::fromLatin1(name)) : nullptr;
        return v ? v->text() : QString();
    };
    const QString data = member("in_dt_abate");
    const QString sequencia = member("in_nr_sequencial");
    const QString lote = member("in_nr_lote_abate");
    const QString lado = member("in_nr_lado");
    FSeqCodBarras = QStringLiteral("Sequência: ") + sequencia;
    FLoteCodBarras = QStringLiteral(" Lote: ") + lote;
    FBandaCodBarras = QStringLiteral(" Banda: ") + lado;
    return QStringLiteral("in_dt_abate=") + percent(data) + QStringLiteral("&in_nr_sequencial=") + percent(sequencia)
           + QStringLiteral("&in_nr_lote_abate=") + percent(lote) + QStringLiteral("&in_nr_lado=") + percent(lado);
}

bool TFMXEcoTrace::SolicitaCodigoBarrasEcotraceMETODO(db::Query *ADataSet)
{
    FisMSGCodigoBarras = true;
    FIntegracao = TIntegracao::tiCodigoDeBarra;
    bool algum = false;
    if (!ADataSet) {
        FisMSGCodigoBarras = false;
        return false;
    }
    ADataSet->first();
    while (!ADataSet->eof()) {
        try {
            const QString body = MontaJSONRegistro(ADataSet, MapeamentoCodigoBarras);
            if (body.isEmpty()) {
                GravaLogIntegracao(QStringLiteral("Problema com a geração do JSON em SolicitaCodigoBarrasMETODO"),
                                   JSONFalha(QStringLiteral("Não foi possível gerar o JSON em SolicitaCodigoBarrasMETODO.")));
            } else {
                const QString query = MontaParametrosCodigoBarras(body);
                for (int tentativa = 1; tentativa <= 3; ++tentativa) {
                    QString recebido;
                    try {
                        const QString token = AutenticacaoExceptionEcoTraceMETODO();
                        m_metodo = QStringLiteral("GET");
                        FIntegracao = TIntegracao::tiCodigoDeBarra;
                        DefineServico(recursos().SolicitaCodigoBarras());
                        FMSGRetorno = RequisicaoHTTP(token, query);
                        recebido = FMSGRetorno;
                        GravaCodigoBarras(FMSGRetorno,
                                          ADataSet->fieldByName(QStringLiteral("ID_CARCACA_PESAGEM")).asInteger());
                        GravaLogIntegracao(query, FMSGRetorno);
                        algum = true;
                        break;
                    } catch (const std::exception &e) {
                        GravaLogIntegracao(recebido.isEmpty() ? query : recebido, JSONFalha(semSegredos(errorText(e))));
                    }
                }
                m_metodo = QStringLiteral("POST");
            }
        } catch (const std::exception &e) {
            GravaLogIntegracao(QStringLiteral("Ocorreu uma exceção na rotina de \"SolicitaCodigoBarrasEcotraceMETODO\". "),
                               JSONFalha(semSegredos(errorText(e))));
            break;
        }
        ADataSet->next();
    }
    FisMSGCodigoBarras = false;
    return algum;
}

void TFMXEcoTrace::GravaCodigoBarras(const QString &ARetorno, qint64 AIdCarcacaPesagem)
{
    if (FIsDBX)
        return;
    QString error;
    const auto resposta = readObject(ARetorno, &error);
    if (!resposta)
        throw IntegrationError(error);
    const auto o = readObject(valueText(resposta->value(QLatin1String("msg"))), &error);
    if (!o)
        throw IntegrationError(error);
    auto member = [&o](const char *name) {
        const QLatin1String key(name);
        if (!o->contains(key))
            throw IntegrationError(QStringLiteral("Membro %1 não encontrado no retorno").arg(key));
        return valueText(o->value(key));
    };
    QString data = member("dt_abate");
    const qsizetype t = data.indexOf(QLatin1Char('T'));
    if (t >= 0)
        data.truncate(t);
    data.replace(QLatin1Char('-'), QLatin1Char('/'));

    const QVariantMap params{
        {QStringLiteral("ID_CARCACA_PESAGEM"), AIdCarcacaPesagem},
        {QStringLiteral("CODIGO_BARRA"), member("cod_barra")},
        {QStringLiteral("DATA_ABATE"), FormataDataBR(data)},
        {QStringLiteral("SEQUENCIAL"), member("nr_sequencial")},
        {QStringLiteral("NUMERO_LOTE_ABATE"), member("nr_lote_abate")},
        {QStringLiteral("TIPO_SELO"), member("tipo_selo")},
        {QStringLiteral("PESO_VIVO"), member("pesoVivo")},
        {QStringLiteral("PESO_CARCACA"),
         o->contains(QLatin1String("pesoCarcaca")) ? QVariant(member("pesoCarcaca")) : QVariant(qint64(0))},
        {QStringLiteral("PESO_PAGADORIA"), member("pesoPagadoria")},
        {QStringLiteral("NUMERO_LADO"), member("nr_lado")},
    };
    db::Database *db = detail::databaseOf(FDataBaseNameLog, nullptr);
    if (!db)
        throw IntegrationError(QStringLiteral("Banco de dados %1 não encontrado").arg(FDataBaseNameLog));
    db->execute(QStringLiteral("INSERT INTO KARVO_PEC.CARCACA_PESAGEM_ECOTRACE (ID_CARCACA_PESAGEM, CODIGO_BARRA, "
                               "DATA_ABATE, SEQUENCIAL, NUMERO_LOTE_ABATE, TIPO_SELO, PESO_VIVO, PESO_CARCACA, "
                               "PESO_PAGADORIA, NUMERO_LADO) VALUES (:ID_CARCACA_PESAGEM, :CODIGO_BARRA, :DATA_ABATE, "
                               ":SEQUENCIAL, :NUMERO_LOTE_ABATE, :TIPO_SELO, :PESO_VIVO, :PESO_CARCACA, "
                               ":PESO_PAGADORIA, :NUMERO_LADO)"),
                params);
}

bool TFMXEcoTrace::EscalaAbateEcotraceMETODO(db::Query *ADataSet, db::Query *ANotaFiscalDS)
{
    FIntegracao = TIntegracao::tiEscalaAbate;
    m_metodo = QStringLiteral("POST");
    recursos().EscalaAbate();
    QStringList objetos;
    if (ADataSet) {
        ADataSet->first();
        while (!ADataSet->eof()) {
            const QString notas = MontaJSONLista(ANotaFiscalDS, MapeamentoNotaFiscal);
            objetos << MontaJSONRegistro(ADataSet, MapeamentoEscalaAbate, notas, true);
            ADataSet->next();
        }
    }
    QString body = objetos.join(QLatin1Char(',')).trimmed();
    if (body.endsWith(QLatin1Char(',')))
        body.chop(1);
    if (!objetos.isEmpty())
        body = QLatin1Char('[') + unescapeForSchedule(body) + QLatin1Char(']');
    if (body.isEmpty()) {
        GravaLogIntegracao(QStringLiteral("Problema com a geração do JSON em EscalaAbateEcotraceMETODO"),
                           QStringLiteral("{\"msg\":\"Não foi possível gerar o JSON em EscalaAbateEcotraceMETODO.\","
                                          "\"success\":false}"));
        return false;
    }
    return enviaComTentativas(TIntegracao::tiEscalaAbate, body);
}

bool TFMXEcoTrace::CancelaPesoMortoEcotraceMETODO()
{
    FIntegracao = TIntegracao::tiCancelaPesoMorto;
    m_metodo = QStringLiteral("POST");
    recursos().CancelaPesoMorto();
    const QString token = AutenticacaoEcoTraceMETODO();
    if (!token.isEmpty())
        ExecutaServico(TIntegracao::tiCancelaPesoMorto, token, QString());
    else
        GravaLogIntegracao(QStringLiteral("Problema com a geração do Token"), FMSGRetorno);
    return true;
}

} // namespace karvo::integration
