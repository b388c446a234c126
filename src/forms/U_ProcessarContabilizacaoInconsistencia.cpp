/*
 * Shows the rows of one query in a read-only grid with a row count below it, and prints those rows
 * as a report. The constructor builds the widgets, binds the grid to the query through a model,
 * opens the query and then takes the header texts for the report. Direct printing and the preview
 * both end in ImprimeRelatorio, which fills Relatorio from the same open query and draws it on the
 * printer it is given. One QPrinter lives as long as the form and is shared by both dialogs.
 */
#include "forms/U_ProcessarContabilizacaoInconsistencia.h"

#include "common/RotinasBanco.h"
#include "forms/GridFooter.h"
#include "forms/ToolBarStrip.h"
#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"
#include "platform/io/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExceptionEdge.h"

#include <QHeaderView>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// The order of construction matters: the query exists before the model, the model before the view,
// and the view and footer before anything that can run atualizaRodape, which uses them without
// null checks.
TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget *parent)
    : TF_Single_Form5(parent), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(900, 480);

    ToolButton1 = karvo::forms::addToolBarGap(ToolBar1, QStringLiteral("ToolButton1"), 8, true);
    B_Imprime = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                                             QStringLiteral("Imprimir o relatório"),
                                             style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    // Qt does not support exceptions leaving a slot, so the handler runs inside guarded instead of
    // being connected directly.
    connect(B_Imprime, &QToolButton::clicked, this,
            [this] { karvo::ui::guarded(this, [this] { B_ImprimeClick(); }); });

    Q_Inconsistencia = new karvo::db::Query(this);
    Q_Inconsistencia->setObjectName(QStringLiteral("Q_Inconsistencia"));
    Q_Inconsistencia->setDatabaseName(kDataBase);
    // There is no where clause, so the list is not narrowed by company or period. The alias
    // descricao holds the first 250 characters of descricao_erro, so a 300-character text loses
    // its last 50 in the grid; i.* still brings the full column.
    Q_Inconsistencia->setSql(QStringList{QStringLiteral("select i.*,"),
                                         QStringLiteral("       substr(i.descricao_erro, 1, 250) descricao"),
                                         QStringLiteral("  from karvo_fis.inconsistencia_contabilizacao i"),
                                         QStringLiteral("order by i.data,"), QStringLiteral("         i.especie")});
    // The order of this list is the order of the grid columns. DESCRICAO must stay last, because
    // the header stretches the last column and atualizaRodape leaves that one out when it fits
    // widths.
    DS_Inconsistencia = new karvo::db::QueryModel(
        Q_Inconsistencia,
        {{QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("Empresa"), {}},
         {QStringLiteral("DATA"), QStringLiteral("Data"), {}},
         {QStringLiteral("CHAVE"), QStringLiteral("Chave"), {}},
         {QStringLiteral("ESPECIE"), QStringLiteral("Espécie"), {}},
         {QStringLiteral("DOCUMENTO"), QStringLiteral("Documento"), {}},
         {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), {}}},
        this);
    DS_Inconsistencia->setObjectName(QStringLiteral("DS_Inconsistencia"));

    cxGrid1 = new QWidget(clientArea());
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    auto *gridLayout = new QVBoxLayout(cxGrid1);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    cxGrid1DBTableView1 = new QTableView(cxGrid1);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setModel(DS_Inconsistencia);
    cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1DBTableView1->setAlternatingRowColors(true);
    cxGrid1DBTableView1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    cxGrid1DBTableView1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1DBTableView1->verticalHeader()->hide();
    // With wrapping off and eliding on the right, a long description keeps its row one line high
    // and ends in an ellipsis.
    cxGrid1DBTableView1->setWordWrap(false);
    cxGrid1DBTableView1->setTextElideMode(Qt::ElideRight);
    gridLayout->addWidget(cxGrid1DBTableView1, 1);
    cxGrid1Footer = new karvo::forms::GridFooter(cxGrid1DBTableView1, cxGrid1);
    cxGrid1Footer->setObjectName(QStringLiteral("cxGrid1Footer"));
    gridLayout->addWidget(cxGrid1Footer);
    auto *clientLayout = new QVBoxLayout(clientArea());
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(cxGrid1);
    // Reset, insertion and removal are the model changes that can alter the row count, so each of
    // them refreshes the footer.
    connect(DS_Inconsistencia, &QAbstractItemModel::modelReset, this, [this] { atualizaRodape(); });
    connect(DS_Inconsistencia, &QAbstractItemModel::rowsInserted, this, [this] { atualizaRodape(); });
    connect(DS_Inconsistencia, &QAbstractItemModel::rowsRemoved, this, [this] { atualizaRodape(); });

    // Opened only after the signals are connected. The direct call that follows sets the total and
    // the widths even if opening emits none of them.
    Q_Inconsistencia->open();
    atualizaRodape();
    // Virtual dispatch inside a constructor stops at this class, and the qualified name makes that
    // visible: an override in a derived class would not run here.
    TF_ProcessarContabilizacaoInconsistencia::FormCreate();
}

// Defined here because the header only forward-declares QPrinter, and unique_ptr needs the
// complete type to delete it.
TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() = default;

void TF_ProcessarContabilizacaoInconsistencia::FormCreate()
{
    TF_Single_Form5::FormCreate();
    sEmpresaContabil = NomeEmpresa(EmpresaSessao().toDouble());
    // The period is the server's current day used as both start and end. It is fixed when the form
    // is created and does not filter the query, so a form left open past midnight keeps the
    // earlier day.
    const QString hoje = DataHoraServidor().toString(QStringLiteral("dd/MM/yyyy"));
    sPeriodoContabil = hoje + QStringLiteral(" a ") + hoje;
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow()
{
    TF_Single_Form5::FormShow();
}

void TF_ProcessarContabilizacaoInconsistencia::atualizaRodape()
{
    // With the six columns set up above, c runs from 0 to 4 and column 5 keeps its stretched
    // width. Writing the test as c + 1 also makes a model without columns skip the loop.
    for (int c = 0; c + 1 < DS_Inconsistencia->columnCount(); ++c)
        cxGrid1DBTableView1->resizeColumnToContents(c);
    cxGrid1Footer->setText(0, QStringLiteral("Total:")
                                  + karvo::db::QueryModel::formatNumber(DS_Inconsistencia->rowCount(), QStringLiteral(",0")));
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint()
{
    Relatorio.pplbEmpresa = sEmpresaContabil;
    Relatorio.pplbPeriodo = sPeriodoContabil;
}

// Everything is refilled on each call, header texts first, since imprime works from what Relatorio
// holds at that moment. The preview may call this several times for one dialog.
int TF_ProcessarContabilizacaoInconsistencia::ImprimeRelatorio(QPrinter *printer)
{
    RelatorioBeforePrint();
    Relatorio.emissao = karvo::io::Clock::current().now().date();
    Relatorio.linhas = karvo::forms::RelatorioInconsistencia::linhasDe(*Q_Inconsistencia);
    return Relatorio.imprime(printer);
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick()
{
    karvo::ui::CustomDialog dlg;
    dlg.kind = QStringLiteral("QPrintDialog");
    dlg.title = QStringLiteral("Imprimir");
    dlg.buttons = karvo::ui::Button::Ok | karvo::ui::Button::Cancel;
    // The lambda shows the real dialog and reduces its result to Ok or Cancel. QPrintDialog writes
    // the choices into m_printer itself, so they remain for the next print or preview; on Cancel
    // nothing is printed.
    const karvo::ui::Button answer = karvo::ui::Dialogs::current().custom(dlg, [this] {
        QPrintDialog d(m_printer.get(), this);
        return d.exec() == QDialog::Accepted ? karvo::ui::Button::Ok : karvo::ui::Button::Cancel;
    });
    if (answer == karvo::ui::Button::Ok)
        ImprimeRelatorio(m_printer.get());
}

void TF_ProcessarContabilizacaoInconsistencia::VisualizaRelatorio()
{
    karvo::ui::CustomDialog dlg;
    dlg.kind = QStringLiteral("QPrintPreviewDialog");
    dlg.title = QStringLiteral("Visualizar");
    karvo::ui::Dialogs::current().custom(dlg, [this] {
        QPrintPreviewDialog d(m_printer.get(), this);
        // paintRequested comes when the preview opens and again when its page settings change, so
        // the report is rebuilt each time on the printer passed in. The connection ends with the
        // local dialog.
        connect(&d, &QPrintPreviewDialog::paintRequested, this,
                [this](QPrinter *p) { karvo::ui::guarded(this, [this, p] { ImprimeRelatorio(p); }); });
        d.exec();
        return karvo::ui::Button::Ok;
    });
}

void TF_ProcessarContabilizacaoInconsistencia::MostraModal()
{
    karvo::ui::CustomDialog dlg;
    dlg.kind = QStringLiteral("TF_ProcessarContabilizacaoInconsistencia");
    dlg.title = windowTitle();
    // The footer total travels with the dialog's description, read back from the column 0 text
    // that atualizaRodape wrote.
    dlg.texts = QStringList{cxGrid1Footer->text(0)};
    dlg.buttons = int(karvo::ui::Button::Ok);
    karvo::ui::Dialogs::current().custom(dlg, [this] {
        exec();
        return karvo::ui::Button::Ok;
    });
}
