#pragma once

// Accepting a badge code or traceability label: finding the day's slaughter record, deciding
// the half, refusing what may not be weighed here, then loading the carcass's weighing
// parameters and keeping the station's transaction open. Needs no widgets: the screen shows
// the texts and the record.

#include <QDate>
#include <QString>

class TAvaliadorLeitura;
class TPesagemDIFDados;

class TAceitacaoCodigoDIF
{
public:
    // The code's record as found.
    struct Localizacao
    {
        // "A", "B", or "AB" when a badge without band letter found no record.
        QString banda;
        // The band came from the code or its record, not from the operator's choice.
        bool bandaDefinida = false;
        bool encontrado = false;
        // Why the code may not be weighed (empty when it may): the warning when no record was
        // found, else the error.
        QString recusa;
    };

    TAceitacaoCodigoDIF(TPesagemDIFDados &dados, TAvaliadorLeitura &avaliador);

    // Looks the code up in Q_RegistroAbate. Database errors are raised.
    Localizacao LocalizaRegistro(const QString &texto, const QDate &dia, int codigoEmpresa,
                                 const QString &movimentacaoPesagem);
    // The rest once the automatic quality is known: the weighing parameters (tare, minimum,
    // discount factors) on the evaluator and the station's transaction.
    // Returns the operator's refusal text, or empty when the station is ready to weigh.
    QString ContinuaAceitacao(int codigoEmpresa, double taraInformada);

private:
    QString CarregaParametrosPesagem(int codigoEmpresa, double taraInformada);

    TPesagemDIFDados &m_dados;
    TAvaliadorLeitura &m_avaliador;
};
