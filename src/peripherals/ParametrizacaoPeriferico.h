#pragma once

// A workstation's peripheral configuration (scale, badge readers, pH reader, classification
// device, label printers), loaded per company and workstation name. A plain value record:
// copied whole, held by the station for the life of its screen and handed by value to the
// port routines.

#include <QString>
#include <QVariant>

#include <cstdint>

namespace karvo::peripherals {

enum TParidadePeriferico : uint8_t
{
    ppNenhum,
    ppPar,
    ppImpar,
    ppMarca,
    ppEspaco
};
enum TControleFluxo : uint8_t
{
    cfNenhum,
    cfHardware,
    cfSoftware
};

// The stored parity text as the enumeration: "NENHUM", "PAR", "ÍMPAR", "MARCA" (compared
// upper-cased, so "ímpar" is odd parity); an empty text means none; any other text is space.
TParidadePeriferico paridadeDoTexto(const QString &text);
// "NENHUM", "HARDWARE", "SOFTWARE"; any other text is none.
TControleFluxo controleFluxoDoTexto(const QString &text);

struct TParametrizacaoPeriferico
{
    bool Parametrizado = false;
    bool ArmazenaBuffer = false;
    QString Balanca;
    QString TipoRotinaBalanca;
    QString PortaComunicacao;
    int32_t TempoEspera = 0;
    QString CaracterEstab;
    QString CaracterOsc;
    QString MascaraStringPeso;
    int32_t UtilizaEstabilizacaoBalanca = 1;
    int32_t UtilizaEstabilizacaoBalancao = 1;
    int32_t TamanhoBuffer = 0;
    int32_t TamanhoString = 0;
    int32_t NumeroDecimais = 0;
    int32_t CaracterInicio = 0;
    int32_t CaracterFim = 0;
    int32_t PosicoesInicioPeso = 0;
    int32_t PosicoesInicioEstab = 0;
    int32_t QuantidadeVerificacaoPeso = 0;
    double VariacaoVerificacaoPeso = 0;
    // The layout's negative flag (POSICAO_SINAL_PESO, CARACTER_PESO_NEGATIVO): the position of
    // the character that tells the weight's sign (0: none) and the characters meaning negative.
    int32_t PosicaoSinalPeso = 0;
    QString CaracterPesoNegativo;
    int32_t BitsSegundos = 0;
    int32_t BitsDados = 0;
    double BitsParada = 0;
    TParidadePeriferico Paridade = ppNenhum;
    TControleFluxo ControleFluxo = cfNenhum;
    int32_t IntervaloPeso = 0;
    QString PortaComunicacaoLeitor;
    QString TipoLeitor;
    QString StringInicioLeitor;
    QString StringFimLeitor;
    int32_t BitsSegundosLeitor = 0;
    int32_t BitsDadosLeitor = 0;
    double BitsParadaLeitor = 0;
    TParidadePeriferico ParidadeLeitor = ppNenhum;
    TControleFluxo ControleFluxoLeitor = cfNenhum;
    int32_t EnviarFeedBackLeitorSerial = 0;
    int32_t FormaEnvioPeso = 0;
    int32_t PosicaoInicioIndicadorPesagem = 0;
    int32_t TamanhoIndicadorPesagem = 0;
    int32_t AtivaLeitor2 = 0;
    QString PortaComunicacaoLeitor2;
    QString TipoLeitor2;
    QString StringInicioLeitor2;
    QString StringFimLeitor2;
    int32_t BitsSegundosLeitor2 = 0;
    int32_t BitsDadosLeitor2 = 0;
    double BitsParadaLeitor2 = 0;
    TParidadePeriferico ParidadeLeitor2 = ppNenhum;
    TControleFluxo ControleFluxoLeitor2 = cfNenhum;
    int32_t EnviarFeedBackLeitorSerial2 = 0;
    QString PortaComunicacaoLeitorPH;
    QString TipoLeitorPH;
    int32_t BitsSegundosLeitorPH = 0;
    int32_t BitsDadosLeitorPH = 0;
    double BitsParadaLeitorPH = 0;
    TParidadePeriferico ParidadeLeitorPH = ppNenhum;
    TControleFluxo ControleFluxoLeitorPH = cfNenhum;
    int32_t TerminalPossuiLeitorPH = 0;
    QString StringInicioLeitorPH;
    QString StringFimLeitorPH;
    int32_t TamanhoMedicaoPH = 0;
    int32_t PosicaoInicioMedicaoPH = 0;
    int32_t NumeroDecimaisMedicaoPH = 0;
    bool UsaSpoolImpressaoEtiqueta = false;
    int32_t TerminalSemPortaSerial = 0;
    int32_t utilizaRFID = 0;
    bool EquipClasConfirmacaoAuto = false;
    QString EquipClasCarcIniStr;
    QString EquipClasCarcFimStr;
    QString EquipClasPortaComunicacao;
    int32_t EquipClasBitsSegundos = 0;
    int32_t EquipClasBitsDados = 0;
    double EquipClasBitsParada = 0;
    TParidadePeriferico EquipClasParidade = ppNenhum;
    TControleFluxo EquipClasControleFluxo = cfNenhum;
    int16_t PosicaoInicialToucinho = 0;
    int16_t TamanhoToucinho = 0;
    int16_t PosicaoInicialLombo = 0;
    int16_t TamanhoLombo = 0;
    int16_t PosicaoCarneMagra = 0;
    int16_t TamanhoCarneMagra = 0;
    int16_t ComandoLeituraPrix = 0;
    int16_t protocoloBalancaPrix = 0;
    int16_t trocarProdBalancaZerada = 0;
    int16_t protocoloCapturaPeso = 0;
    QString portaImpressora1;
    QString portaImpressora2;
    QString balancaComunicacao;
    QString balancaIP;
    int16_t balancaIpPorta = 0;
    int16_t terminalDIF = 0;
    // 1: the workstation writes its scale's and reader's raw bytes and port events to a
    // capture file (diagnostics; replayable through the scale simulator).
    int16_t logLeituras = 0;
    int16_t detectar_porta_serial = 0;
    QVariant id_parametro_balanca_item = QVariant(0);
    QVariant id_parametro_balanca = QVariant(0);
};

// Loads the configuration of a company's workstation with the given scale item (0 = the
// default item) through the module's connection "Data_Base". A missing configuration is no
// error (Parametrizado is False); a database error propagates.
TParametrizacaoPeriferico CarregaParametrizacaoPeriferico(int32_t codigoEmpresa, const QString &nomeEstacao,
                                                          int32_t itemBalanca);
TParametrizacaoPeriferico CarregaParametrizacaoPeriferico(int32_t codigoEmpresa, const QString &nomeEstacao);

class TBalanca;
// Sets the reading parser up for the workstation's scale (positions, stability, protocol);
// decimalSeparator is the one the weights are shown with.
void ConfiguraBalanca(TBalanca &scale, const TParametrizacaoPeriferico &p, char decimalSeparator);

} // namespace karvo::peripherals
