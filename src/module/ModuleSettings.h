#pragma once

#include "platform/db/ConnectionLimits.h"

#include <QString>

// Deployment settings of the module, kept outside the program: the environment first, then
// the module's settings file (QSettings, organisation "karvo", application "pesagemdif").
namespace ModuleSettings {
// The application secret that enables the application role on every session of the station
// (module and host); empty when the deployment relies on the login's own rights.
QString rolePassword();

// The bounds on every database wait and the number of statements a connection keeps prepared
// (section "database" of the settings file, or the KARVO_DB_* environment variables); a missing
// or invalid value keeps its default.
karvo::db::ConnectionLimits connectionLimits();

// The folder of the station's sounds: KARVO_SOUND_DIR, else the key sounds/folder, else the
// sounds installed with the module (share/karvo/sounds of its installation, found from the
// program or library this code runs in), else those of the build tree.
QString soundFolder();
// One sound file: the key sounds/<key> (a path; a bare file name is taken from soundFolder()),
// else defaultName in soundFolder(). A plant replaces a sound by naming its own file there.
QString soundFile(const QString &key, const QString &defaultName);

// How long the scale may stay silent while weighing is on before the station says so and
// registers nothing (KARVO_SCALE_NO_READING_MS, else the key scale/no_reading_limit_ms;
// default 3000 ms, at least 200).
int scaleSilenceLimitMs();
} // namespace ModuleSettings
