/*
 * Paints the report page by page with QPainter, while a QTextDocument does the wrapping and
 * pagination of the detail rows. linhasDe turns query rows into display strings, and imprime lays
 * out the strings held in linhas as a table in a document whose page height equals the body area.
 * Each printed page then gets a header, its slice of that document and a footer. kColunas drives
 * both the captions and the table, so its order must match the values that imprime puts in the
 * cells.
 */
#include "forms/RelatorioInconsistencia.h"

#include "platform/db/Query.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace karvo::forms {

namespace {

// Columns from left to right: caption, share of the width, right-aligned.
struct Coluna
{
    const char *titulo;
    double largura;
    bool direita;
};
// The shares add up to 1, so the columns fill the width exactly; widening one means taking the
// share from another.
constexpr Coluna kColunas[] = {
    {"Empresa", 0.08, true},    {"Data", 0.18, false}, {"Espécie", 0.12, false},
    {"Documento", 0.13, false}, {"Chave", 0.09, true}, {"Descrição", 0.40, false},
};
constexpr int kNumColunas = int(std::size(kColunas));
constexpr double kFolga = 0.012; // space between columns, as a share of the width

QString texto(const QVariant &v)
{
    if (v.isNull())
        return {};
    // Whole doubles lose their fraction: 42.0 prints as 42, and 2.5 stays 2.5. Fifteen digits hide
    // binary rounding, so 0.1 + 0.2 prints as 0.3.
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d, 'g', 15);
    }
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime t = v.toDateTime();
        // A time of exactly midnight is taken as a plain date and printed without hours.
        return t.time() == QTime(0, 0) ? t.toString(QStringLiteral("dd/MM/yyyy"))
                                       : t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    return v.toString();
}

QString valor(karvo::db::Query &q, int row, const char *field)
{
    const int c = q.fieldIndex(QLatin1String(field));
    // A field missing from the result gives an empty cell, not an error.
    return c < 0 ? QString() : texto(q.valueAt(row, c));
}

QFont fonte(int pontos, bool negrito = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pontos);
    f.setBold(negrito);
    return f;
}

// x of each column's left edge and its width, in device units.
struct Grade
{
    double x[kNumColunas];
    double w[kNumColunas];
};

Grade grade(double largura)
{
    Grade g{};
    double x = 0;
    for (int i = 0; i < kNumColunas; ++i) {
        g.x[i] = x;
        // The width is cut by the gap while x advances by the full share. For a width of 500, Data
        // starts at 40 and is 84 wide, and Espécie starts at 130.
        g.w[i] = kColunas[i].largura * largura - kFolga * largura;
        x += kColunas[i].largura * largura;
    }
    return g;
}

} // namespace

QList<LinhaInconsistencia> RelatorioInconsistencia::linhasDe(karvo::db::Query &q)
{
    QList<LinhaInconsistencia> out;
    for (int r = 0; r < q.recordCount(); ++r) {
        // The initialisation is positional, so the order here must follow the fields of
        // LinhaInconsistencia.
        out.push_back({valor(q, r, "codigo_empresa"), valor(q, r, "data"), valor(q, r, "especie"),
                       valor(q, r, "documento"), valor(q, r, "chave"), valor(q, r, "descricao_erro")});
    }
    return out;
}

int RelatorioInconsistencia::imprime(QPrinter *printer) const
{
    // The page is set up before begin because the painter opens the first page with this layout,
    // and paintRect below is measured inside these margins.
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    printer->setPageMargins(QMarginsF(6.35, 6.35, 6.35, 19.05), QPageLayout::Millimeter);

    QPainter p;
    if (!p.begin(printer))
        throw std::runtime_error("Não foi possível iniciar a impressão do relatório.");

    // Everything is laid out in points and the painter scales to the printer: fonts have
    // pixel sizes, which are points here, so the layout does not depend on the device.
    p.scale(printer->resolution() / 72.0, printer->resolution() / 72.0);
    const QRectF pagina(QPointF(0, 0), printer->pageLayout().paintRect(QPageLayout::Point).size());
    const double mm = 72.0 / 25.4;
    const double largura = pagina.width();
    const Grade g = grade(largura);

    const QFont fonteTitulo = fonte(12, true);
    const QFont fonteCabecalho = fonte(8, true);
    const QFont fonteTexto = fonte(8);
    const double linhaCab = QFontMetricsF(fonteCabecalho).height();
    const double linhaTit = QFontMetricsF(fonteTitulo).height();
    // Title, company and period, captions, and 4 mm for the rules and gaps, of which the drawing
    // below uses 2.6. A line added to the header must be counted here, or it runs into the body.
    const double alturaCabecalho = linhaTit + 2 * linhaCab + linhaCab + 4 * mm;
    const double alturaRodape = linhaCab + 3 * mm;
    // The body keeps 1.5 mm free above and below, hence the 3 mm taken from its height.
    const QRectF corpo(0, alturaCabecalho + 1.5 * mm, largura,
                       pagina.height() - alturaCabecalho - alturaRodape - 3 * mm);

    // The detail bands: one table row per inconsistency, paginated to the body's height.
    QTextDocument doc;
    doc.setDefaultFont(fonteTexto);
    // The default document margin would shift the table, which already takes the full width.
    doc.setDocumentMargin(0);
    doc.setPageSize(corpo.size());
    if (!linhas.isEmpty()) {
        QTextCursor cursor(&doc);
        QTextTableFormat formatoTabela;
        formatoTabela.setBorder(0);
        // The same 0.6 mm is added to the x of the captions, so left-aligned captions stand over
        // their text.
        formatoTabela.setCellPadding(0.6 * mm);
        formatoTabela.setCellSpacing(0);
        formatoTabela.setWidth(QTextLength(QTextLength::FixedLength, largura));
        QList<QTextLength> larguras;
        for (const Coluna &c : kColunas)
            larguras << QTextLength(QTextLength::FixedLength, c.largura * largura);
        formatoTabela.setColumnWidthConstraints(larguras);
        QTextTable *tabela = cursor.insertTable(int(linhas.size()), kNumColunas, formatoTabela);
        for (int r = 0; r < linhas.size(); ++r) {
            const LinhaInconsistencia &l = linhas[r];
            const QString valores[kNumColunas] = {l.empresa, l.data, l.especie, l.documento, l.chave, l.descricao};
            for (int c = 0; c < kNumColunas; ++c) {
                QTextCursor celula = tabela->cellAt(r, c).firstCursorPosition();
                QTextBlockFormat bloco;
                bloco.setAlignment(kColunas[c].direita ? Qt::AlignRight : Qt::AlignLeft);
                celula.setBlockFormat(bloco);
                celula.insertText(valores[c]);
            }
        }
    }
    // Without rows there is still one page, with header and footer around an empty body.
    const int paginas = std::max(1, doc.pageCount());

    for (int n = 0; n < paginas; ++n) {
        if (n > 0)
            printer->newPage();

        // Header band
        double y = 0;
        p.setFont(fonteTitulo);
        p.drawText(QRectF(0, y, largura, linhaTit), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("Relação Inconsistências Contabilização"));
        y += linhaTit;
        p.setFont(fonteCabecalho);
        p.drawText(QRectF(0, y, largura, linhaCab), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Empresa: ") + pplbEmpresa);
        y += linhaCab;
        p.drawText(QRectF(0, y, largura, linhaCab), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Período: ") + pplbPeriodo);
        y += linhaCab + 1 * mm;
        p.setPen(QPen(Qt::black, 0.3 * mm));
        p.drawLine(QPointF(0, y), QPointF(largura, y));
        y += 0.8 * mm;
        for (int c = 0; c < kNumColunas; ++c)
            p.drawText(QRectF(g.x[c] + 0.6 * mm, y, g.w[c], linhaCab),
                       (kColunas[c].direita ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                       QString::fromUtf8(kColunas[c].titulo));
        y += linhaCab + 0.8 * mm;
        p.drawLine(QPointF(0, y), QPointF(largura, y));

        // Detail bands of this page
        p.save();
        p.setClipRect(corpo);
        // Moves slice n of the document into the body: with a body height of 600, the second page
        // has n = 1 and is shifted up by 600, so the text from 600 to 1200 shows. The painter's
        // clip hides the neighbouring slices, and contexto.clip names the same area in document
        // coordinates. This lines up only while the document's page height equals that of corpo.
        p.translate(corpo.left(), corpo.top() - n * corpo.height());
        QAbstractTextDocumentLayout::PaintContext contexto;
        contexto.clip = QRectF(0, n * corpo.height(), corpo.width(), corpo.height());
        doc.documentLayout()->draw(&p, contexto);
        // Drops the clip and the shift, since the footer and the next header are placed in page
        // coordinates.
        p.restore();

        // Footer band
        const double yRodape = pagina.height() - alturaRodape;
        p.setPen(QPen(Qt::black, 0.3 * mm));
        p.drawLine(QPointF(0, yRodape), QPointF(largura, yRodape));
        p.setFont(fonteTexto);
        const QRectF faixa(0, yRodape + 1 * mm, largura, linhaCab);
        p.drawText(faixa, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Karvo - Sistemas Corporativos - RB"));
        p.drawText(faixa, Qt::AlignHCenter | Qt::AlignVCenter,
                   QStringLiteral("Emissão: ") + emissao.toString(QStringLiteral("dd/MM/yyyy")));
        p.drawText(faixa, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Pag.: %1").arg(n + 1));
    }
    p.end();
    return paginas;
}

} // namespace karvo::forms
