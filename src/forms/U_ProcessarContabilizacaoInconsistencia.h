#pragma once

// The list of the accounting inconsistencies the online accounting recorded for the session,
// with their count, and their printed report.

#include "forms/C_Form5.h"
#include "forms/RelatorioInconsistencia.h"

#include <memory>

QT_BEGIN_NAMESPACE
class QPrinter;
class QTableView;
QT_END_NAMESPACE

namespace karvo::db {
class Query;
class QueryModel;
} // namespace karvo::db
namespace karvo::forms {
class GridFooter;
}

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget *parent);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    QWidget *ToolButton1 = nullptr;
    QToolButton *B_Imprime = nullptr;
    QWidget *cxGrid1 = nullptr;
    QTableView *cxGrid1DBTableView1 = nullptr;
    karvo::forms::GridFooter *cxGrid1Footer = nullptr;
    karvo::db::Query *Q_Inconsistencia = nullptr;
    karvo::db::QueryModel *DS_Inconsistencia = nullptr;
    karvo::forms::RelatorioInconsistencia Relatorio;

    QString sEmpresaContabil;
    QString sPeriodoContabil;

    // The printer the report goes to; the print dialog sets it up.
    QPrinter *printer() const { return m_printer.get(); }

    void RelatorioBeforePrint();
    // Asks for the printer and prints the report.
    void B_ImprimeClick();
    // The report on printer, with its data and header texts; returns the page count.
    int ImprimeRelatorio(QPrinter *printer);
    // The report in the print preview.
    void VisualizaRelatorio();
    // Shows the form modally.
    void MostraModal();

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void atualizaRodape();

    std::unique_ptr<QPrinter> m_printer;
};
