#pragma once

// Reversing the workstation's last weighing of the day in one transaction: the DIF row, the
// half's occurrences, the carcass weighing row and the slaughter record's half. Needs no
// widgets: the screen asks the operator and shows the outcome.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

class TPesagemDIFDados;

// The weighing a reversal would undo, as the operator is asked about it.
struct TUltimaPesagem
{
    double idRegistroAbate = 0;
    QString banda;
    double peso = 0;
    QDateTime dataPesagem;
    QString numeroLote;
    QString sequenciaAbate;
};

class TEstornoPesagemDIF
{
public:
    enum class Resultado {
        Estornada,
        // The workstation weighed nothing that day.
        SemPesagem,
        // The last weighing has no DIF row to reverse.
        SemRegistroDIF,
        // The last weighing is no longer the one the operator was asked about.
        Mudou,
    };

    explicit TEstornoPesagemDIF(TPesagemDIFDados &dados);

    // The workstation's last weighing of the day, or nothing.
    std::optional<TUltimaPesagem> UltimaPesagem(const QDate &dataAbate);
    // Reverses the last weighing, when it is still esperada (if given). Raises a database
    // error after rolling the transaction back.
    Resultado Estorna(const QDate &dataAbate, int codigoEmpresa, const std::optional<TUltimaPesagem> &esperada = std::nullopt);

private:
    TPesagemDIFDados &m_dados;
};
