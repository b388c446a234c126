#pragma once

// An entry screen built on TF_DetailGrid5 the way the module's screens are: its own fields,
// grids, an extra tool bar button that starts disabled, and a button of a derived class.

#include "forms/C_DetailGrid5.h"
#include "forms/C_Form5.h"
#include "forms/DBGrid.h"
#include "forms/ToolBarStrip.h"
#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

class SubclassedToolButton : public QToolButton
{
    Q_OBJECT
public:
    using QToolButton::QToolButton;
};

class FormCadastro : public TF_DetailGrid5
{
    Q_OBJECT
public:
    FormCadastro(karvo::lang::LanguageDispatcher *dispatcher, karvo::db::Query *itens)
        : TF_DetailGrid5(dispatcher, nullptr)
    {
        setWindowTitle(QStringLiteral("Cadastro de teste"));
        auto *layout = new QVBoxLayout(clientArea());
        edtNome = new QLineEdit(clientArea());
        edtNome->setObjectName(QStringLiteral("edtNome"));
        layout->addWidget(edtNome);
        edtObs = new QLineEdit(clientArea());
        edtObs->setObjectName(QStringLiteral("edtObs"));
        layout->addWidget(edtObs);
        memObs = new QPlainTextEdit(clientArea());
        memObs->setObjectName(QStringLiteral("memObs"));
        layout->addWidget(memObs);
        grdItens = new karvo::forms::DBGrid(clientArea());
        grdItens->setObjectName(QStringLiteral("grdItens"));
        grdItens->setModel(new karvo::db::QueryModel(itens, {}, grdItens));
        layout->addWidget(grdItens);
        grdLeitura = new karvo::forms::DBGrid(clientArea());
        grdLeitura->setObjectName(QStringLiteral("grdLeitura"));
        grdLeitura->setReadOnly(true);
        layout->addWidget(grdLeitura);
        btnSub = new SubclassedToolButton(clientArea());
        btnSub->setObjectName(QStringLiteral("btnSub"));
        layout->addWidget(btnSub);
        B_Extra = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_Extra"), QStringLiteral("E&xtra"),
                                               QString(), style()->standardIcon(QStyle::SP_ArrowRight));
        B_Extra->setEnabled(false);
        edtNome->setFocus(); // the design-time active control
        FormCreate();
    }

    void FormShow() override
    {
        ++shows;
        TF_DetailGrid5::FormShow();
    }

    void ExitControl(QWidget *control) override
    {
        exited << control->objectName();
        if (control == edtNome && edtNome->text() == QStringLiteral("inválido"))
            throw std::runtime_error("Nome inválido");
    }

    QLineEdit *edtNome;
    QLineEdit *edtObs;
    QPlainTextEdit *memObs;
    karvo::forms::DBGrid *grdItens;
    karvo::forms::DBGrid *grdLeitura;
    QToolButton *btnSub;
    QToolButton *B_Extra;
    int shows = 0;
    QStringList exited;
};

// A single screen with two fields and a grid view.
class FormSimples : public TF_Single_Form5
{
    Q_OBJECT
public:
    FormSimples() : TF_Single_Form5(nullptr)
    {
        auto *layout = new QVBoxLayout(clientArea());
        edtA = new QLineEdit(clientArea());
        edtA->setObjectName(QStringLiteral("edtA"));
        layout->addWidget(edtA);
        edtB = new QLineEdit(clientArea());
        edtB->setObjectName(QStringLiteral("edtB"));
        layout->addWidget(edtB);
        grade = new QTableView(clientArea());
        grade->setObjectName(QStringLiteral("grade"));
        layout->addWidget(grade);
    }

    QLineEdit *edtA;
    QLineEdit *edtB;
    QTableView *grade;
};
