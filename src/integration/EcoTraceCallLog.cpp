// The call log: one row of the database's integration log per exchange.

#include "integration/UMetodosECOTRACE.h"

#include "integration/DatabaseAccess.h"
#include "integration/UFMXRecursosAPI.h"
#include "integration/UMetodosECOTRACE_p.h"
#include "platform/io/Clock.h"

namespace karvo::integration {

using namespace detail;

namespace {

const QString kExecutada = QStringLiteral("Executada");
const QString kFalha = QStringLiteral("Falha na Execução");

} // namespace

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

} // namespace karvo::integration
