/*
 * Prepares one lookup query per object and runs it again for each resource name asked for,
 * returning the path stored for it. The API's name and key are bound once at construction, so only
 * the resource name changes between runs. Each run also replaces the remembered resource key,
 * which callers must therefore read before the next lookup.
 */
#include "integration/UFMXRecursosAPI.h"

#include "integration/DatabaseAccess.h"

namespace karvo::integration {

namespace {

// The API's name and key are bound like every other value (a name holding a quote cannot
// break the statement).
const char *const kLookupSql =
    "SELECT R.ID_INTEGRACAO_RECURSO, A.ID_INTEGRACAO_API, R.NOME_RECURSO, R.STORED_PROCEDURE\n"
    "  FROM KARVO_MAT.INTEGRACAO_RECURSO R\n"
    "  JOIN KARVO_MAT.INTEGRACAO_API A ON A.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API\n"
    " WHERE Upper(A.NOME) = :NOME_API\n"
    "   AND R.NOME_RECURSO = :NOME_RECURSO\n"
    "   AND :ID_INTEGRACAO_API = 0\n"
    "UNION ALL\n"
    "SELECT R.ID_INTEGRACAO_RECURSO, A.ID_INTEGRACAO_API, R.NOME_RECURSO, R.STORED_PROCEDURE\n"
    "  FROM KARVO_MAT.INTEGRACAO_RECURSO R\n"
    "  JOIN KARVO_MAT.INTEGRACAO_API A ON A.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API\n"
    " WHERE A.ID_INTEGRACAO_API = :ID_INTEGRACAO_API\n"
    "   AND R.NOME_RECURSO = :NOME_RECURSO";

} // namespace

TFMXRecursosAPI::TFMXRecursosAPI(const QString &ADBNAME, const QString &ANomeAPI, int AIDAPI)
    : FDBNAME(ADBNAME), FNOMEAPI(ANomeAPI)
{
    prepare(AIDAPI);
}

TFMXRecursosAPI::TFMXRecursosAPI(db::Database *ASQLConnection, const QString &ANomeAPI, int AIDAPI)
    : FSQLConnection(ASQLConnection), FIsDBX(true), FNOMEAPI(ANomeAPI)
{
    prepare(AIDAPI);
}

// Defined here because unique_ptr needs the full db::Query type to delete it, and the header only
// declares that class.
TFMXRecursosAPI::~TFMXRecursosAPI() = default;

void TFMXRecursosAPI::prepare(int idAPI)
{
    auto q = detail::makeQuery(FDBNAME, FIsDBX ? FSQLConnection.data() : nullptr, QString::fromUtf8(kLookupSql));
    // Put in capitals to equal Upper(A.NOME). The name counts only when the key is 0; another key
    // switches that half of the union off.
    q->paramByName(QStringLiteral("NOME_API")).setAsString(FNOMEAPI.toUpper());
    q->paramByName(QStringLiteral("ID_INTEGRACAO_API")).setAsInteger(idAPI);
    (FIsDBX ? FBuscaRecursoDBX : FBuscaRecurso) = std::move(q);
}

QString TFMXRecursosAPI::ProcuraRecurso(const QString &ANomeRecurso)
{
    db::Query &q = FIsDBX ? *FBuscaRecursoDBX : *FBuscaRecurso;
    // The prepared query depends on the caller's database, so a connection destroyed since then is
    // caught before the query runs.
    if (FIsDBX && !FSQLConnection)
        throw IntegrationError(QStringLiteral("Conexão de banco de dados não informada"));
    q.close();
    q.paramByName(QStringLiteral("NOME_RECURSO")).setAsString(ANomeRecurso);
    q.open();
    QString path;
    // Cleared first, so that a failed lookup does not leave the previous resource's key behind.
    FULTIMOIDINTEGRACAO = 0;
    if (!q.isEmpty()) {
        q.first();
        FULTIMOIDINTEGRACAO = int(q.fieldByName(QStringLiteral("ID_INTEGRACAO_RECURSO")).asInteger());
        path = q.fieldByName(QStringLiteral("STORED_PROCEDURE")).asString().trimmed();
    }
    q.close();
    // A row whose path is blank after trimming is refused like a missing one, but its key has
    // already been stored by then.
    if (path.isEmpty())
        throw IntegrationError(QStringLiteral("%1 , Recurso não encontrado/não cadastrado").arg(ANomeRecurso));
    return path;
}

} // namespace karvo::integration
