#pragma once

// The plant's client of the outside cattle-traceability service (the API named "ECOTRACE")
// and of the automatic carcass-classification service. Each operation builds its body from a
// dataset with its mapping list, logs in, sends with up to three attempts and records every
// attempt in the database's call log. The class's methods stand in UMetodosECOTRACE.cpp and in
// EcoTrace*.cpp, one concern a file (logins, requests, call log, attempts, operations, barcodes,
// schedule, answers).
//
// Threads: one client per use, created, used and freed on one thread. Every exchange waits for
// the service (at most the configured time-outs), so the station runs its uses on a worker
// thread with a connection of its own (see TraceabilityWorker.h), never on the screen's thread.
//
// Secrets: the password and the tokens of this client are replaced by "***" in every text that
// goes to the call log or into an error.

#include "integration/Integracao.h"
#include "integration/UDeDadosParaJSON.h"
#include "platform/db/Database.h" // QPointer<db::Database> wants the whole class

#include <QDate>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace karvo::db {
class Query;
}

namespace karvo::net {
class HttpClient;
struct HttpResponse;
}

namespace karvo::integration {

class TFMXRecursosAPI;
class TFMXAutenticacao;

// "dd/mm/yyyy" from "yyyy/mm/dd": characters 9-10, "/", 6-7, "/", 1-4.
QString FormataDataBR(const QString &AData);

// How the last send of the common scheme ended (the report operations: classification, weights,
// and the others that send one body with up to three attempts).
struct ResultadoEnvio
{
    enum class Desfecho {
        NaoEnviado, // nothing was sent (no body, no record)
        Entregue,   // the service answered the operation
        SemResposta, // the operation went out and no answer came: the service may have taken it
        Falhou,     // every attempt failed before the service could take the operation
    };
    Desfecho desfecho = Desfecho::NaoEnviado;
    int tentativas = 0;
    QString resposta; // the service's answer
    QString motivo;   // the last attempt's failure, or why no answer came
};

class TFMXEcoTrace
{
public:
    // Both arguments are accepted and not used: the address comes from the API row at every call.
    TFMXEcoTrace(const QString &ABaseURL, int APorta);
    ~TFMXEcoTrace();
    TFMXEcoTrace(const TFMXEcoTrace &) = delete;
    TFMXEcoTrace &operator=(const TFMXEcoTrace &) = delete;

    // Properties.
    const QString &SeqCodBarras() const { return FSeqCodBarras; }
    void setSeqCodBarras(const QString &v) { FSeqCodBarras = v; }
    const QString &LoteCodBarras() const { return FLoteCodBarras; }
    void setLoteCodBarras(const QString &v) { FLoteCodBarras = v; }
    const QString &BandaCodBarras() const { return FBandaCodBarras; }
    void setBandaCodBarras(const QString &v) { FBandaCodBarras = v; }
    const QString &Identificador() const { return FIdentificador; }
    void setIdentificador(const QString &v) { FIdentificador = v; }
    bool verificaAPIECOTRace() const { return FverificaAPIECOTRace; }
    void setverificaAPIECOTRace(bool v) { FverificaAPIECOTRace = v; }
    const QString &JSONEnvio() const { return FJSONEnvio; }
    void setJSONEnvio(const QString &v) { FJSONEnvio = v; }
    const QString &MSGRetorno() const { return FMSGRetorno; }
    void setMSGRetorno(const QString &v) { FMSGRetorno = v; }
    const QString &DataBaseNameLog() const { return FDataBaseNameLog; }
    // A new name makes a new catalogue with the current IdApiIntegracao and leaves connection mode.
    void setDataBaseNameLog(const QString &v);
    int CodigoEmpresaAutenticacao() const { return FCodigoEmpresaAutenticacao; }
    void setCodigoEmpresaAutenticacao(int v) { FCodigoEmpresaAutenticacao = v; }
    int IdApiIntegracao() const { return FIdApiIntegracao; }
    void setIdApiIntegracao(int v) { FIdApiIntegracao = v; }
    db::Database *SQLConexao() const { return FSQLConnection; }
    // A new connection clears DataBaseNameLog, enters connection mode and makes a new catalogue.
    void setSQLConexao(db::Database *v);
    bool IsDBX() const { return FIsDBX; }

    // Transport settings. The traceability family waits at most 1000 ms to connect and 1000 ms
    // between received data, and 10 s for a whole exchange; the classification family 30000 ms
    // each and 90 s for a whole exchange.
    void setTimeouts(int connectMs, int readMs, int totalMs = 10000);
    void setBearerTimeouts(int connectMs, int readMs, int totalMs = 90000);
    // Passwords and tokens go only over https://, or over http:// to this computer, unless the
    // deployment allows plain http:// (KARVO_INTEGRATION_ALLOW_HTTP=1, or integration/allow_plain_http
    // in the module's settings file). Elsewhere a login or an exchange fails before it is sent.
    void setPermiteHttp(bool v) { m_permiteHttp = v; }
    static bool permiteHttpSemCriptografia();

    // Certificate authorities trusted besides the system's for HTTPS (verification stays on).
    // Defaults to the PEM file named by the environment variable KARVO_INTEGRATION_CA_FILE.
    void setExtraCaCertificates(const QList<QSslCertificate> &certs);

    // Operations. All answer true or false; see each for what it raises.
    bool ConsultaSequencialMETODO_IA(const QDate &ADataAbate, const QString &ASequencia, int ABanda,
                                     QString &ARetorno);
    bool EnviaClassificaoAbateEcotraceMETODO(db::Query *ADataSet);
    bool AtualizaPesoResgateEcotraceMETODO(db::Query *ADataSet);
    bool EnviaCorrelacionamentoAbateEcotraceMETODO(db::Query *ADataSet);
    bool SolicitaCodigoBarrasEcotraceMETODO(db::Query *ADataSet);
    bool AtualizaPesoEcotraceMETODO(db::Query *ADataSet);
    bool EscalaAbateEcotraceMETODO(db::Query *ADataSet, db::Query *ANotaFiscalDS);
    bool CancelaPesoEcotraceMETODO(db::Query *ADataSet);
    bool CancelaPesoMortoEcotraceMETODO();

    // Logins; each answers the token.
    QString AutenticacaoEcoTraceMETODO();
    QString AutenticacaoExceptionEcoTraceMETODO();
    QString AutenticacaoExceptionEcoTraceMETODO_IA();

    // The call log row of one exchange (nothing for an empty response text). A situation given
    // replaces the one read from the response text.
    void GravaLogIntegracao(const QString &AEnviado, const QString &ARetorno, const QString &ASituacao = {});
    // Stores the barcode that the service returned for a carcass (name mode only).
    void GravaCodigoBarras(const QString &ARetorno, qint64 AIdCarcacaPesagem);

    // "{"msg":"<message>","success":false}", the message inserted as it stands.
    static QString JSONFalha(const QString &AMensagem);

    // The last send of the common scheme. An operation that went out and got no answer (a read
    // time-out, the connection closed unanswered) is not sent again: it is logged with the
    // situation kSemResposta and ends the attempts.
    const ResultadoEnvio &ultimoEnvio() const { return m_ultimoEnvio; }
    static const QString kSemResposta;

private:
    TFMXRecursosAPI &recursos();
    std::unique_ptr<TFMXAutenticacao> credenciais(int idApi);
    net::HttpClient &httpCliente();
    net::HttpClient &httpClienteIA();
    QString semSegredos(QString text) const;
    void guardaSegredo(const QString &secret);
    QString urlDoServico(const QString &servico, const QString &baseUrl) const;
    void exigeCanalSeguro(const QUrl &url) const;
    static QString juntaUrl(const QString &base, const QString &resource);

    void DefineServico(const QString &AServico) { FServico = AServico; }
    QString loginResponse(); // the traceability login's answer text; raises the login's failure texts
    QString tokenDaResposta(const QString &resposta);
    QString RequisicaoHTTP(const QString &AToken, const QString &ABody);
    void RequisicaoREST(const QString &AToken, const QString &AQuery);
    void ExecutaServico(TIntegracao op, const QString &AToken, const QString &ABody);
    void ExecutaServicoIA(TIntegracao op, const QString &AToken, const QString &AQuery);
    QString MontaParametrosCodigoBarras(const QString &ABody);

    // Steps 4 and 5 of the common scheme: up to three attempts, each with its own login.
    bool enviaComTentativas(TIntegracao op, const QString &body, bool relancaUltimaFalha = false);
    bool enviaRegistroUnico(TIntegracao op, db::Query *ds, const TMapeamentoDadosParaJSON &lista,
                            const QString &nomeMetodo, bool ultimoRegistro = false);

    bool FisMSGCodigoBarras = false;
    QString FSeqCodBarras;
    QString FLoteCodBarras;
    QString FBandaCodBarras;
    QString FIdentificador;
    bool FverificaAPIECOTRace = false;
    std::unique_ptr<net::HttpClient> FRestClient;
    QString FJSONEnvio;
    QString FMSGRetorno;
    QString FServico;
    QString FDataBaseNameLog;
    std::unique_ptr<TFMXRecursosAPI> FRecursoAPI;
    int FCodigoEmpresaAutenticacao = 0;
    int FIdApiIntegracao = 0;
    QPointer<db::Database> FSQLConnection;
    bool FIsDBX = false;
    TIntegracao FIntegracao = TIntegracao::tiCorrelacionamento;
    std::unique_ptr<net::HttpClient> RESTClient; // the classification family's client

    QString m_metodo = QStringLiteral("POST");
    QString m_baseUrl; // of the API row of the last traceability login
    int m_connectTimeoutMs = 1000;
    int m_readTimeoutMs = 1000;
    int m_totalTimeoutMs = 10000;
    int m_bearerConnectTimeoutMs = 30000;
    int m_bearerReadTimeoutMs = 30000;
    int m_bearerTotalTimeoutMs = 90000;
    QList<QSslCertificate> m_extraCa;
    bool m_permiteHttp = false;
    QStringList m_segredos;
    ResultadoEnvio m_ultimoEnvio;
};

} // namespace karvo::integration
