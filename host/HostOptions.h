#pragma once

#include <QString>
#include <QStringList>

struct HostOptions
{
    QString conninfo;   // libpq connection string
    int company = 1;
    int language = 1;   // 1 Portuguese, 2 Spanish, 3 English
    bool modal = true;
    QString library;    // path of the module; next to the host by default
    bool version = false; // print the version and whether the module loads, then exit
};

// Reads the command line; the connection string may also come from KARVO_CONNINFO (and
// libpq's own PG* variables fill what it leaves out). On failure error holds a usage line.
bool parseHostOptions(const QStringList &arguments, HostOptions &options, QString &error);
