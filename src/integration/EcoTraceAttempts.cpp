// The common scheme of the report operations: one body sent with up to three attempts, each with
// its own login, and how the last send ended.

#include "integration/UMetodosECOTRACE.h"

#include "integration/UFMXRecursosAPI.h"
#include "integration/UMetodosECOTRACE_p.h"
#include "platform/db/Query.h"

namespace karvo::integration {

using namespace detail;

const QString TFMXEcoTrace::kSemResposta = QStringLiteral("Sem Resposta");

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

} // namespace karvo::integration
