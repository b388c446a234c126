#pragma once

// The module's shared data module: the connection "Data_Base" on the host's session, the
// language dispatcher every form's translator links to, the grid library's localizer and
// the grid styles.

#include "module/GridLocalizer.h"

#include <QObject>

#include <memory>

namespace karvo::db {
class Database;
}
namespace karvo::lang {
class LanguageDispatcher;
}

class TDataModule_Library : public QObject
{
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject *parent = nullptr);
    ~TDataModule_Library() override;

    karvo::db::Database *Database1 = nullptr;
    karvo::lang::LanguageDispatcher *siLangDispatcher_Main = nullptr;
    GridLocalizer cxLocalizer;

    // Sets the database session's current company.
    void SetEmpresa(double codigo_empresa);

    // A connection of its own on the same session parameters for a worker thread, set up as
    // the module sets up a connection it opens itself (role, national settings) and working
    // for the session's current company.
    std::unique_ptr<karvo::db::Database> AbreConexaoTrabalho();

    // Sets up a connection the module opened itself: the application role, the national
    // settings and the company.
    static void PreparaSessao(karvo::db::Database &db, double company);
    // Makes PreparaSessao for that company the set-up of every connection made from the
    // module's session (workers, label runs, traceability reports, reconnections).
    void InstalaPreparacaoSessao(double company);

    // The grids' fonts and colours ("Verdana", 11 pixels); sheet "Default" or "Default2".
    static QString gridStyleSheet(const QString &sheet = QStringLiteral("Default"));

private:
    void DataModuleCreate();
    void Database1AfterConnect(karvo::db::Database &db);
};
