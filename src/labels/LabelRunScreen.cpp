// The steps of a label run on the user-interface thread: its messages, the caller's status bar
// and progress gauge, the caller's datasets reopened after each label, and the confirmation
// panel. Each runs there synchronously; the worker waits until it returns.

#include "labels/U_GeraEtiquetaProducao.h"

#include "labels/BalanceLocks.h"
#include "labels/MensagemEtiqueta.h"
#include "labels/NaTela.h"
#include "labels/SecaoImpressao.h"

#include "platform/db/Query.h"

#include <QProgressBar>
#include <QStatusBar>
#include <QWidget>

using karvo::db::Query;

void TGeraEtiquetaTesteira::mostra(const QString &texto, int fonte)
{
    m_andamento->registraFalha(texto);
    ++m_mostradas;
    // A label with something to show takes nothing more from its balances: other workstations
    // need not wait while the operator reads.
    if (m_saldos)
        m_saldos->release();
    if (cancelado()) {
        // The module is closing: nobody is left to close a dialog.
        qWarning("%s", qUtf8Printable(texto));
        return;
    }
    // A run that has not printed yet gives up its turn while the operator reads its message,
    // so the labels requested after it are not held up by the dialog.
    if (m_lugar && !m_comLock) {
        SecaoImpressao.Cancela(*m_lugar);
        m_lugar.reset();
    }
    mensagemSincronizada = texto;
    tamanhoFonteMsg = fonte;
    disparaSomErro = true;
    mostraMensagemSincronizada();
}

void TGeraEtiquetaTesteira::mostraMensagemSincronizada()
{
    ExibeMensagemEtiqueta(mensagemSincronizada, tamanhoFonteMsg, disparaSomErro);
}

void TGeraEtiquetaTesteira::iniciaBarraStatus()
{
    if (!etiqueta.BarraStatus)
        return;
    const QPointer<QStatusBar> barra = etiqueta.BarraStatus;
    const int total = etiqueta.qtdEtiquetas;
    ExecutaNaTela([barra, total] {
        if (!barra)
            return;
        for (QWidget *w : barra->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            barra->removeWidget(w);
        barra->showMessage(QStringLiteral("Etiquetas : 1 de ") + QString::number(total));
    });
}

void TGeraEtiquetaTesteira::iniciaBarraProgresso()
{
    if (!etiqueta.BarraProgressao)
        return;
    const QPointer<QProgressBar> barra = etiqueta.BarraProgressao;
    const int total = etiqueta.qtdEtiquetas;
    ExecutaNaTela([barra, total] {
        if (!barra)
            return;
        barra->setMaximum(total);
        barra->setValue(0);
    });
}

namespace {
void reabre(Query *q)
{
    q->close();
    q->open();
}
} // namespace

void TGeraEtiquetaTesteira::atualizaTelaAposEtiqueta()
{
    const TEtiqueta &e = etiqueta;
    if (cancelado() ||
        (!e.BarraProgressao && !e.BarraStatus && !e.Q_Rastreabilidade && !e.Q_Resumo && !e.Q_BuscaPallet && !e.Q_SaldoProducao))
        return;
    bool falhouPallet = false;
    const int feitas = e.iteracaoEtiquetas;
    const int total = e.qtdEtiquetas;
    ExecutaNaTela([&e, &falhouPallet, feitas, total] {
        // avancaBarraProgresso
        if (QProgressBar *b = e.BarraProgressao)
            b->setValue(b->value() + 1);
        // atualizaBarraStatus
        if (QStatusBar *s = e.BarraStatus)
            s->showMessage(QStringLiteral("Etiquetas Impressas: ") + QString::number(feitas) + QStringLiteral(" de ") +
                           QString::number(total));
        // atualizaQRastreabilidade, atualizaQResumo
        for (Query *q : {e.Q_Rastreabilidade.data(), e.Q_Resumo.data()}) {
            if (!q)
                continue;
            try {
                reabre(q);
            } catch (const std::exception &) {
            }
        }
        // atualizaQBuscaPallet
        if (Query *q = e.Q_BuscaPallet) {
            try {
                q->close();
            } catch (const std::exception &) {
            }
            try {
                q->open();
            } catch (const std::exception &) {
                falhouPallet = true;
            }
        }
        // atualizaQSaldoProducao
        if (Query *q = e.Q_SaldoProducao) {
            try {
                QVariant produto;
                if (q->isActive() && !q->isEmpty())
                    if (auto f = q->findField(QStringLiteral("CODIGO_PRODUTO")))
                        produto = f->value();
                reabre(q);
                if (!produto.isNull())
                    q->locate(QStringLiteral("CODIGO_PRODUTO"), produto);
                if (q->isEmpty())
                    q->close();
            } catch (const std::exception &) {
            }
        }
    });
    if (falhouPallet)
        mostra(QStringLiteral("Problemas com a impressão da Etiqueta Pallet!"), 20);
}

void TGeraEtiquetaTesteira::mostraPainelConfirmacao()
{
    const QPointer<QWidget> painel = etiqueta.pnlConfirmaPesagem;
    ExecutaNaTela([painel] {
        if (painel) {
            painel->setVisible(true);
            painel->repaint();
        }
    });
}

void TGeraEtiquetaTesteira::escondePainelConfirmacao()
{
    const QPointer<QWidget> painel = etiqueta.pnlConfirmaPesagem;
    ExecutaNaTela([painel] {
        if (painel)
            painel->setVisible(false);
    });
}
