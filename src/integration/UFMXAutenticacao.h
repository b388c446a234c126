#pragma once

// The credentials and base address of an outside API, and the company's tax number that the
// service wants at login, read from the integration registry.

#include <QPointer>
#include <QString>

namespace karvo::db {
class Database;
}

namespace karvo::integration {

class TFMXAutenticacao
{
public:
    // Name mode: reads through the database named ADBNAME. AIDAPI 0 finds the API by name.
    TFMXAutenticacao(const QString &ADBNAME, int ACodigoEmpresa, const QString &ANomeAPI, int AIDAPI);
    // Connection mode: reads through ASQLConnection (not owned).
    TFMXAutenticacao(db::Database *ASQLConnection, int ACodigoEmpresa, const QString &ANomeAPI, int AIDAPI);

    const QString &EMAIL() const { return FEMAIL; }
    void setEMAIL(const QString &v) { FEMAIL = v; }
    const QString &SENHA() const { return FSENHA; }
    void setSENHA(const QString &v) { FSENHA = v; }
    const QString &CNPJ() const { return FCNPJ; }
    void setCNPJ(const QString &v) { FCNPJ = v; }
    const QString &DBNAME() const { return FDBNAME; }
    void setDBNAME(const QString &v);
    const QString &PORTA() const { return FPORTA; }
    void setPORTA(const QString &v) { FPORTA = v; }
    const QString &HOST() const { return FHOST; }
    void setHOST(const QString &v) { FHOST = v; }
    const QString &BASEURL() const { return FBASEURL; }
    void setBASEURL(const QString &v) { FBASEURL = v; }
    db::Database *SQLCONNECTION() const { return FSQLConnection; }
    void setSQLCONNECTION(db::Database *v);

    // The host and port parts of a base URL.
    struct HostPort
    {
        QString host;
        QString port;
    };
    static HostPort splitUrl(const QString &url);

private:
    void read(int codigoEmpresa, const QString &nomeAPI, int idAPI);

    QString FEMAIL;
    QString FSENHA;
    QString FCNPJ;
    QString FDBNAME;
    QString FPORTA;
    QString FHOST;
    QString FBASEURL;
    QPointer<db::Database> FSQLConnection;
    bool FIsDBX = false;
};

} // namespace karvo::integration
