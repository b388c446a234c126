// One exchange with a service: the request of an operation, sent, and its answer or its failure.

#include "integration/UMetodosECOTRACE.h"

#include "integration/UFMXAutenticacao.h"
#include "integration/UFMXRecursosAPI.h"
#include "integration/UMetodosECOTRACE_p.h"
#include "platform/net/HttpClient.h"

#include <QUrl>

namespace karvo::integration {

using namespace detail;

// Returns the answer's text only on success; every other outcome leaves as an exception. ABody is
// the query string for GET and the JSON body for other methods. FServico, m_metodo and FIntegracao
// must be set beforehand, as they decide the address, the verb and the error's wording.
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
    // A POST that went out but got no answer may have taken effect, so it gets its own exception
    // type to keep it from being repeated. A GET, a cancelled exchange or a request that never
    // left falls through to the ordinary error below.
    if (!resp.answered && resp.requestSent && !resp.cancelled && m_metodo != QLatin1String("GET")) {
        throw SemResposta(QStringLiteral("Sem resposta do serviço (%1): o pedido foi enviado e pode ter sido recebido; "
                                         "não é enviado de novo")
                              .arg(resp.errorMessage));
    } else if (!resp.answered) {
        error = socketText(resp.errorMessage);
    } else if (resp.errorStatus()) {
        // The raw answer is the fallback text. If it is a JSON object, the first member found in
        // this order replaces it: {"code":7,"message":"x"} gives "x".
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

// Leaves the answer in FMSGRetorno instead of returning it, and changes that field only on
// success. AQuery is appended as it stands, so the caller must have encoded it.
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
    // Stricter than RequisicaoHTTP: any status but 200 is a failure, even 204.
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
    // The operation and its service path must be in place before the request, which reads both.
    // The verb is not set here: the caller assigns m_metodo first. If the request throws,
    // FMSGRetorno keeps its earlier text.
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

} // namespace karvo::integration
