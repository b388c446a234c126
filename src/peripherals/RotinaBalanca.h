#pragma once

// The generic scale routine: turns one text reading of an industrial scale into a weight and
// a stability verdict. It knows no scale protocol by name; the plant configures the positions
// of the fields per scale model. Three ways of reading are built in: position-based (the
// default), position-based with a weighing sequence indicator (FormaEnvioPeso = 1) and the
// bracketed free-format reading (ProtocoloCapturaPeso = 2).
//
// Plain C++ on purpose: no Qt, no database. A reading is a byte string and each byte is one
// character (scales talk 8-bit text), so positions count bytes. Positions are 1-based.

#include <cstdint>
#include <string>
#include <string_view>

namespace karvo::peripherals {

// The digits "0" to "9" of text, in their order.
std::string SomenteNumeros(std::string_view text);

class TBalanca
{
public:
    TBalanca();

    // Parses one reading. The outcome is read from StringProcessada(), Peso() and PesoEstavel().
    void processarString(std::string_view stringBalanca);
    // Appends a received chunk to the frame buffer and returns one complete frame (the
    // TamanhoBuffer characters after the start character, 25 when TamanhoBuffer is 0), or the
    // empty text when none is complete yet.
    std::string geraStringLeitura(std::string_view str);

    int16_t PosicaoCaracterEstabilizacao() const { return FPosicaoCaracterEstabilizacao; }
    void setPosicaoCaracterEstabilizacao(int16_t v) { FPosicaoCaracterEstabilizacao = v; }
    const std::string &CaracterPesoEstavel() const { return FCaracterPesoEstavel; }
    void setCaracterPesoEstavel(std::string v) { FCaracterPesoEstavel = std::move(v); }
    int16_t PosicaoInicioPeso() const { return FPosicaoInicioPeso; }
    void setPosicaoInicioPeso(int16_t v) { FPosicaoInicioPeso = v; }
    int16_t TamanhoPeso() const { return FTamanhoPeso; }
    void setTamanhoPeso(int16_t v) { FTamanhoPeso = v; }
    int16_t CasasDecimaisPeso() const { return FCasasDecimaisPeso; }
    void setCasasDecimaisPeso(int16_t v) { FCasasDecimaisPeso = v; }
    int16_t UtilizaEstabilizacaoBalanca() const { return FUtilizaEstabilizacaoBalanca; }
    void setUtilizaEstabilizacaoBalanca(int16_t v) { FUtilizaEstabilizacaoBalanca = v; }
    int16_t QuantidadeVerificacoesPeso() const { return FQuantidadeVerificacoesPeso; }
    void setQuantidadeVerificacoesPeso(int16_t v) { FQuantidadeVerificacoesPeso = v; }
    double Peso() const { return FPeso; }
    bool PesoEstavel() const { return FPesoEstavel; }
    bool StringProcessada() const { return FStringProcessada; }
    void setStringProcessada(bool v) { FStringProcessada = v; }
    bool UtilizaProtocoloPrt1() const { return FUtilizaProtocoloPrt1; }
    void setUtilizaProtocoloPrt1(bool v) { FUtilizaProtocoloPrt1 = v; }
    int16_t ProtocoloCapturaPeso() const { return FProtocoloCapturaPeso; }
    void setProtocoloCapturaPeso(int16_t v) { FProtocoloCapturaPeso = v; }
    int32_t CaracterInicioString() const { return FCaracterInicioString; }
    void setCaracterInicioString(int32_t v) { FCaracterInicioString = v; }
    // Day count of the last reading; kept for the caller, nothing here sets it.
    double UltimaLeituraBalanca() const { return FUltimaLeituraBalanca; }
    void setUltimaLeituraBalanca(double v) { FUltimaLeituraBalanca = v; }
    int16_t TamanhoBuffer() const { return FTamanhoBuffer; }
    void setTamanhoBuffer(int16_t v) { FTamanhoBuffer = v; }
    int16_t FormaEnvioPeso() const { return FFormaEnvioPeso; }
    void setFormaEnvioPeso(int16_t v) { FFormaEnvioPeso = v; }
    int16_t PosicaoInicioIndicadorPesagem() const { return FPosicaoInicioIndicadorPesagem; }
    void setPosicaoInicioIndicadorPesagem(int16_t v) { FPosicaoInicioIndicadorPesagem = v; }
    int16_t TamanhoIndicadorPesagem() const { return FTamanhoIndicadorPesagem; }
    void setTamanhoIndicadorPesagem(int16_t v) { FTamanhoIndicadorPesagem = v; }
    // The layout's negative flag: the 1-based position of a character that tells the weight's
    // sign (0: none), and the characters that mean negative there ("-" when empty). A minus
    // at the start of the weight field makes the weight negative as well.
    int16_t PosicaoSinalPeso() const { return FPosicaoSinalPeso; }
    void setPosicaoSinalPeso(int16_t v) { FPosicaoSinalPeso = v; }
    const std::string &CaracteresPesoNegativo() const { return FCaracteresPesoNegativo; }
    void setCaracteresPesoNegativo(std::string v) { FCaracteresPesoNegativo = std::move(v); }

    // The workstation's decimal separator, used when a number is converted ('.' by default;
    // the station sets the one of its locale).
    char decimalSeparator() const { return m_decimalSeparator; }
    void setDecimalSeparator(char c) { m_decimalSeparator = c; }

    // The frame buffer of geraStringLeitura, for inspection.
    const std::string &frameBuffer() const { return FStringSerial; }

    int32_t QuantidadeVezesPesoVerificado = 0; // readings in a row that repeated the last weight
    int32_t QuantidadeChecagemPeso = 0;        // equal readings in a row, bracketed protocol
    double vSeqPesagemAnterior = 0;            // last weighing sequence number seen

private:
    std::string_view ExtraiCaracterEstabilizacao(std::string_view s) const;
    double DivisorCasasDecimais() const;
    double ExtraiPeso(std::string_view s);
    // The layout's negative flag is set in the reading as received.
    bool SinalNegativo(std::string_view s) const;
    double ExtraiIndicadorPesagem(std::string_view s);
    // False when the reading fails (nothing left to read); x is then untouched.
    bool ExtraiPesoProtocolo2(std::string_view s, double &x);
    void mantemResultadoAnterior();
    // Number conversion in the workstation's format; false on any malformed text.
    bool converte(std::string_view text, double &out);

    int16_t FPosicaoCaracterEstabilizacao = 0;
    std::string FCaracterPesoEstavel;
    int16_t FPosicaoInicioPeso = 0;
    int16_t FTamanhoPeso = 0;
    int16_t FCasasDecimaisPeso = 0;
    int16_t FUtilizaEstabilizacaoBalanca = 0;
    int16_t FQuantidadeVerificacoesPeso = 0;
    double FPesoAnterior = 0;
    double FPesoAnteriorChecagem = 0;
    double FPeso = 0;
    bool FPesoEstavel = false;
    bool FStringProcessada = false;
    bool FPesoEstavelAnterior = false;
    bool FUtilizaProtocoloPrt1 = false;
    int16_t FProtocoloCapturaPeso = 0;
    std::string FStringSerial;
    int32_t FCaracterInicioString = 0;
    double FUltimaLeituraBalanca = 0;
    int16_t FTamanhoBuffer = 0;
    int16_t FFormaEnvioPeso = 0;
    int16_t FPosicaoInicioIndicadorPesagem = 0;
    int16_t FTamanhoIndicadorPesagem = 0;
    int16_t FPosicaoSinalPeso = 0;
    std::string FCaracteresPesoNegativo;

    char m_decimalSeparator = '.';
    // Scratch buffers reused between readings so that parsing does not allocate.
    std::string m_line;
    std::string m_field;
    std::string m_number;
};

} // namespace karvo::peripherals
