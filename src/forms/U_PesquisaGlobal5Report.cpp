#include "forms/U_PesquisaGlobal5Report.h"

#include "forms/CliqueTitulo.h"
#include "forms/FormTypes.h"
#include "forms/GradeSelecao.h"
#include "forms/ToolBarStrip.h"
#include "forms/WaitCursor.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExceptionEdge.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

constexpr int kColunasDadosFixas = 9; // cxGrid1DBTableView1Column2 to Column10

QFrame *painel(QWidget *parent, const QString &name)
{
    auto *p = new QFrame(parent);
    p->setObjectName(name);
    return p;
}

QAction *itemDeMenu(QWidget *owner, QMenu *menu, const QString &name, const QString &caption, const QKeySequence &key,
                    Qt::ShortcutContext context)
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(name);
    a->setShortcut(key);
    a->setShortcutContext(context);
    menu->addAction(a);
    owner->addAction(a);
    return a;
}

enum ModoMarcacao { Todas, Nenhuma, Inverte };

} // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget *parent) : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(700, 480);
    auto guard = [this](void (TF_PesquisaGlobal5Report::*method)()) {
        return [this, method] { karvo::ui::guarded(this, [this, method] { (this->*method)(); }); };
    };

    B_OK = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_OK"), QStringLiteral("&OK"), QString(),
                                        style()->standardIcon(QStyle::SP_DialogOkButton));
    B_Cancela = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"),
                                             QString(), style()->standardIcon(QStyle::SP_DialogCancelButton));
    ToolButton1 = karvo::forms::addToolBarGap(ToolBar1, QStringLiteral("ToolButton1"), 8, true);
    B_Localiza = karvo::forms::addSpeedButton(
        ToolBar1, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
        QStringLiteral("Localiza um registro"), style()->standardIcon(QStyle::SP_FileDialogContentsView));
    B_Tabela = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"), QString(),
                                            style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    for (QAction *a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == B_Tabela)
            a->setVisible(false);
    connect(B_OK, &QToolButton::clicked, this, guard(&TF_PesquisaGlobal5Report::B_OKClick));
    connect(B_Cancela, &QToolButton::clicked, this, guard(&TF_PesquisaGlobal5Report::B_CancelaClick));
    connect(B_Localiza, &QToolButton::clicked, this, guard(&TF_PesquisaGlobal5Report::B_LocalizaClick));

    auto *layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = painel(clientArea(), QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto *linhaPainel = new QHBoxLayout(Panel1);
    Panel5 = painel(Panel1, QStringLiteral("Panel5"));
    auto *linhaBusca = new QHBoxLayout(Panel5);
    linhaBusca->setContentsMargins(0, 0, 0, 0);
    ComboBox1 = new QComboBox(Panel5);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(130);
    ComboBox2 = new QComboBox(Panel5);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems({QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
                         QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
                         QStringLiteral(">="), QStringLiteral("<>")});
    Word_Search = new QLineEdit(Panel5);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    linhaBusca->addWidget(ComboBox1);
    linhaBusca->addWidget(ComboBox2);
    linhaBusca->addWidget(Word_Search, 1);
    linhaPainel->addWidget(Panel5, 1);

    pnlAtivo = painel(Panel1, QStringLiteral("pnlAtivo"));
    auto *linhaAtivo = new QHBoxLayout(pnlAtivo);
    linhaAtivo->setContentsMargins(0, 0, 0, 0);
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    linhaAtivo->addWidget(chkAtivos);
    linhaAtivo->addWidget(chkInativos);
    linhaPainel->addWidget(pnlAtivo);
    connect(chkAtivos, &QCheckBox::clicked, this, guard(&TF_PesquisaGlobal5Report::B_LocalizaClick));
    connect(chkInativos, &QCheckBox::clicked, this, guard(&TF_PesquisaGlobal5Report::B_LocalizaClick));

    Panel3 = painel(Panel1, QStringLiteral("Panel3"));
    auto *colunaCaixa = new QVBoxLayout(Panel3);
    colunaCaixa->setContentsMargins(0, 0, 0, 0);
    auto radio = [this, colunaCaixa](const QString &name, const QString &caption) {
        auto *r = new QRadioButton(caption, Panel3);
        r->setObjectName(name);
        colunaCaixa->addWidget(r);
        return r;
    };
    RadioMaiuscula = radio(QStringLiteral("RadioMaiuscula"), QStringLiteral("&Maiúsculas"));
    RadioMinuscula = radio(QStringLiteral("RadioMinuscula"), QStringLiteral("Mi&núsculas"));
    RadioIdentico = radio(QStringLiteral("RadioIdentico"), QStringLiteral("&Idêntico"));
    RadioMaiuscula->setChecked(true);
    linhaPainel->addWidget(Panel3);
    layout->addWidget(Panel1);

    Query = new karvo::db::Query(this);
    Query->setObjectName(QStringLiteral("Query"));
    Query->setDatabaseName(QStringLiteral("Data_Base"));
    Query->setCachedUpdates(true);
    Query->setUpdateObject(&UPD_Query);
    Query->afterOpen = [this](karvo::db::Query &q) {
        m_tipos.clear();
        for (int i = 0; i < q.fieldCount(); ++i)
            m_tipos.insert(q.fieldName(i).toUpper(), q.field(i).type());
        karvo::forms::showSort(cxGrid1, karvo::forms::statementSort(q.sql()));
    };
    DataSource1 = new karvo::forms::GradeSelecaoModel(Query, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    connect(DataSource1, &karvo::forms::GradeSelecaoModel::marcacaoAlterada, this, [this](int, bool marcada) {
        m_marcas.registra(*Query, Query->fieldIndex(m_campoSelecao), marcada);
    });

    cxGrid1 = new QTableView(clientArea());
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(DataSource1);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->verticalHeader()->hide();
    cxGrid1->setWordWrap(false);
    cxGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    karvo::forms::prepareSortArrow(cxGrid1->horizontalHeader(), this);
    // A selected row: white text on dark blue.
    QPalette cores = cxGrid1->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        cores.setColor(g, QPalette::Highlight, QColor(10, 36, 106));
        cores.setColor(g, QPalette::HighlightedText, Qt::white);
    }
    cxGrid1->setPalette(cores);
    layout->addWidget(cxGrid1, 1);
    connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && current.row() != Query->recNo())
                    DataSource1->selectRow(current.row());
            });
    connect(DataSource1, &karvo::db::QueryModel::currentRowChanged, this, [this](int row) {
        if (row >= 0 && cxGrid1->currentIndex().row() != row)
            cxGrid1->setCurrentIndex(DataSource1->index(row, std::max(1, cxGrid1->currentIndex().column())));
    });
    connect(cxGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        karvo::ui::guarded(this, [this, index] {
            if (index.isValid())
                DataSource1->selectRow(index.row()); // the double-clicked row is the chosen one
            cxGrid1DblClick();
        });
    });
    connect(cxGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { karvo::ui::guarded(this, [this, column] { ordenaPorTitulo(column); }); });

    cxGrid1DBTableView1 = new karvo::forms::GridTableView(QStringLiteral("cxGrid1DBTableView1"), cxGrid1);
    grdColunSelecionado = new karvo::forms::GridColumn(QStringLiteral("grdColunSelecionado"), cxGrid1DBTableView1);
    grdColunSelecionado->width = 41;
    for (int i = 0; i < kColunasDadosFixas; ++i)
        colunasDados << new karvo::forms::GridColumn(QStringLiteral("cxGrid1DBTableView1Column%1").arg(i + 2),
                                                     cxGrid1DBTableView1);
    grdAtivo = new karvo::forms::GridColumn(QStringLiteral("grdAtivo"), cxGrid1DBTableView1);
    grdAtivo->visible = false;

    pnlMultiplasSelecao = painel(clientArea(), QStringLiteral("pnlMultiplasSelecao"));
    auto *linhaSelecao = new QHBoxLayout(pnlMultiplasSelecao);
    auto botao = [this, linhaSelecao](const QString &name, const QString &hint, QStyle::StandardPixmap glyph) {
        auto *b = new QToolButton(pnlMultiplasSelecao);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setText(hint);
        b->setIcon(style()->standardIcon(glyph));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        linhaSelecao->addWidget(b);
        return b;
    };
    b_SelecionarTodos = botao(QStringLiteral("b_SelecionarTodos"), QStringLiteral("Selecionar Todos"),
                              QStyle::SP_DialogYesButton);
    b_DesmarcarTodos = botao(QStringLiteral("b_DesmarcarTodos"), QStringLiteral("Desmarcar Todos"),
                             QStyle::SP_DialogNoButton);
    b_InverterSelecao = botao(QStringLiteral("b_InverterSelecao"), QStringLiteral("Inverter Seleção"),
                              QStyle::SP_BrowserReload);
    linhaSelecao->addStretch(1);
    connect(b_SelecionarTodos, &QToolButton::clicked, this, guard(&TF_PesquisaGlobal5Report::b_SelecionarTodosClick));
    connect(b_DesmarcarTodos, &QToolButton::clicked, this, guard(&TF_PesquisaGlobal5Report::b_DesmarcarTodosClick));
    connect(b_InverterSelecao, &QToolButton::clicked, this, guard(&TF_PesquisaGlobal5Report::b_InverterSelecaoClick));
    layout->addWidget(pnlMultiplasSelecao);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = itemDeMenu(this, PopupMenu1, QStringLiteral("Pesquisar1"), QStringLiteral("&Localizar"),
                            QKeySequence(Qt::Key_F3), Qt::WindowShortcut);
    OK1 = itemDeMenu(cxGrid1, PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"), QKeySequence(Qt::Key_Return),
                     Qt::WidgetShortcut);
    Cancela1 = itemDeMenu(this, PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                          QKeySequence(Qt::Key_Escape), Qt::WindowShortcut);
    connect(Pesquisar1, &QAction::triggered, B_Localiza, &QToolButton::click);
    connect(OK1, &QAction::triggered, B_OK, &QToolButton::click);
    connect(Cancela1, &QAction::triggered, B_Cancela, &QToolButton::click);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar1 = itemDeMenu(Word_Search, PopupMenu2, QStringLiteral("Localizar1"), QStringLiteral("Localizar"),
                            QKeySequence(Qt::Key_Return), Qt::WidgetShortcut);
    connect(Localizar1, &QAction::triggered, B_Localiza, &QToolButton::click);
    cxGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(cxGrid1->viewport()->mapToGlobal(p)); });
    Word_Search->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Word_Search, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu2->popup(Word_Search->mapToGlobal(p)); });
    auto *marcaAtual = new QAction(cxGrid1);
    marcaAtual->setObjectName(QStringLiteral("MarcaLinha1"));
    marcaAtual->setShortcut(QKeySequence(Qt::Key_Space));
    marcaAtual->setShortcutContext(Qt::WidgetShortcut);
    cxGrid1->addAction(marcaAtual);
    connect(marcaAtual, &QAction::triggered, this, guard(&TF_PesquisaGlobal5Report::alternaMarcaAtual));

    LimpaParametros();
}

void TF_PesquisaGlobal5Report::LimpaParametros()
{
    parametrosPesquisa = TParametrosPesquisa{};
}

karvo::forms::Comparacao TF_PesquisaGlobal5Report::Predicado(const QString &operador, const QString &valor) const
{
    const QString coluna = ComboBox1->currentText();
    const karvo::forms::OpcaoCaixa caixa = RadioMinuscula->isChecked() ? karvo::forms::OpcaoCaixa::Minusculas
                                         : RadioIdentico->isChecked()  ? karvo::forms::OpcaoCaixa::Identico
                                                                       : karvo::forms::OpcaoCaixa::Maiusculas;
    return karvo::forms::montaComparacao(coluna, m_tipos.value(coluna.toUpper(), karvo::db::DataType::String), caixa,
                                         operador, valor);
}

QStringList TF_PesquisaGlobal5Report::linhasBase() const
{
    return karvo::forms::consultaEnvolvida(QStringLiteral("SELECT T.*  FROM ("), parametrosPesquisa.Sql,
                                           QStringLiteral(") T "));
}

void TF_PesquisaGlobal5Report::MontaConsultaBase()
{
    Query->close();
    Query->setSql(linhasBase());
    Query->open();
}

std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::Open()
{
    std::unique_ptr<QStringList> lista;
    try {
        const TParametrosPesquisa &p = parametrosPesquisa;
        pnlMultiplasSelecao->setVisible(p.utilizaMultiplasSelecao);
        grdColunSelecionado->visible = p.utilizaMultiplasSelecao;
        if (p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(QLatin1String("ATIVO")))
            parametrosPesquisa.nomeCampoAtivo = QStringLiteral("ATIVO");
        // A shared dialog: nothing of the previous use's search or ticks stays.
        Word_Search->clear();
        m_marcas.limpa();
        {
            karvo::forms::WaitCursor espera;
            Query->setRowFilter({});
            MontaConsultaBase();
        }
        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        vinculaColunas();
        Tag = 1;
        const int resposta = exec();
        if (resposta == karvo::forms::mrOk) {
            lista = resultado();
            LimpaParametros();
        }
        Query->close();
    } catch (...) {
        LimpaParametros();
        Query->close();
        karvo::ui::reportException(this, std::current_exception());
    }
    return lista;
}

void TF_PesquisaGlobal5Report::vinculaColunas()
{
    const bool multipla = parametrosPesquisa.utilizaMultiplasSelecao;
    const QString ativo = parametrosPesquisa.nomeCampoAtivo.toUpper();
    m_campoAtivo.clear();
    m_campoSelecao.clear();
    QStringList dados;
    ComboBox1->clear();
    for (int i = 0; i < Query->fieldCount(); ++i) {
        const QString nome = Query->fieldName(i);
        if (!ativo.isEmpty() && nome.toUpper() == ativo && m_campoAtivo.isEmpty()) {
            m_campoAtivo = nome;
            m_tipoAtivo = Query->field(i).type();
        } else if (multipla && nome.toUpper() == QLatin1String("SEL") && m_campoSelecao.isEmpty()) {
            m_campoSelecao = nome;
        } else {
            dados << nome;
            ComboBox1->addItem(nome);
        }
    }
    // The filter needs the column: an SQL that mentions ATIVO without returning it gets none.
    m_filtraAtivo = !m_campoAtivo.isEmpty();
    pnlAtivo->setVisible(m_filtraAtivo);
    chkAtivos->setVisible(!parametrosPesquisa.EscondeCheckAtivoInativo);
    chkInativos->setVisible(!parametrosPesquisa.EscondeCheckAtivoInativo);
    DataSource1->setCampoAtivo(m_filtraAtivo ? m_campoAtivo : QString());

    grdColunSelecionado->fieldName = m_campoSelecao;
    grdColunSelecionado->caption.clear();
    grdAtivo->fieldName = m_campoAtivo;
    while (colunasDados.size() < dados.size())
        colunasDados << new karvo::forms::GridColumn(
            QStringLiteral("cxGrid1DBTableView1Column%1").arg(colunasDados.size() + 2), cxGrid1DBTableView1);
    for (int i = 0; i < colunasDados.size(); ++i) {
        colunasDados[i]->fieldName = dados.value(i);
        colunasDados[i]->caption = dados.value(i);
        colunasDados[i]->visible = i < dados.size();
    }
    cxGrid1DBTableView1->columns = QList<karvo::forms::GridColumn *>{grdColunSelecionado} + colunasDados
                                 + QList<karvo::forms::GridColumn *>{grdAtivo};
    cxGrid1DBTableView1->columnAutoWidth = dados.size() + (multipla ? 1 : 0) <= 3;
    aplicaColunasNaGrade();

    auto escolhe = [](QComboBox *box, const QVariant &posicao) {
        const int p = posicao.toInt();
        box->setCurrentIndex(p >= 1 && p <= box->count() ? p - 1 : 0);
    };
    escolhe(ComboBox1, parametrosPesquisa.DefaultField);
    escolhe(ComboBox2, parametrosPesquisa.DefaultOperator);
}

void TF_PesquisaGlobal5Report::aplicaColunasNaGrade()
{
    DataSource1->vincula(*cxGrid1DBTableView1);
    QHeaderView *header = cxGrid1->horizontalHeader();
    const auto &colunas = cxGrid1DBTableView1->columns;
    for (int c = 0; c < colunas.size(); ++c) {
        cxGrid1->setColumnHidden(c, !colunas[c]->visible);
        if (colunas[c] == grdColunSelecionado) {
            header->setSectionResizeMode(c, QHeaderView::Fixed);
            cxGrid1->setColumnWidth(c, grdColunSelecionado->width);
        } else {
            header->setSectionResizeMode(c, cxGrid1DBTableView1->columnAutoWidth ? QHeaderView::Stretch
                                                                                 : QHeaderView::ResizeToContents);
        }
    }
}

void TF_PesquisaGlobal5Report::showEvent(QShowEvent *event)
{
    TF_Global_Form5::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_PesquisaGlobal5Report::FormShow()
{
    if (Tag == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        cxGrid1->setFocus();
    }
    chkInativos->setChecked(false);
    chkAtivos->setChecked(true);
    // The first search runs once the dialog's loop runs, so that a single row can confirm it.
    QTimer::singleShot(0, this, [this] { karvo::ui::guarded(this, [this] { B_LocalizaClick(); }); });
}

void TF_PesquisaGlobal5Report::B_LocalizaClick()
{
    if (m_filtraAtivo && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        karvo::ui::Dialogs::current().message({QString(),
                                               QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"),
                                               karvo::ui::Icon::Information, int(karvo::ui::Button::Ok),
                                               karvo::ui::Button::Ok, QString()});
        return;
    }
    {
        karvo::forms::WaitCursor espera;
        const karvo::forms::Comparacao comparacao = Predicado(ComboBox2->currentText(), Word_Search->text());
        QStringList condicao{QStringLiteral("WHERE ") + comparacao.expressao};
        if (m_filtraAtivo) {
            if (chkAtivos->isChecked() && !chkInativos->isChecked())
                condicao << karvo::forms::condicaoAtivo(m_campoAtivo, m_tipoAtivo, true);
            else if (chkInativos->isChecked() && !chkAtivos->isChecked())
                condicao << karvo::forms::condicaoAtivo(m_campoAtivo, m_tipoAtivo, false);
            else
                condicao << QString();
        }
        // The base statement again, keeping a sort chosen by a title click.
        QStringList linhas = linhasBase();
        const QStringList atuais = Query->sql();
        const int ordem = karvo::forms::ultimaLinhaCom(atuais, karvo::forms::kMarcadorOrderBy);
        if (ordem >= 0)
            linhas += atuais.mid(ordem + 1);
        Query->setSql(karvo::forms::comCondicao(linhas, condicao));
        karvo::forms::preparaPesquisa(*Query, *DataSource1, comparacao);
        abreConsulta();
    }
    // A single hit confirms, unless the clerk has ticked rows: the dialog would hand back that
    // row in place of the ticked ones.
    const bool marcou = parametrosPesquisa.utilizaMultiplasSelecao && m_marcas.algumaMarcada();
    if (Query->recordCount() == 1 && !marcou)
        B_OK->click();
    else if (Query->recordCount() > 1)
        Query->first();
}

void TF_PesquisaGlobal5Report::ordenaPorTitulo(int column)
{
    karvo::forms::WaitCursor espera;
    const QString campo = karvo::forms::columnFieldName(cxGrid1, column);
    if (campo.isEmpty())
        return;
    const QStringList linhas = Query->sql();
    Query->setSql(
        karvo::forms::orderedStatement(linhas, campo, karvo::forms::clickedSortOrder(linhas, campo)));
    try {
        abreConsulta();
    } catch (...) {
        karvo::forms::showSort(cxGrid1, karvo::forms::statementSort(Query->sql()));
        throw;
    }
}

void TF_PesquisaGlobal5Report::abreConsulta()
{
    Query->open();
    if (parametrosPesquisa.utilizaMultiplasSelecao && !m_campoSelecao.isEmpty())
        m_marcas.reaplica(*Query, *DataSource1, Query->fieldIndex(m_campoSelecao));
}

void TF_PesquisaGlobal5Report::alternaMarcaAtual()
{
    if (!parametrosPesquisa.utilizaMultiplasSelecao || m_campoSelecao.isEmpty() || !Query->isActive() ||
        Query->isEmpty())
        return;
    const int row = Query->recNo();
    DataSource1->marca(row, !DataSource1->marcada(row));
}

void TF_PesquisaGlobal5Report::B_OKClick()
{
    done(karvo::forms::mrOk);
}

void TF_PesquisaGlobal5Report::B_CancelaClick()
{
    done(karvo::forms::mrCancel);
}

void TF_PesquisaGlobal5Report::done(int result)
{
    // Any close but OK resets the parameters (the close check of the form).
    if (result != karvo::forms::mrOk)
        LimpaParametros();
    TF_Global_Form5::done(result);
}

void TF_PesquisaGlobal5Report::cxGrid1DblClick()
{
    if (!Query->isActive() || Query->isEmpty())
        return;
    if (parametrosPesquisa.utilizaMultiplasSelecao && !m_campoSelecao.isEmpty())
        DataSource1->marca(Query->recNo(), true);
    B_OK->click();
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick()
{
    marcaTodas(Todas);
}

void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick()
{
    marcaTodas(Nenhuma);
}

void TF_PesquisaGlobal5Report::b_InverterSelecaoClick()
{
    marcaTodas(Inverte);
}

void TF_PesquisaGlobal5Report::marcaTodas(int modo)
{
    if (m_campoSelecao.isEmpty())
        return;
    if (!Query->isActive())
        abreConsulta();
    if (Query->isEmpty())
        return;
    const int lembrada = Query->recNo();
    for (int row = 0; row < Query->recordCount(); ++row)
        DataSource1->marca(row, modo == Todas || (modo == Inverte && !DataSource1->marcada(row)));
    Query->moveTo(lembrada);
}

std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::resultado()
{
    auto lista = std::make_unique<QStringList>();
    auto todosOsCampos = [this, &lista] {
        for (int i = 0; i < Query->fieldCount(); ++i)
            *lista << Query->field(i).asString();
    };
    if (!parametrosPesquisa.utilizaMultiplasSelecao) {
        if (Query->isActive() && !Query->isEmpty())
            todosOsCampos();
        return lista;
    }
    const int campoSelecao = Query->fieldIndex(m_campoSelecao);
    // Rows the clerk ticked that the last search left out count as much as the listed ones.
    const QList<QStringList> fora = m_marcas.marcadasForaDaLista(*Query, campoSelecao);
    if (Query->isActive() && Query->recordCount() == 1 && fora.isEmpty()) {
        Query->first();
        todosOsCampos();
        return lista;
    }
    if ((!Query->isActive() || Query->isEmpty()) && fora.isEmpty())
        return lista;
    const int campoResultado = parametrosPesquisa.ResultField.toInt();
    const qsizetype campos = Query->isActive() ? Query->fieldCount() : fora.first().size();
    if (campoResultado < 0 || campoResultado >= campos)
        throw std::runtime_error(
            QStringLiteral("O campo de resultado %1 não existe na pesquisa.").arg(campoResultado).toStdString());
    if (!Query->isEmpty())
        Query->first();
    for (int row = 0; row < Query->recordCount(); ++row) {
        if (DataSource1->marcada(row)) {
            Query->moveTo(row);
            *lista << Query->field(campoResultado).asString();
        }
    }
    for (const QStringList &textos : fora)
        *lista << textos.value(campoResultado);
    return lista;
}
