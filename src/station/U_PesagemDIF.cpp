#include "station/U_PesagemDIF.h"

TF_PesagemDIF::TF_PesagemDIF(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("F_PesagemDIF"));
    setWindowTitle(QStringLiteral("Pesagem DIF"));
    resize(1024, 700);
}
