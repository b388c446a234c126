#pragma once

#include <QString>

// Deployment settings of the module, kept outside the program: the environment first, then
// the module's settings file (QSettings, organisation "karvo", application "pesagemdif").
namespace ModuleSettings {
// The password of the application role; empty when the deployment relies on the login's own rights.
QString rolePassword();
} // namespace ModuleSettings
