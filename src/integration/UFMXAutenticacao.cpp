/*
 * Loads one API's stored user, password and URL, plus the company's tax number, in a single pass
 * while the object is constructed. Both constructors store their database source first and then
 * share the same reading step, which queries the company, then the API, and last cuts the URL into
 * host and port. Changing the database source afterwards does not query again, so the values
 * already read stay as they were.
 */
#include "integration/UFMXAutenticacao.h"

#include "integration/DatabaseAccess.h"

namespace karvo::integration {

TFMXAutenticacao::TFMXAutenticacao(const QString &ADBNAME, int ACodigoEmpresa, const QString &ANomeAPI, int AIDAPI)
    : FDBNAME(ADBNAME)
{
    read(ACodigoEmpresa, ANomeAPI, AIDAPI);
}

TFMXAutenticacao::TFMXAutenticacao(db::Database *ASQLConnection, int ACodigoEmpresa, const QString &ANomeAPI,
                                   int AIDAPI)
    : FSQLConnection(ASQLConnection), FIsDBX(true)
{
    read(ACodigoEmpresa, ANomeAPI, AIDAPI);
}

void TFMXAutenticacao::setDBNAME(const QString &v)
{
    if (v == FDBNAME)
        return;
    // A name and a connection exclude each other: choosing one drops the other, and FIsDBX tells
    // which is in force.
    FDBNAME = v;
    FSQLConnection = nullptr;
    FIsDBX = false;
}

void TFMXAutenticacao::setSQLCONNECTION(db::Database *v)
{
    if (v == FSQLConnection)
        return;
    FSQLConnection = v;
    FIsDBX = true;
    FDBNAME.clear();
}

TFMXAutenticacao::HostPort TFMXAutenticacao::splitUrl(const QString &url)
{
    const qsizetype slashes = url.indexOf(QLatin1String("//"));
    const QString rest = slashes >= 0 ? url.mid(slashes + 2) : url.mid(1);
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {rest, QString()};
    return {rest.left(colon), rest.mid(colon + 1, 10)};
}

void TFMXAutenticacao::read(int codigoEmpresa, const QString &nomeAPI, int idAPI)
{
    // A QPointer becomes null once its database object is destroyed, so connection mode checks
    // that it still exists before querying. Name mode passes null and relies on FDBNAME.
    db::Database *conn = FIsDBX ? FSQLConnection.data() : nullptr;
    if (FIsDBX && !conn)
        throw IntegrationError(QStringLiteral("Conexão de banco de dados não informada"));

    auto empresa = detail::makeQuery(
        FDBNAME, conn, QStringLiteral("SELECT CGC FROM KARVO_FIS.EMPRESA WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA"));
    empresa->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(codigoEmpresa);
    empresa->open();
    QString cgc = empresa->isEmpty() ? QString() : empresa->fieldByName(QStringLiteral("CGC")).asString();
    empresa->close();
    // "12.345.678/0001-90" becomes "12345678000190"; an unknown company simply leaves the number
    // empty.
    cgc.remove(QLatin1Char('/')).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    FCNPJ = cgc;

    // With key 0 the first half finds the API by name; with key 7, say, that half is false and the
    // second matches by key. The name is bound as given, so it must already be in capitals to
    // equal Upper(NOME).
    auto api = detail::makeQuery(FDBNAME, conn,
                                 QStringLiteral("SELECT USUARIO,        SENHA,        URL   "
                                                "FROM KARVO_MAT.INTEGRACAO_API  WHERE Upper(NOME) = :NOME    "
                                                "AND :ID_INTEGRACAO_API = 0  UNION ALL SELECT USUARIO,        "
                                                "SENHA,        URL   FROM KARVO_MAT.INTEGRACAO_API  WHERE "
                                                "ID_INTEGRACAO_API = :ID_INTEGRACAO_API "));
    api->paramByName(QStringLiteral("NOME")).setAsString(nomeAPI);
    api->paramByName(QStringLiteral("ID_INTEGRACAO_API")).setAsInteger(idAPI);
    api->open();
    if (!api->isEmpty()) {
        api->first();
        FEMAIL = api->fieldByName(QStringLiteral("USUARIO")).asString();
        FSENHA = api->fieldByName(QStringLiteral("SENHA")).asString();
        FBASEURL = api->fieldByName(QStringLiteral("URL")).asString();
    }
    api->close();

    // Connection mode lets a blank URL through, and host and port then come out empty.
    if (!FIsDBX && FBASEURL.trimmed().isEmpty())
        throw IntegrationError(QStringLiteral("Atenção! URL não informada na API ECOTRACE"));

    const HostPort hp = splitUrl(FBASEURL);
    FHOST = hp.host;
    FPORTA = hp.port;
}

} // namespace karvo::integration
