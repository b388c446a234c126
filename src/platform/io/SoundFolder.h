#pragma once

// Where the module's sound files are: the folder of KARVO_SOUND_DIR, else the key sounds/folder
// of the settings file, else the sounds installed with the module (share/karvo/sounds of the
// installation the program or library this code runs in belongs to, found also when the
// installation is moved to another prefix as a whole), else those of the build tree.

#include <QString>

namespace karvo::io::sounds {

QString folder();

// One sound file: the key sounds/<key> (a path; a bare file name is taken from folder()), else
// defaultName in folder(). A plant replaces a sound by naming its own file there.
QString file(const QString &key, const QString &defaultName);

} // namespace karvo::io::sounds
