#pragma once

#include "forms/C_Global_Form5.h"

QT_BEGIN_NAMESPACE
class QComboBox;
class QDoubleSpinBox;
class QToolButton;
QT_END_NAMESPACE

// The station's configuration dialog. The station creates it and resets its automatic
// weighing choice when shown, but always weighs automatically, in exit mode.
class TF_PesagemDIFConfiguracao : public TF_Global_Form5
{
    Q_OBJECT
public:
    explicit TF_PesagemDIFConfiguracao(QWidget *parent);

    QDoubleSpinBox *edtTara = nullptr;
    QComboBox *cmbPesagemAutomatica = nullptr;
    QComboBox *cmbPesagem = nullptr;
    QToolButton *B_Confirmar = nullptr;
    QToolButton *B_Sair = nullptr;
};
