// How the screen reads: type and panels sized for the window so that the operator reads it from
// two metres at any size, and numbers and dates in the session's language.

#include "station/U_PesagemDIF.h"

#include "station/FormatoPeso.h"
#include "station/PesagemDIFDados.h"
#include "station/ScreenScale.h"

#include "forms/DBGrid.h"
#include "forms/ElidedLabel.h"
#include "forms/FlowLayout.h"
#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"
#include "platform/lang/Formats.h"
#include "platform/ui/Dialogs.h"

#include <QAbstractProxyModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>

#include <algorithm>

namespace {

void fonte(QWidget *w, int px, bool negrito)
{
    QFont f = w->font();
    f.setPixelSize(px);
    f.setBold(negrito);
    w->setFont(f);
}

// The largest pixel size up to px at which text fits in width with that font's family.
int cabe(const QFont &base, int px, const QString &texto, int largura)
{
    QFont f = base;
    for (; px > 8; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(texto) <= largura)
            break;
    }
    return px;
}

void grade(karvo::forms::DBGrid *g, int px)
{
    fonte(g, px, false);
    fonte(g->horizontalHeader(), px * 4 / 5, true);
    g->verticalHeader()->setDefaultSectionSize(QFontMetrics(g->font()).height() * 13 / 10);
}

} // namespace

void TF_PesagemDIF::resizeEvent(QResizeEvent *event)
{
    TF_DetailGrid5::resizeEvent(event);
    aplicaEscala();
}

void TF_PesagemDIF::aplicaEscala()
{
    if (size() == m_escalaPara || !size().isValid())
        return;
    m_escalaPara = size();
    const ScreenScale e = ScreenScale::forWindow(size());
    const int margem = e.padding;

    // Left: badge, classification, occurrences.
    m_leftColumn->setFixedWidth(e.leftColumnWidth);
    fonte(m_leftColumn, e.left, false);
    for (QGroupBox *g : {pnlCracha, pnlClassificacao, pnlOcorrencia})
        fonte(g, e.left, true);
    for (QWidget *w : m_leftColumn->findChildren<QWidget *>()) {
        if (qobject_cast<QComboBox *>(w) || qobject_cast<QPushButton *>(w) || qobject_cast<QCheckBox *>(w))
            fonte(w, e.left, w->font().bold());
        else if (auto *l = qobject_cast<QLabel *>(w))
            fonte(l, e.left, true);
    }
    // The whole code in the field: a badge has 13 characters.
    fonte(ckbLeituraManual, e.left * 4 / 5, false);
    const int larguraCodigo = e.leftColumnWidth - ckbLeituraManual->sizeHint().width() - 6 * margem;
    fonte(edtEtiqueta, cabe(edtEtiqueta->font(), e.badge, QStringLiteral("0000XXXXXXXXA"), larguraCodigo), true);
    for (QPushButton *tecla : {btnF4, btnF6, btnF7, btnF8, btnF9})
        tecla->setFixedWidth(QFontMetrics(tecla->font()).horizontalAdvance(QStringLiteral("F9")) + 2 * margem);
    btnAdicionarOcorrencia->setFixedWidth(QFontMetrics(btnAdicionarOcorrencia->font()).height() + margem);
    grade(cxGridDBOcorrencia, e.left);
    // The occurrences take what the left column has left beside the right one; two rows at least.
    cxGridDBOcorrencia->setMinimumHeight(cxGridDBOcorrencia->verticalHeader()->defaultSectionSize() * 3);
    // Gaps and margins grow with the rest.
    for (QLayout *l : clientArea()->findChildren<QLayout *>()) {
        if (qobject_cast<karvo::forms::FlowLayout *>(l))
            continue;
        l->setSpacing(margem * 2 / 3);
        const bool semMargem = !l->parentWidget() || l->parentWidget() == m_leftColumn || l->parentWidget() == pnlPeso ||
                               l->parent() != l->parentWidget();
        if (!semMargem)
            l->setContentsMargins(margem, margem * 2 / 3, margem, margem * 2 / 3);
    }

    // Right: header, weights, message line.
    for (QLabel *l : m_headerCaptions)
        fonte(l, e.headerCaption, true);
    for (QLabel *l : {lblLote, lblSeqAbate, lblBanda, lblGenero, lblPecuarista}) {
        fonte(l, e.headerValue, true);
        l->setFixedHeight(QFontMetrics(l->font()).height());
    }

    // The right column's width as the layout will give it (the window may not be laid out yet).
    const int larguraDireita = width() - e.leftColumnWidth - 4 * margem;
    const QString maisLargo = formatos().masked(-1, QStringLiteral("0000.0"));
    for (QLabel *l : m_weightCaptions)
        fonte(l, e.weightCaption, true);
    const int liquido = cabe(lblPesoLiquido->font(), e.net, maisLargo, larguraDireita * 69 / 100 - 4 * margem);
    const int bruto = cabe(lblPesoBruto->font(), e.gross, maisLargo, larguraDireita * 31 / 100 - 4 * margem);
    fonte(lblPesoLiquido, liquido, true);
    fonte(lblPesoBruto, bruto, true);
    fonte(lblTara, bruto, true);
    for (QLabel *l : {lblPesoBruto, lblTara, lblPesoLiquido})
        l->setContentsMargins(margem, 0, margem, 0);
    fonte(lblPesoRegistrado, e.recorded, true);
    const int marca = QFontMetrics(lblPesoRegistrado->font()).height() + margem;
    lblPesoRegistrado->setFixedHeight(marca);
    const QFontMetrics legenda(m_weightCaptions[0]->font());
    m_weightSlot->setFixedHeight(legenda.height() + QFontMetrics(lblPesoLiquido->font()).height() + marca +
                                 3 * margem);
    fonte(btnConfirma, e.confirm, true);
    btnConfirma->setMinimumSize(QFontMetrics(btnConfirma->font()).horizontalAdvance(btnConfirma->text()) + 4 * margem,
                                QFontMetrics(btnConfirma->font()).height() * 2);
    fonte(btnF5, e.left * 3 / 2, true);
    btnF5->setMinimumSize(btnF5->sizeHint().width() + 2 * margem, btnConfirma->minimumHeight());

    fonte(lblMensagem, e.message, true);
    lblMensagem->setLeastPixelSize(e.messageLeast);
    lblMensagem->setFixedHeight(QFontMetrics(lblMensagem->font()).height() + 2 * margem);

    // Status across the window, then the day's grid.
    // Every state on the line, also one added to it later.
    for (QLabel *l : pnlEstado->findChildren<QLabel *>()) {
        fonte(l, e.status, true);
        if (auto *cabe = qobject_cast<karvo::forms::ElidedLabel *>(l))
            cabe->setLeastPixelSize(e.statusLeast);
    }
    if (auto *linhas = qobject_cast<karvo::forms::FlowLayout *>(pnlEstado->layout())) {
        // Three lines: a printer's or the reports' state with its detail takes most of one.
        linhas->setLines(3);
        linhas->setLineHeight(QFontMetrics(lblEstadoBalanca->font()).height());
        linhas->setSpacing(QFontMetrics(lblEstadoBalanca->font()).height()); // one state from the next
        linhas->setContentsMargins(margem, 0, margem, 0);
        pnlEstado->setFixedHeight(linhas->sizeHint().height());
    }
    grade(cxGridPrincipal, e.grid);

    // The boxes shown over the station.
    setProperty(karvo::ui::kBoxTextPixelSize, e.box);
}

karvo::lang::Formats TF_PesagemDIF::formatos() const
{
    return karvo::lang::Formats(siLang_F_DetailGrid5 ? siLang_F_DetailGrid5->language() : karvo::lang::kPortuguese);
}

void TF_PesagemDIF::aplicaFormatos()
{
    const karvo::lang::Formats f = formatos();
    m_modeloGrid->setFormats(f);
    m_modeloOcorrencia->setFormats(f);
    if (m_ultimaExibicao) {
        exibePeso(*m_ultimaExibicao);
    } else {
        // Before the first reading the displays show zero in the language's form.
        lblPesoBruto->setText(f.number(0, 1));
        lblPesoLiquido->setText(f.number(0, 1));
        exibeTara(0);
    }
    m_escalaPara = QSize(); // the widest weight may have changed
    aplicaEscala();
}

void TF_PesagemDIF::exibeTara(double tara)
{
    // The tare is what is taken from the gross: always shown with its minus.
    lblTara->setText(FormataPeso(-tara, 1, formatos()));
}

QString TF_PesagemDIF::meiaEmTela() const
{
    // Without a code in the badge field the carcass last read is no longer on the screen.
    karvo::db::Query *q = dados->Q_RegistroAbate;
    if (edtEtiqueta->text().trimmed().isEmpty() || !q->isActive() || q->isEmpty())
        return QString();
    const karvo::lang::Formats f = formatos();
    const auto numero = [&](const char *campo) {
        const QVariant v = q->fieldByName(QLatin1String(campo)).value();
        const bool numerico = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong;
        return v.isNull() ? QString() : numerico ? f.plain(v.toDouble()) : v.toString();
    };
    return QStringLiteral("Lote %1 - Seq. Abate %2 - Banda %3").arg(numero("NUMERO_LOTE"), numero("SEQUENCIA_ABATE"), vBanda);
}
