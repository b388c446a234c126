#pragma once

// The station's panel on screen (F12 at the station): a thin view over DeliveryPanel. Three
// pages: the day's halves that still owe a report or a label ("Reenviar", "Reimprimir"), a
// half's history found by badge, sequence or label ("Reimprimir etiqueta", printing and saving
// it as PDF), and the day's totals ("Exportar CSV"). The message line on top says what was done
// and what went wrong. Type grows with the window, as on the station. Esc or F12 closes it.
// Questions, the reason for a copy and file and printer choices go through the module's dialogs.

#include "panel/DeliveryPanel.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <utility>

QT_BEGIN_NAMESPACE
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextBrowser;
QT_END_NAMESPACE

namespace karvo::panel {

class DeliveryPanelWindow : public QDialog
{
    Q_OBJECT
public:
    DeliveryPanelWindow(std::unique_ptr<DeliveryPanel> panel, QWidget *parent);
    ~DeliveryPanelWindow() override;

    DeliveryPanel &panel() const { return *m_panel; }

    // --- components (named as their objectName) -----------------------------------------------
    QLabel *lblMensagemPainel = nullptr;
    QTabWidget *tabPainel = nullptr;
    QTableWidget *grdPendencias = nullptr;
    QLabel *lblDetalhe = nullptr; // the selected line's state in full
    QPushButton *btnReenviar = nullptr;
    QPushButton *btnReimprimir = nullptr;
    QPushButton *btnVerHistorico = nullptr;
    QComboBox *cmbTipoBusca = nullptr;
    QLineEdit *edtBusca = nullptr;
    QPushButton *btnBuscar = nullptr;
    QListWidget *lstMetades = nullptr;
    QTextBrowser *txtHistorico = nullptr;
    QPushButton *btnReimprimirHistorico = nullptr;
    QPushButton *btnImprimirHistorico = nullptr;
    QPushButton *btnSalvarPdf = nullptr;
    QTableWidget *grdTotais = nullptr;
    QPushButton *btnExportarCsv = nullptr;
    QPushButton *btnAtualizar = nullptr;
    QPushButton *btnFechar = nullptr;

    // --- what the buttons do -----------------------------------------------------------------
    void reenviaSelecionado();
    void reimprimeSelecionado();
    void mostraHistoricoSelecionado();
    void busca();
    void reimprimeDoHistorico();
    void imprimeHistorico();
    void salvaHistoricoPdf();
    void exportaCsv();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void monta();
    void mostra();
    void mostraPendencias();
    void mostraHistorico();
    void mostraTotais();
    void ajustaBotoes();
    void escala();
    // The item of the day's list on the selected line, when there is one.
    std::optional<delivery::WorkItem> itemSelecionado() const;
    // The label row of the half shown in the history, when there is one.
    std::optional<delivery::WorkItem> etiquetaDoHistorico() const;
    void pedeCopia(const delivery::WorkItem &label);
    void responde(const DeliveryPanel::Answer &answer);

    std::unique_ptr<DeliveryPanel> m_panel;
    int m_fonte = 18;
    // The half to show once the search that looks for it has read (record, band).
    std::optional<std::pair<double, QString>> m_metadeDesejada;
};

} // namespace karvo::panel
