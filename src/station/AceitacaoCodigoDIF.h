#pragma once

// Accepting a badge code or traceability label: finding the day's slaughter record, deciding
// the half, refusing what may not be weighed here, then loading the carcass's weighing
// parameters and keeping the station's transaction open. Needs no widgets: the screen shows
// the texts and the record. It may run on a thread the station's connection is lent to: what
// it needs of the screen comes in its arguments, and what it found goes back as values.

#include "station/DescontoPeso.h"

#include <QDate>
#include <QString>

class TAvaliadorLeitura;
class TPesagemDIFDados;

// The carcass's weighing parameters, for the evaluator of the scale's readings.
struct TParametrosCarcaca
{
    TParametrosPesagem desconto;
    QString sexo;
    double pesoMinimo = 0;
    double tara = 0;

    void aplicaEm(TAvaliadorLeitura &avaliador) const;
};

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

    // The rest of the acceptance: the operator's refusal text (empty when the station is ready
    // to weigh) and the carcass's parameters.
    struct Continuacao
    {
        QString recusa;
        TParametrosCarcaca parametros;
    };

    explicit TAceitacaoCodigoDIF(TPesagemDIFDados &dados);

    // Looks the code up in Q_RegistroAbate; classificacaoAutomatica is the company's
    // UTILIZA_CLASS_AUTO_CARCACA. Database errors are raised.
    Localizacao LocalizaRegistro(const QString &texto, const QDate &dia, int codigoEmpresa,
                                 const QString &movimentacaoPesagem, double classificacaoAutomatica);
    // The same, with the company's parameter read from Q_ParametroCompraGado.
    Localizacao LocalizaRegistro(const QString &texto, const QDate &dia, int codigoEmpresa,
                                 const QString &movimentacaoPesagem);
    // The rest once the automatic quality is known: the weighing parameters (tare, minimum,
    // discount factors) and the station's transaction. taraPadrao: the plant's tare for a
    // carcass whose group has none and no tare typed (Q_Parametro's tara_pesagem_carcaca).
    Continuacao ContinuaAceitacao(int codigoEmpresa, double taraInformada, double taraPadrao);
    // The same, with the plant's tare read from Q_Parametro.
    Continuacao ContinuaAceitacao(int codigoEmpresa, double taraInformada);

private:
    QString CarregaParametrosPesagem(int codigoEmpresa, double taraInformada, double taraPadrao,
                                     TParametrosCarcaca &parametros);

    TPesagemDIFDados &m_dados;
};
