#pragma once

// Reversing the workstation's last weighing of the day in one transaction: the DIF row, the
// half's occurrences, the carcass weighing row and the slaughter record's half. Needs no
// widgets: the screen asks the operator and shows the outcome.

#include <QDate>

class TPesagemDIFDados;

class TEstornoPesagemDIF
{
public:
    enum class Resultado {
        Estornada,
        // The workstation weighed nothing that day.
        SemPesagem,
        // The last weighing has no DIF row to reverse.
        SemRegistroDIF,
    };

    explicit TEstornoPesagemDIF(TPesagemDIFDados &dados);

    // Raises a database error after rolling the transaction back.
    Resultado Estorna(const QDate &dataAbate, int codigoEmpresa);

private:
    TPesagemDIFDados &m_dados;
};
