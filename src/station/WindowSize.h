#pragma once

// The station's window opens maximised, unless the deployment gives it a size: the environment
// variable KARVO_STATION_WINDOW_SIZE, else the key window_size of the group [station] of the
// module's settings file, as WIDTHxHEIGHT ("1366x768"). A value that is not a size is ignored.

#include <QSize>

#include <optional>

std::optional<QSize> configuredWindowSize();
// "1366x768" as a size; nullopt for anything else (a side below 200 pixels included).
std::optional<QSize> parseWindowSize(const QString &text);
