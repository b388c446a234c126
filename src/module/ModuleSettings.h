#pragma once

#include "platform/db/ConnectionLimits.h"

#include <QString>

// Deployment settings of the module, kept outside the program: the environment first, then
// the module's settings file (QSettings, organisation "karvo", application "pesagemdif").
namespace ModuleSettings {
// The password of the application role; empty when the deployment relies on the login's own rights.
QString rolePassword();

// The bounds on every database wait and the number of statements a connection keeps prepared
// (section "database" of the settings file, or the KARVO_DB_* environment variables); a missing
// or invalid value keeps its default.
karvo::db::ConnectionLimits connectionLimits();
} // namespace ModuleSettings
