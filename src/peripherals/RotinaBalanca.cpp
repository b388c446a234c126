#include "peripherals/RotinaBalanca.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

namespace karvo::peripherals {

namespace {

constexpr std::size_t kMaxFrameBuffer = 200;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// 1-based substring: a start below 1 counts as 1, a start past the end gives the empty text,
// a length that runs past the end stops there, a negative length gives the empty text.
std::string_view copy(std::string_view s, long long start, long long count)
{
    if (start < 1)
        start = 1;
    if (count <= 0 || start > static_cast<long long>(s.size()))
        return {};
    const auto from = static_cast<std::size_t>(start - 1);
    const auto avail = s.size() - from;
    const auto n = static_cast<unsigned long long>(count) < avail ? static_cast<std::size_t>(count) : avail;
    return s.substr(from, n);
}

// 1-based position of c in s, 0 when absent.
long long pos(char c, std::string_view s)
{
    const auto i = s.find(c);
    return i == std::string_view::npos ? 0 : static_cast<long long>(i) + 1;
}

void removeFirst(std::string &s, char c)
{
    const auto i = s.find(c);
    if (i != std::string::npos)
        s.erase(i, 1);
}

// s without carriage returns and line feeds, into out.
void withoutLineBreaks(std::string_view s, std::string &out)
{
    out.clear();
    for (char c : s)
        if (c != '\r' && c != '\n')
            out.push_back(c);
}

// The validity test of a numeric field: the field without its first '.' and without blanks
// must be exactly its digits.
bool onlyDigitsApartFromOneDotAndBlanks(std::string_view w)
{
    bool dotSkipped = false;
    for (char c : w) {
        if (c == ' ')
            continue;
        if (c == '.' && !dotSkipped) {
            dotSkipped = true;
            continue;
        }
        if (!isDigit(c))
            return false;
    }
    return true;
}

template <typename T> void increment(T &counter)
{
    // A counter of repeated readings saturates instead of wrapping: a scale that repeats the
    // same weight for weeks keeps it stable.
    if (counter < std::numeric_limits<T>::max())
        ++counter;
}

} // namespace

std::string SomenteNumeros(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (isDigit(c))
            out.push_back(c);
    return out;
}

TBalanca::TBalanca()
{
    FProtocoloCapturaPeso = 0;
    FPesoAnterior = 0;
    FPesoAnteriorChecagem = 0;
    FTamanhoBuffer = 0;
    FStringProcessada = false;
    vSeqPesagemAnterior = 0;
    m_line.reserve(64);
    m_field.reserve(32);
    m_number.reserve(32);
}

// Optional blanks, optional sign, digits with at most one decimal separator, optional
// exponent, optional blanks. Anything else (or a value out of range) is a failure.
bool TBalanca::converte(std::string_view text, double &out)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    std::size_t end = n;
    while (end > i && text[end - 1] == ' ')
        --end;
    if (i == end)
        return false;

    m_number.clear();
    if (text[i] == '+' || text[i] == '-') {
        if (text[i] == '-')
            m_number.push_back('-');
        ++i;
    }
    bool digits = false;
    bool separator = false;
    for (; i < end; ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            digits = true;
            m_number.push_back(c);
        } else if (c == m_decimalSeparator && !separator) {
            separator = true;
            m_number.push_back('.');
        } else {
            break;
        }
    }
    if (!digits)
        return false;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        m_number.push_back('e');
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            m_number.push_back(text[i++]);
        bool expDigits = false;
        for (; i < end && isDigit(text[i]); ++i) {
            expDigits = true;
            m_number.push_back(text[i]);
        }
        if (!expDigits)
            return false;
    }
    if (i != end)
        return false;

    double v = 0;
    const char *first = m_number.data();
    const char *last = first + m_number.size();
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

void TBalanca::mantemResultadoAnterior()
{
    FPeso = FPesoAnterior;
    FPesoEstavel = FPesoEstavelAnterior;
}

std::string_view TBalanca::ExtraiCaracterEstabilizacao(std::string_view s) const
{
    return copy(s, FPosicaoCaracterEstabilizacao, 1);
}

double TBalanca::DivisorCasasDecimais() const
{
    return std::pow(10.0, static_cast<double>(FCasasDecimaisPeso));
}

bool TBalanca::SinalNegativo(std::string_view s) const
{
    if (FPosicaoSinalPeso <= 0)
        return false;
    const std::string_view c = copy(s, FPosicaoSinalPeso, 1);
    if (c.empty())
        return false;
    return FCaracteresPesoNegativo.empty() ? c[0] == '-' : FCaracteresPesoNegativo.find(c[0]) != std::string::npos;
}

double TBalanca::ExtraiPeso(std::string_view s)
{
    withoutLineBreaks(s, m_line);
    m_field.assign(copy(m_line, FPosicaoInicioPeso, FTamanhoPeso));
    removeFirst(m_field, ',');
    removeFirst(m_field, '.');
    // A sign as the field's first character other than blanks: a scale below zero (an empty
    // hook tared with a load, a half lifted) is read as it shows, never as a positive weight.
    bool negativo = false;
    if (const auto sinal = m_field.find_first_not_of(' '); sinal != std::string::npos &&
                                                           (m_field[sinal] == '-' || m_field[sinal] == '+')) {
        negativo = m_field[sinal] == '-';
        m_field[sinal] = ' ';
    }
    if (!onlyDigitsApartFromOneDotAndBlanks(m_field))
        return FPesoAnterior;
    double v = 0;
    if (!converte(m_field, v))
        return FPesoAnterior;
    const double w = v / DivisorCasasDecimais();
    // A decimal count far outside any scale's range must not turn into an infinite weight.
    if (!std::isfinite(w))
        return FPesoAnterior;
    if ((negativo || SinalNegativo(s)) && w != 0)
        return -w;
    return w;
}

double TBalanca::ExtraiIndicadorPesagem(std::string_view s)
{
    withoutLineBreaks(s, m_line);
    const long long blank =
        pos(' ', copy(m_line, FPosicaoInicioIndicadorPesagem, std::numeric_limits<long long>::max()));
    // Both are recomputed at every reading: the indicator runs up to and including the first
    // blank and the weight field starts right after it.
    FTamanhoIndicadorPesagem = static_cast<int16_t>(blank);
    FPosicaoInicioPeso = static_cast<int16_t>(FPosicaoInicioIndicadorPesagem + blank);
    m_field.assign(copy(m_line, FPosicaoInicioIndicadorPesagem, FTamanhoIndicadorPesagem));
    removeFirst(m_field, ',');
    removeFirst(m_field, '.');
    if (!onlyDigitsApartFromOneDotAndBlanks(m_field))
        return vSeqPesagemAnterior;
    double n = 0;
    if (!converte(m_field, n))
        return vSeqPesagemAnterior;
    return n;
}

bool TBalanca::ExtraiPesoProtocolo2(std::string_view s, double &result)
{
    withoutLineBreaks(s, m_line);
    removeFirst(m_line, '[');
    removeFirst(m_line, ']');
    for (char &c : m_line)
        if (c == '.')
            c = m_decimalSeparator;
    if (m_line.empty())
        return false;

    // A leading "U" marks a weight in motion; so does anything that is not a sign or a digit.
    FPesoEstavel = m_line[0] == '-' || isDigit(m_line[0]);
    std::string_view rest = m_line;
    if (rest[0] == 'U')
        rest.remove_prefix(1);

    double x = 0;
    if (!converte(rest, x)) {
        result = FPesoAnterior;
        return true;
    }
    if (x == FPesoAnterior)
        increment(QuantidadeVezesPesoVerificado);
    else
        QuantidadeVezesPesoVerificado = 0;
    if (FUtilizaEstabilizacaoBalanca == 0 && QuantidadeVezesPesoVerificado < FQuantidadeVerificacoesPeso)
        FPesoEstavel = false;
    if (FQuantidadeVerificacoesPeso == 0 && FUtilizaEstabilizacaoBalanca == 0)
        FPesoEstavel = false;
    FPesoAnterior = FPeso;
    result = x;
    return true;
}

void TBalanca::processarString(std::string_view stringBalanca)
{
    FStringProcessada = false;
    std::string_view s = stringBalanca;

    // Length check.
    if (FTamanhoBuffer > 0) {
        const auto expected = static_cast<std::size_t>(FTamanhoBuffer);
        if (s.size() > expected) {
            s = s.substr(0, expected);
        } else if (s.size() < expected) {
            mantemResultadoAnterior();
            return;
        }
    }

    // A new sequence number means a new weighing: report an empty scale once.
    if (FFormaEnvioPeso == 1) {
        const double n = ExtraiIndicadorPesagem(s);
        if (n != vSeqPesagemAnterior) {
            FPesoAnterior = FPeso;
            FPesoEstavel = true;
            FPeso = 0;
            QuantidadeVezesPesoVerificado = 0;
            FStringProcessada = true;
            vSeqPesagemAnterior = n;
            return;
        }
    }

    if (FProtocoloCapturaPeso == 2) {
        // Shape: at most one "[", one "]", one "." and one "U", and the "U" (if any) first
        // once the brackets and the dot are taken away.
        int brackets[2] = {0, 0};
        int dots = 0;
        int us = 0;
        bool uFirst = true;
        for (char c : s) {
            switch (c) {
            case '[':
                ++brackets[0];
                break;
            case ']':
                ++brackets[1];
                break;
            case '.':
                ++dots;
                break;
            case 'U':
                ++us;
                break;
            default:
                if (us == 0)
                    uFirst = false; // something other than "[", "]", "." precedes the first "U"
                break;
            }
        }
        if (brackets[0] > 1 || brackets[1] > 1 || dots > 1 || (us > 0 && !uFirst) || us > 1) {
            mantemResultadoAnterior();
            return;
        }
        FStringProcessada = true;

        double x = 0;
        if (!ExtraiPesoProtocolo2(s, x)) {
            // Nothing to read inside the brackets: the previous result is kept, and it is not
            // reported as a new one (it could pair an old weight with a new stability flag).
            mantemResultadoAnterior();
            FStringProcessada = false;
            return;
        }
        FPeso = x;

        // The same value three readings in a row confirms it.
        if (FPeso == FPesoAnteriorChecagem)
            increment(QuantidadeChecagemPeso);
        else
            QuantidadeChecagemPeso = 0;
        FPesoAnteriorChecagem = FPeso;
        if (QuantidadeChecagemPeso >= 2) {
            FStringProcessada = true;
        } else {
            FPeso = FPesoAnterior;
            FPesoEstavelAnterior = FPesoEstavel;
            FStringProcessada = false;
        }
        return;
    }

    // Position-based.
    FPeso = ExtraiPeso(s);
    if (FPeso == FPesoAnterior)
        increment(QuantidadeVezesPesoVerificado);
    else
        QuantidadeVezesPesoVerificado = 0;

    if (FFormaEnvioPeso == 1) {
        FPesoEstavel = true;
    } else if (FUtilizaEstabilizacaoBalanca == 1) {
        // A reading too short to carry the stability character is never stable, even when
        // no character is configured.
        const std::string_view c = ExtraiCaracterEstabilizacao(s);
        FPesoEstavel = !c.empty() && c == FCaracterPesoEstavel;
    } else if (FUtilizaEstabilizacaoBalanca == 0) {
        FPesoEstavel = QuantidadeVezesPesoVerificado >= FQuantidadeVerificacoesPeso;
    } else {
        FPesoEstavel = false;
    }
    if (FQuantidadeVerificacoesPeso == 0 && FUtilizaEstabilizacaoBalanca == 0)
        FPesoEstavel = false;
    if (FUtilizaProtocoloPrt1)
        FPesoEstavel = true;

    FPesoAnterior = FPeso;
    FPesoEstavelAnterior = FPesoEstavel;
    FStringProcessada = true;
}

std::string TBalanca::geraStringLeitura(std::string_view str)
{
    try {
        const long long n = FTamanhoBuffer != 0 ? FTamanhoBuffer : 25;
        FStringSerial.append(str);
        if (static_cast<long long>(FStringSerial.size()) < n)
            return {};

        std::string result;
        std::size_t start = std::string::npos;
        if (FCaracterInicioString >= 0 && FCaracterInicioString <= 255) {
            start = FStringSerial.find(static_cast<char>(static_cast<unsigned char>(FCaracterInicioString)));
        }
        if (start != std::string::npos) {
            const long long p = static_cast<long long>(start) + 1;
            const std::string_view f = copy(FStringSerial, p + 1, n);
            if (n > 0 && static_cast<long long>(f.size()) == n) {
                result.assign(f);
                FStringSerial.erase(0, static_cast<std::size_t>(p + n));
            } else {
                FStringSerial.erase(0, static_cast<std::size_t>(p - 1));
            }
        }
        if (FStringSerial.size() > kMaxFrameBuffer)
            FStringSerial.erase(0, FStringSerial.size() - kMaxFrameBuffer);
        return result;
    } catch (...) {
        FStringSerial.clear();
        return {};
    }
}

} // namespace karvo::peripherals
