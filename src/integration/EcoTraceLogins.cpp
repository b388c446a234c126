// The client's logins: the traceability service's (its token in the answer's "token") and the
// classification service's.

#include "integration/UMetodosECOTRACE.h"

#include "integration/UFMXAutenticacao.h"
#include "integration/UMetodosECOTRACE_p.h"
#include "platform/json/Json.h"
#include "platform/net/HttpClient.h"

#include <QUrl>

namespace karvo::integration {

using namespace detail;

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

} // namespace karvo::integration
