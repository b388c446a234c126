/*
 * Prepares database sessions for the module and loads its grid texts. A connection that Database1
 * opens itself goes through its afterConnect handler, which takes the company from the connection
 * parameters; worker connections run the set-up installed by InstalaPreparacaoSessao, which
 * carries the company given to it. Both paths end in PreparaSessao. The installed set-up is static
 * state on Database, so it is shared beyond this object and the destructor clears it.
 */
#include "module/DataModuleLibrary.h"

#include "module/ModuleSettings.h"

#include "common/RotinasBanco.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/lang/LanguageDispatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

using karvo::db::Database;
using karvo::db::Query;

namespace {

// "DEFAULT COMPANY" as the module reads numbers: a decimal point or a decimal comma.
double companyFromParams(const Database &db)
{
    const QString text = db.paramValue(QStringLiteral("DEFAULT COMPANY")).trimmed();
    bool ok = false;
    // The C locale goes first because a point is ambiguous: "1.500" reads as 1.5 here, while the
    // Brazilian locale would take the point as a thousands separator. "2,5" fails here and is read
    // as 2.5 below.
    double value = QLocale::c().toDouble(text, &ok);
    if (!ok)
        value = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(text, &ok);
    // Missing, empty or unreadable text gives company 1.
    return ok ? value : 1.0;
}

} // namespace

TDataModule_Library::TDataModule_Library(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DataModule_Library"));
    // Every connection the module makes or adopts from here on is bounded by the deployment's limits.
    karvo::db::ConnectionLimits::setDefaults(ModuleSettings::connectionLimits());
    Database1 = new Database(kDataBase, this);
    Database1->setObjectName(QStringLiteral("Database1"));
    Database1->afterConnect = [this](Database &db) { Database1AfterConnect(db); };
    siLangDispatcher_Main = new karvo::lang::LanguageDispatcher(this);
    siLangDispatcher_Main->setObjectName(QStringLiteral("siLangDispatcher_Main"));
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library()
{
    // The set-up is this library's code: nothing may call it once the module is gone.
    Database::setSessionSetup({});
}

void TDataModule_Library::InstalaPreparacaoSessao(double company)
{
    // The company is captured by value, so a change of company needs a new call, as SetEmpresa
    // makes.
    Database::setSessionSetup([company](Database &db) { PreparaSessao(db, company); });
}

void TDataModule_Library::DataModuleCreate()
{
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("traducaodevexpress.ini"));
    // Index 1 is the file's second section, or the first if there is only one. The result is not
    // checked: after a failed load the grids' texts come from the fallbacks given to text().
    cxLocalizer.loadFromFile(path, 1);
}

void TDataModule_Library::SetEmpresa(double codigo_empresa)
{
    // This covers connections made later; the query below changes the session already open under
    // kDataBase.
    InstalaPreparacaoSessao(codigo_empresa);
    Query q;
    q.setDatabaseName(kDataBase);
    q.setSql(QStringLiteral("CALL pkg_karvo.set_empresa(:empresa)"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(codigo_empresa);
    q.execSql();
}

void TDataModule_Library::PreparaSessao(Database &db, double company)
{
    // Bound to the connection passed in, not to the name kDataBase, because db may be a worker's
    // own connection.
    Query q(&db, QString());
    const QString password = ModuleSettings::rolePassword();
    if (!password.isEmpty()) {
        // The application role is enabled only with its password, which the server checks.
        q.setSql(QStringLiteral("SELECT karvo.habilita_role_aplicacao(:senha)"));
        q.paramByName(QStringLiteral("senha")).setAsString(password);
        q.execSql();
    }
    q.setSql(QStringLiteral("CALL karvo.set_nls_parameters()"));
    q.execSql();
    q.setSql(QStringLiteral("CALL pkg_karvo.set_empresa(:empresa)"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(company);
    q.execSql();
}

void TDataModule_Library::Database1AfterConnect(Database &db)
{
    PreparaSessao(db, companyFromParams(db));
}

std::unique_ptr<Database> TDataModule_Library::AbreConexaoTrabalho()
{
    // openWorker() runs the module's session set-up (InstalaPreparacaoSessao).
    return Database1->openWorker();
}

QString TDataModule_Library::gridStyleSheet(const QString &sheet)
{
    QString css = QStringLiteral(
        "QTableView { font-family: Verdana; font-size: 11px; background: #FFFFFF; alternate-background-color: #F2F2F2;"
        " selection-background-color: #0A246A; selection-color: #FFFFFF; gridline-color: #C0C0C0; }"
        "QHeaderView::section { font-family: Verdana; font-size: 11px; background: #D4D0C8; padding: 2px; }");
    // Any name other than "Default2" gets the base rules alone.
    if (sheet == QLatin1String("Default2"))
        css += QStringLiteral("QHeaderView::section:horizontal { border-bottom: 1px solid #808080; }");
    return css;
}
