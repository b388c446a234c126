/*
 * Turns the histories of carcass halves into one rich-text document and, for paper, paints that
 * document on A4 pages. fillHistoryDocument sets the font and loads the HTML built by html, and
 * printHistory calls it with a small font before cutting the laid-out text into page-high strips
 * with a foot under each. The caller's data is only read: the one thing changed is the document or
 * the device passed in.
 */
#include "panel/HistoryPage.h"

#include "panel/PanelFormats.h"
#include "panel/PendingHalves.h"
#include "panel/ReadableBytes.h"

#include <QAbstractTextDocumentLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextDocument>

#include <stdexcept>

namespace karvo::panel {

namespace {

// Stored text goes through here before it joins the markup, so a "<" or "&" in a title or a
// reading shows as itself instead of being taken as a tag.
QString e(const QString &text) { return text.toHtmlEscaped(); }

QString html(const QList<HalfHistory> &halves, const HistoryPageHeader &header, const PanelFormats &f, bool pageHeader,
             int labelWidth)
{
    QString h;
    if (pageHeader) {
        h += QStringLiteral("<h2>Histórico da meia-carcaça</h2>");
        h += QStringLiteral("<p>Empresa: %1<br>Estação: %2<br>Emitido em: %3</p>")
                 .arg(e(header.company), e(header.workstation), e(f.dateTime(header.issuedAt)));
    }
    // An empty search still yields a readable document, with this sentence in place of the
    // sections.
    if (halves.isEmpty())
        h += QStringLiteral("<p>Nenhuma meia-carcaça encontrada.</p>");
    for (const HalfHistory &half : halves) {
        const FoundHalf &m = half.half;
        h += QStringLiteral("<h3>%1</h3>").arg(e(halfName(m.numeroLote, m.sequenciaAbate, m.banda, m.cracha)));
        h += QStringLiteral("<p>Abate: %1 - %2</p>")
                 .arg(e(f.date(m.dataAbate)), m.weighed ? QStringLiteral("pesada no DIF") : QStringLiteral("sem pesagem no DIF"));
        if (half.entries.isEmpty())
            h += QStringLiteral("<p>Nada registrado para esta meia-carcaça.</p>");
        for (const HistoryEntry &entry : half.entries) {
            // Both texts are given to one arg call, which fills them in a single pass, so a "%1"
            // inside a title stays as written.
            h += QStringLiteral("<p><b>%1 &nbsp; %2</b></p>").arg(e(f.dateTime(entry.at)), e(entry.title));
            h += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
            // Label and value are joined with + after the width is filled in, so a percent sign in
            // them is never read as a placeholder. The value is escaped before its line breaks
            // become <br>; the other order would print the tag as text.
            for (const auto &[label, value] : entry.fields)
                h += QStringLiteral("<tr><td width=\"%1\">").arg(labelWidth) + e(label) + QStringLiteral("</td><td>") +
                     e(value).replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</td></tr>");
            h += QStringLiteral("</table>");
            // The flag decides, not the length, so bytes kept but empty still get their block.
            // Escaping is needed here because readableBytes writes names such as <STX>, which
            // would otherwise vanish as unknown tags.
            if (entry.hasBytes)
                h += QStringLiteral("<pre>%1</pre>").arg(e(readableBytes(entry.bytes)));
        }
    }
    return h;
}

} // namespace

void fillHistoryDocument(QTextDocument &doc, const QList<HalfHistory> &halves, const HistoryPageHeader &header,
                         const PanelFormats &formats, int fontPixels, bool pageHeader)
{
    // The size is in pixels, not points, so the layout does not depend on a screen's or printer's
    // resolution. The label column follows it: 9 pixels give 9 * 13 = 117.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(fontPixels);
    doc.setDefaultFont(font);
    // The field names' column fits "Peso de saída do DIF" at any size.
    doc.setHtml(html(halves, header, formats, pageHeader, fontPixels * 13));
}

int printHistory(const QList<HalfHistory> &halves, const HistoryPageHeader &header, const PanelFormats &formats,
                 QPagedPaintDevice *device)
{
    // The page is set up before the painter begins, because begin opens the first page with the
    // layout in force at that moment.
    device->setPageSize(QPageSize(QPageSize::A4));
    device->setPageOrientation(QPageLayout::Portrait);
    device->setPageMargins(QMarginsF(12, 12, 12, 15), QPageLayout::Millimeter);

    QPainter p;
    if (!p.begin(device))
        throw std::runtime_error("Não foi possível iniciar a impressão do histórico.");
    // Laid out in points; the painter scales to the device.
    const double scale = device->logicalDpiX() / 72.0;
    // At 1200 dots per inch the scale is 1200 / 72 = 16.67, so the drawing below can use points
    // whatever the device.
    p.scale(scale, scale);
    // Only the size of the printable area is taken: the painter's origin already lies at its top
    // left corner. A4 less these margins leaves about 527 by 765 points, of which the body takes
    // 749.
    const QRectF page(QPointF(0, 0), device->pageLayout().paintRect(QPageLayout::Point).size());
    const double foot = 16;
    const QRectF body(0, 0, page.width(), page.height() - foot);

    QTextDocument doc;
    doc.setDocumentMargin(0);
    // Laid out in points: a pixel is a point on the page.
    fillHistoryDocument(doc, halves, header, formats, 9);
    // Fixes both the line width and where pages break, so the page count below is valid only after
    // it.
    doc.setPageSize(body.size());
    const int pages = std::max(1, doc.pageCount());
    QFont footFont(QStringLiteral("DejaVu Sans"));
    footFont.setPixelSize(8);
    // Each page shows the same document moved up by n body heights: page 2 shows the strip from
    // about 749 to 1498 points. The first page is already open, hence newPage only from the second
    // on.
    for (int n = 0; n < pages; ++n) {
        if (n > 0)
            device->newPage();
        p.save();
        // Set before the translation, while coordinates are still the page's own. The restore
        // below lifts clip and shift together, or the foot would be cut off.
        p.setClipRect(body);
        p.translate(0, -n * body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, n * body.height(), body.width(), body.height());
        doc.documentLayout()->draw(&p, context);
        p.restore();
        p.setFont(footFont);
        const QRectF band(0, page.height() - foot + 4, page.width(), foot - 4);
        p.drawLine(QPointF(0, band.top() - 2), QPointF(page.width(), band.top() - 2));
        p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Emissão: ") + formats.dateTime(header.issuedAt));
        p.drawText(band, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Pág.: %1 de %2").arg(n + 1).arg(pages));
    }
    p.end();
    return pages;
}

} // namespace karvo::panel
