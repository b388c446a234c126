#pragma once

// The printable page of halves' histories, A4: a title with the company and the workstation, one
// section per half (lot, sequence, band, badge, day) with its entries in order, each with its
// fields and the bytes it kept (as readableBytes writes them), and the issue time and page
// number at the foot of each page. Painted on a PDF writer or a printer.

#include "panel/HalfHistory.h"

#include <QDateTime>
#include <QList>
#include <QString>

QT_BEGIN_NAMESPACE
class QPagedPaintDevice;
class QTextDocument;
QT_END_NAMESPACE

namespace karvo::panel {

class PanelFormats;

struct HistoryPageHeader
{
    QString company;
    QString workstation;
    QDateTime issuedAt;
};

// The page's body as a document (the same text the printed page holds, for the screen too), in
// a font of that pixel size; the screen leaves out the page's title and header.
void fillHistoryDocument(QTextDocument &doc, const QList<HalfHistory> &halves, const HistoryPageHeader &header,
                         const PanelFormats &formats, int fontPixels, bool pageHeader = true);
// Lays the document out on A4 with its margins and paints every page; returns the page count.
// Throws std::runtime_error when the device cannot be painted on.
int printHistory(const QList<HalfHistory> &halves, const HistoryPageHeader &header, const PanelFormats &formats,
                 QPagedPaintDevice *device);

} // namespace karvo::panel
