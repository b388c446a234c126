#pragma once

#include <QString>
#include <QStringList>

struct HostOptions
{
    QString conninfo;   // libpq connection string
    bool conninfoGiven = false; // on the command line (else the environment or the settings file)
    int company = 1;
    int language = 1;   // 1 Portuguese, 2 Spanish, 3 English
    bool modal = true;
    QString library;    // path of the module; next to the host by default
    bool version = false; // print the version and whether the module loads, then exit
    QString help;         // --help: the text to print, then exit 0
};

// Reads the command line; the connection string may also come from KARVO_CONNINFO (and
// libpq's own PG* variables fill what it leaves out). On failure error holds a usage line;
// with --help, help holds the text to print.
bool parseHostOptions(const QStringList &arguments, HostOptions &options, QString &error);
