/*
 * Builds a small dialog with a tare, an automatic weighing choice and a weighing direction. The
 * constructor creates the controls in code and wires the two tool buttons to accept and reject.
 * Nothing is read, checked or stored here, so the opener takes the values from the public
 * controls.
 */
#include "station/U_PesagemDIFConfiguracao.h"

#include "forms/ToolBarStrip.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QStyle>
#include <QToolButton>

TF_PesagemDIFConfiguracao::TF_PesagemDIFConfiguracao(QWidget *parent) : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_PesagemDIFConfiguracao"));
    setWindowTitle(QStringLiteral("Configurações"));
    B_Confirmar = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_Confirmar"), QStringLiteral("&Confirmar"),
                                               QString(), style()->standardIcon(QStyle::SP_DialogApplyButton));
    B_Sair = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                                          QStringLiteral("Fechar a janela"),
                                          style()->standardIcon(QStyle::SP_DialogCloseButton));
    auto *form = new QFormLayout(clientArea());
    edtTara = new QDoubleSpinBox(clientArea());
    edtTara->setObjectName(QStringLiteral("edtTara"));
    // One decimal and a ceiling of 9999.9; the minimum stays at Qt's default of 0, so a negative
    // tare cannot be typed.
    edtTara->setDecimals(1);
    edtTara->setMaximum(9999.9);
    cmbPesagemAutomatica = new QComboBox(clientArea());
    cmbPesagemAutomatica->setObjectName(QStringLiteral("cmbPesagemAutomatica"));
    cmbPesagemAutomatica->addItems({QStringLiteral("Sim"), QStringLiteral("Não")});
    // Selected by position: 1 is "Não" because "Sim" was added first, so reordering the items
    // changes the default.
    cmbPesagemAutomatica->setCurrentIndex(1);
    cmbPesagem = new QComboBox(clientArea());
    cmbPesagem->setObjectName(QStringLiteral("cmbPesagem"));
    cmbPesagem->addItems({QStringLiteral("Entrada"), QStringLiteral("Saída")});
    cmbPesagem->setCurrentIndex(1);
    form->addRow(QStringLiteral("Tara"), edtTara);
    form->addRow(QStringLiteral("Pesagem Automática"), cmbPesagemAutomatica);
    form->addRow(QStringLiteral("Pesagem"), cmbPesagem);
    // The buttons just end the dialog with its Accepted or Rejected result.
    connect(B_Confirmar, &QToolButton::clicked, this, &QDialog::accept);
    connect(B_Sair, &QToolButton::clicked, this, &QDialog::reject);
}
