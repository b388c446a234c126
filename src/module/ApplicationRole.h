#pragma once

// Enabling the application role with the deployment's secret, for the programs that open a
// station session on a raw connection (the host, the development tools). The module's own
// connections do the same through TDataModule_Library::PreparaSessao.

#include <QString>

typedef struct pg_conn PGconn;

namespace karvo::db {
class Database;
}

namespace ApplicationRole {

// Enables the application role on conn with the configured secret (ModuleSettings::rolePassword);
// with none configured the session keeps the login's own rights. False, with the server's text
// in error, when the server refuses.
bool enable(PGconn *conn, QString &error);

// Makes every connection database opens enable the application role first; a refusal fails the
// connection with the server's text.
void enableOnConnect(karvo::db::Database &database);

} // namespace ApplicationRole
