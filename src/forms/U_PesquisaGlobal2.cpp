/*
 * Gives the column search of TF_PesquisaColunas its own layout and search button. The constructor
 * arranges the controls of the base class, Open hands its arguments to abre, and a search ends in
 * aplicaCondicao, so the query work lies in the base class.
 */
#include "forms/U_PesquisaGlobal2.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget *parent)
    : TF_PesquisaColunas(parent, QStringLiteral("F_PesquisaGlobal2"),
                         {QStringLiteral("Contendo"), QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
                          QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
                          QStringLiteral(">="), QStringLiteral("<>")})
{
    // Panel1, the combo boxes, the text field and the radio buttons already exist here, because
    // the base constructor has run.
    B_Pesquisa = new QToolButton(Panel1);
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    B_Pesquisa->setText(QStringLiteral("&Pesquisar"));
    B_Pesquisa->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    B_Pesquisa->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    B_Pesquisa->setAutoRaise(true);
    connect(B_Pesquisa, &QToolButton::clicked, this, [this] { protegido([this] { B_PesquisaClick(); }); });

    auto *layout = new QGridLayout(Panel1);
    layout->addWidget(ComboBox1, 0, 0);
    layout->addWidget(ComboBox2, 0, 1);
    layout->addWidget(Word_Search, 0, 2);
    layout->addWidget(B_Pesquisa, 0, 3);
    layout->addWidget(RadioMaiuscula, 1, 0);
    layout->addWidget(RadioMinuscula, 1, 1);
    layout->addWidget(RadioIdentico, 1, 2);
    // Extra width goes to the column of the text field; the others keep the size their contents
    // need.
    layout->setColumnStretch(2, 1);

    menuDoFormulario();
    Localizar1 = itemPesquisaDaArea(QStringLiteral("Localizar1"), QStringLiteral("&Localizar"), Panel1);
}

QVariant TF_PesquisaGlobal2::Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style)
{
    // abre takes one more text than this dialog offers, so an empty one is passed.
    return abre(SQL, ResultField, DefaultField, DefaultOperator, Style, QString());
}

void TF_PesquisaGlobal2::B_PesquisaClick()
{
    aplicaCondicao();
}

void TF_PesquisaGlobal2::showEvent(QShowEvent *event)
{
    TF_PesquisaColunas::showEvent(event);
    // isVisibleTo ignores whether the dialog itself is on screen yet and tells whether the field
    // is hidden within it. A hidden or disabled field is not given the focus.
    if (!event->spontaneous() && Word_Search->isVisibleTo(this) && Word_Search->isEnabled())
        Word_Search->setFocus();
}
