#pragma once

// The folders of the user running the station where its working files go, so that nothing is
// left in a folder every user shares (/tmp) and removing the package leaves no file of its own.

#include <QString>

namespace karvo::io {

// Files that live only while the station runs: $XDG_RUNTIME_DIR/karvo (removed when the user's
// session ends); the cache folder when the session has no runtime folder. Created, mode 0700.
QString runtimeFolder();

// Files the station keeps between runs but could do without: $XDG_CACHE_HOME/karvo, else
// ~/.cache/karvo. Created, mode 0700.
QString cacheFolder();

} // namespace karvo::io
