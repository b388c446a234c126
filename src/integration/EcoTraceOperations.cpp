// The operations that send one record each (classification, weights and their cancellation, the
// correlation, the dead weight's cancellation) and the classification service's sequence lookup.

#include "integration/UMetodosECOTRACE.h"

#include "integration/UFMXRecursosAPI.h"
#include "integration/UMapeamentoDadosParaJSON.h"
#include "integration/UMetodosECOTRACE_p.h"
#include "platform/db/Query.h"

namespace karvo::integration {

using namespace detail;

// Makes up to three attempts, each with its own login and log entry, and returns at the first that
// succeeds. ARetorno is cleared up front and filled only just before returning true, so false
// comes with an empty text. Sequence 12 and side 1 give "sequenceNr=12&sideNr=1" ahead of the
// date.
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
            // The login sits inside the try, so a failed one uses up an attempt and is logged just
            // like a failed query.
            const QString token = AutenticacaoExceptionEcoTraceMETODO_IA();
            ExecutaServicoIA(TIntegracao::tiConsultaSequencialIA, token, query);
            GravaLogIntegracao(query, FMSGRetorno);
            ARetorno = FMSGRetorno;
            return true;
        } catch (const std::exception &e) {
            // The exception ends here so that the loop can go on; its text reaches the log but not
            // the caller.
            GravaLogIntegracao(query, JSONFalha(semSegredos(errorText(e))));
        }
    }
    return false;
}

// Sends one request per record, from the current record to the end; it does not rewind, so the
// caller chooses where to start. The result is true once at least one record went through: three
// records of which only the second is accepted still give true.
bool TFMXEcoTrace::EnviaClassificaoAbateEcotraceMETODO(db::Query *ADataSet)
{
    FIntegracao = TIntegracao::tiClassificacaoAbate;
    m_metodo = QStringLiteral("POST");
    // Drops the outcome of an earlier call, so that a null or exhausted dataset does not leave an
    // old reason behind.
    m_ultimoEnvio = ResultadoEnvio{};
    recursos().EnviaClassificacaoAbate();
    if (!ADataSet)
        return false;
    bool enviou = false;
    while (!ADataSet->eof()) {
        try {
            const QString body = MontaJSONRegistro(ADataSet, MapeamentoClassificacaoAbate);
            // An empty array counts as no body too. Such a record is logged and passed over, and
            // the loop goes on with the next one.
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
            // Moves past the failing record before rethrowing, so a caller that calls again with
            // the same dataset continues with the next record instead of meeting the same one.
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

// Handles only the current record. Failures while building the body are logged and answered with
// false; the sending stands outside the try, so an exception leaving enviaComTentativas reaches
// the caller.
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
    // A null dataset ends up here as well, because MontaJSONRegistro returns an empty text for it.
    if (body.isEmpty()) {
        GravaLogIntegracao(enviado, QStringLiteral("{\"msg\":\"Não foi possível gerar o JSON em "
                                                   "EnviaCorrelacionamentoAbateMETODO.\",\"success\":\"false\"}"));
        return false;
    }
    return enviaComTentativas(TIntegracao::tiCorrelacionamento, body, true);
}

bool TFMXEcoTrace::CancelaPesoMortoEcotraceMETODO()
{
    FIntegracao = TIntegracao::tiCancelaPesoMorto;
    m_metodo = QStringLiteral("POST");
    recursos().CancelaPesoMorto();
    // An empty token means the login failed without throwing; FMSGRetorno is then logged in place
    // of an exchange. An exception from ExecutaServico is not caught here and goes on to the
    // caller.
    const QString token = AutenticacaoEcoTraceMETODO();
    if (!token.isEmpty())
        ExecutaServico(TIntegracao::tiCancelaPesoMorto, token, QString());
    else
        GravaLogIntegracao(QStringLiteral("Problema com a geração do Token"), FMSGRetorno);
    return true;
}

} // namespace karvo::integration
