#pragma once

// The resource catalogue of an outside API: the path of each operation on the service, found
// by the operation's name, and the key of the last resource found (which the call log records).

#include <QPointer>
#include <QString>

#include <memory>

namespace karvo::db {
class Database;
class Query;
}

namespace karvo::integration {

class TFMXRecursosAPI
{
public:
    // Name mode on the database named ADBNAME; AIDAPI 0 finds the API by ANomeAPI.
    TFMXRecursosAPI(const QString &ADBNAME, const QString &ANomeAPI, int AIDAPI);
    // Connection mode on ASQLConnection (not owned).
    TFMXRecursosAPI(db::Database *ASQLConnection, const QString &ANomeAPI, int AIDAPI);
    ~TFMXRecursosAPI();
    TFMXRecursosAPI(const TFMXRecursosAPI &) = delete;
    TFMXRecursosAPI &operator=(const TFMXRecursosAPI &) = delete;

    db::Database *SQLConnection() const { return FSQLConnection; }
    bool IsDBX() const { return FIsDBX; }
    const QString &DBNAME() const { return FDBNAME; }
    const QString &NOMEAPI() const { return FNOMEAPI; }
    int ULTIMOIDINTEGRACAO() const { return FULTIMOIDINTEGRACAO; }

    QString EnviaCorrelacionamentoAbate() { return ProcuraRecurso(QStringLiteral("EnviaCorrelacionamentoAbate")); }
    QString EnviaClassificacaoAbate() { return ProcuraRecurso(QStringLiteral("EnviaClassificacaoAbate")); }
    QString SolicitaCodigoBarras() { return ProcuraRecurso(QStringLiteral("SolicitaCodigoBarras")); }
    QString AtualizaPesoResgate() { return ProcuraRecurso(QStringLiteral("AtualizaPesoResgate")); }
    QString EscalaAbate() { return ProcuraRecurso(QStringLiteral("EscalaAbate")); }
    QString CancelaPeso() { return ProcuraRecurso(QStringLiteral("CancelaPeso")); }
    QString CancelaPesoMorto() { return ProcuraRecurso(QStringLiteral("CancelaPesoMorto")); }
    QString AtualizaPeso() { return ProcuraRecurso(QStringLiteral("AtualizaPeso")); }
    QString ConsultaSequencialIA() { return ProcuraRecurso(QStringLiteral("ConsultaSequencial")); }

    // The path of the resource named ANomeRecurso; raises "<name> , Recurso não
    // encontrado/não cadastrado" when the catalogue has none (or an empty path).
    QString ProcuraRecurso(const QString &ANomeRecurso);

private:
    void prepare(int idAPI);

    QPointer<db::Database> FSQLConnection;
    std::unique_ptr<db::Query> FBuscaRecursoDBX;
    bool FIsDBX = false;
    QString FDBNAME;
    QString FNOMEAPI;
    int FULTIMOIDINTEGRACAO = 0;
    std::unique_ptr<db::Query> FBuscaRecurso;
};

} // namespace karvo::integration
