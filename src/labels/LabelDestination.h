#pragma once

// How the label routines reach a printer destination: the spooler names ("GENERIC" in any
// letter case: the first queue containing the text; "TSPRN" and "PRN" exactly: the default
// queue) go to CUPS as raw jobs, everything else as karvo::print::destinationFor reads it (a
// destination that names nothing fails; it never becomes a file in the working folder).
// Throws karvo::print::PrintError.
//
// Code pages: a destination may carry its own (";codepage=NAME"). Without one, template (ZPL)
// labels travel as UTF-8 and tell the printer so (^CI28 after each ^XA, when the label has
// characters beyond ASCII and sets no code page itself); old-style label files are written in
// the plant's single-byte code page, Windows-1252.

#include <QByteArray>
#include <QString>

namespace karvo::db {
class Database;
}

extern const QString kCodigoPaginaArquivo; // "windows-1252"
extern const QString kCodigoPaginaZpl;     // "UTF-8"

// Sends data to porta. genericQueueText: the text a "GENERIC" destination looks for.
void SendLabelBytes(const QString &porta, const QByteArray &data, const QString &genericQueueText);

// texto in porta's code page, or padrao when porta names none; UTF-8 template labels get ^CI28.
QByteArray CodificaTextoEtiqueta(const QString &texto, const QString &porta, const QString &padrao);

// Records the layout's use on db (the module's connection when null).
void RegistraUsoLayoutEm(karvo::db::Database *db, double idLayout);
