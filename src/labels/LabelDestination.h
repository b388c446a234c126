#pragma once

// How the label routines reach a printer destination: the spooler names ("GENERIC" in any
// letter case: the first queue containing the text; "TSPRN" and "PRN" exactly: the default
// queue) go to CUPS as raw jobs, everything else to a device, file or network printer.
// Throws karvo::print::PrintError.

#include <QByteArray>
#include <QString>

namespace karvo::db {
class Database;
}

// Sends data to porta. genericQueueText: the text a "GENERIC" destination looks for.
void SendLabelBytes(const QString &porta, const QByteArray &data, const QString &genericQueueText);

// Records the layout's use on db (the module's connection when null).
void RegistraUsoLayoutEm(karvo::db::Database *db, double idLayout);
