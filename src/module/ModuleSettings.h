#pragma once

#include "platform/db/ConnectionLimits.h"

#include <QString>

// Deployment settings of the module, kept outside the program: the environment first, then
// the settings file of the package (karvo::io::settings, /etc/xdg/karvo/pesagemdif.conf).
namespace ModuleSettings {
// The application secret that enables the application role on every session of the station
// (module and host); empty when the deployment relies on the login's own rights, or when the
// settings file holding it can be read by every user (see settingsProblem()).
QString rolePassword();

// The plant database's connection string: KARVO_CONNINFO, else conninfo of [database].
QString conninfo();

// The bounds on every database wait and the number of statements a connection keeps prepared
// (section "database" of the settings file, or the KARVO_DB_* environment variables); a missing
// or invalid value keeps its default.
karvo::db::ConnectionLimits connectionLimits();

// What a technician reads when the session cannot be set up for lack of a secret: where the
// secret is looked for and what was refused in the settings file.
QString secretHint();
} // namespace ModuleSettings
