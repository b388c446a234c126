#pragma once

// The report lookup dialog: driven by a parameter record, it wraps the caller's SELECT like the
// fifth lookup dialog, can let the user tick several rows (the ticks stay in the query's local
// cache, never in the database) and filter on an active-flag column, and returns texts.

#include "forms/C_Global_Form5.h"
#include "forms/MarcasPesquisa.h"
#include "forms/ParametrosPesquisa.h"
#include "forms/PesquisaSql.h"
#include "platform/db/UpdateSql.h"

#include <QHash>
#include <QStringList>

#include <memory>

QT_BEGIN_NAMESPACE
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTableView;
class QToolButton;
QT_END_NAMESPACE

namespace karvo::db {
class Query;
}
namespace karvo::forms {
class GridColumn;
class GridTableView;
class GradeSelecaoModel;
} // namespace karvo::forms

class TF_PesquisaGlobal5Report : public TF_Global_Form5
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget *parent);

    TParametrosPesquisa parametrosPesquisa;

    QToolButton *B_OK = nullptr;
    QToolButton *B_Cancela = nullptr;
    QWidget *ToolButton1 = nullptr; // divider
    QToolButton *B_Localiza = nullptr;
    QToolButton *B_Tabela = nullptr;
    QFrame *Panel1 = nullptr;
    QFrame *Panel3 = nullptr;
    QFrame *Panel5 = nullptr;
    QRadioButton *RadioMaiuscula = nullptr;
    QRadioButton *RadioMinuscula = nullptr;
    QRadioButton *RadioIdentico = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QLineEdit *Word_Search = nullptr;
    QFrame *pnlAtivo = nullptr;
    QCheckBox *chkAtivos = nullptr;
    QCheckBox *chkInativos = nullptr;
    QFrame *pnlMultiplasSelecao = nullptr;
    QToolButton *b_SelecionarTodos = nullptr;
    QToolButton *b_DesmarcarTodos = nullptr;
    QToolButton *b_InverterSelecao = nullptr;
    QTableView *cxGrid1 = nullptr;
    karvo::forms::GridTableView *cxGrid1DBTableView1 = nullptr;
    karvo::forms::GridColumn *grdColunSelecionado = nullptr;
    karvo::forms::GridColumn *grdAtivo = nullptr;
    QList<karvo::forms::GridColumn *> colunasDados; // cxGrid1DBTableView1Column2, Column3, ...
    karvo::db::Query *Query = nullptr;
    karvo::db::UpdateSql UPD_Query; // no statements: edits stay in the local cache
    karvo::forms::GradeSelecaoModel *DataSource1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Pesquisar1 = nullptr;
    QAction *OK1 = nullptr;
    QAction *Cancela1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *Localizar1 = nullptr;
    int Tag = 0;

    // The texts of the chosen row (single selection), or field ResultField of each ticked row
    // (all fields when the result has one row); null when the user cancels. Never raises: a
    // failure is shown through the application's exception handler and resets the parameters.
    std::unique_ptr<QStringList> Open();

    karvo::forms::Comparacao Predicado(const QString &operador, const QString &valor) const;
    void LimpaParametros();
    void B_LocalizaClick();
    void B_OKClick();
    void B_CancelaClick();
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();
    void cxGrid1DblClick();
    void FormShow();
    // The space bar on the grid: ticks the current row, or unticks it (multiple selection).
    void alternaMarcaAtual();

    // The active-flag column of the last opening as the result names it; empty: no filter.
    QString campoAtivo() const { return m_campoAtivo; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void MontaConsultaBase();
    QStringList linhasBase() const;
    void vinculaColunas();
    void aplicaColunasNaGrade();
    void marcaTodas(int modo);
    void ordenaPorTitulo(int column);
    // Opens the query; in multiple selection the rows the clerk ticked get their ticks back.
    void abreConsulta();
    std::unique_ptr<QStringList> resultado();

    QString m_campoAtivo;
    QString m_campoSelecao;
    karvo::db::DataType m_tipoAtivo = karvo::db::DataType::Unknown;
    bool m_filtraAtivo = false;
    QHash<QString, karvo::db::DataType> m_tipos; // field types of the last opening, by name
    karvo::forms::MarcasPesquisa m_marcas;
};
