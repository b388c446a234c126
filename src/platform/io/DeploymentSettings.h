#pragma once

// The deployment's settings file, one for every program of the package (the host, the module,
// karvo-check, karvo-label; karvo-db-upgrade reads it the same way):
// /etc/xdg/karvo/pesagemdif.conf, or the file named by KARVO_SETTINGS_FILE. INI form: "[group]"
// lines, "key=value" lines (the value as it stands, blanks around it removed, one pair of
// surrounding double quotes taken off), lines starting with '#' or ';' are comments.
//
// The file is read as ~/.pgpass is: a file that every user of the computer may write is not
// read at all, and the application secret of a file that every user may read is not used;
// either is said once on standard error and by problem().

#include <QString>

namespace karvo::io::settings {

// Where the settings file is looked for.
QString filePath();

// The value of "group/key" in the settings file; empty when missing or refused.
QString fileValue(const QString &key);

// The environment variable env when it is set and not empty, else fileValue(key).
QString value(const char *env, const QString &key);

// As value(), for a secret: a file readable by every user does not give its secret.
QString secret(const char *env, const QString &key);

// What was refused in the settings file and how to mend it; empty when nothing was.
QString problem();

// The file is read again at the next call (a test that writes another file).
void reload();

} // namespace karvo::io::settings
