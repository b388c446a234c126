// The barcode of a carcass: asked of the service record by record and stored as the service returned it.

#include "integration/UMetodosECOTRACE.h"

#include "integration/DatabaseAccess.h"
#include "integration/UFMXRecursosAPI.h"
#include "integration/UMapeamentoDadosParaJSON.h"
#include "integration/UMetodosECOTRACE_p.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/json/Json.h"

namespace karvo::integration {

using namespace detail;

QString FormataDataBR(const QString &AData)
{
    // 1-based positions; a part beyond the text is empty.
    return AData.mid(8, 2) + QLatin1Char('/') + AData.mid(5, 2) + QLatin1Char('/') + AData.mid(0, 4);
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

} // namespace karvo::integration
