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

#include "platform/print/Delivery.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace karvo::db {
class Database;
}

extern const QString kCodigoPaginaArquivo; // "windows-1252"
extern const QString kCodigoPaginaZpl;     // "UTF-8"

// Installs, for the calling thread while it lives, a step that runs before each send (a label
// run takes the print lock there, so its database work before the first label is done
// outside the lock). The step may throw to stop the send.
class AntesDeEnviarEtiqueta
{
public:
    explicit AntesDeEnviarEtiqueta(std::function<void()> passo);
    ~AntesDeEnviarEtiqueta();
    AntesDeEnviarEtiqueta(const AntesDeEnviarEtiqueta &) = delete;
    AntesDeEnviarEtiqueta &operator=(const AntesDeEnviarEtiqueta &) = delete;

private:
    std::function<void()> m_passo;
    std::function<void()> *m_anterior;
};

// Keeps, for the calling thread while it lives, what each label send on it learned of its
// delivery (a label run installs one, so what its print steps sent can be told apart: printed,
// or sent and not confirmed).
class LabelDeliveries
{
public:
    LabelDeliveries();
    ~LabelDeliveries();
    LabelDeliveries(const LabelDeliveries &) = delete;
    LabelDeliveries &operator=(const LabelDeliveries &) = delete;

    // The deliveries since the last call, in order.
    std::vector<karvo::print::Delivery> take();
    // Adds one to the calling thread's collector, if it has one.
    static void add(const karvo::print::Delivery &delivery);
    // The bytes handed to printers on the thread while the collector lives, in order: each
    // send's, whatever became of it.
    QByteArray sent() const { return m_enviados; }
    static void addSent(const QByteArray &bytes);

private:
    std::vector<karvo::print::Delivery> m_entregas;
    QByteArray m_enviados;
    LabelDeliveries *m_anterior;
};

// Sends data to porta. genericQueueText: the text a "GENERIC" destination looks for. What is
// known of the job (spooler jobs are waited for until the print server finished them) is
// returned and registered with the thread's LabelDeliveries.
karvo::print::Delivery SendLabelBytes(const QString &porta, const QByteArray &data, const QString &genericQueueText);

// texto in porta's code page, or padrao when porta names none; UTF-8 template labels get ^CI28.
QByteArray CodificaTextoEtiqueta(const QString &texto, const QString &porta, const QString &padrao);

// Records the layout's use on db (the module's connection when null).
void RegistraUsoLayoutEm(karvo::db::Database *db, double idLayout);
