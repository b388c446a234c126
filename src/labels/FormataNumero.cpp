// Number masks as the layouts and box-number settings write them:
//   0        a digit, always written (leading and trailing zeros included)
//   #        a digit, written only when significant
//   .        the decimal point (the first one); written as a decimal comma when decimals follow
//   ,        anywhere before the decimal point: digits are grouped by three with a point
//   "x" 'x'  quoted text, copied as it stands
//   ;        separates the sections for positive, negative and zero values; an empty or missing
//            negative or zero section falls back to the positive one (negative values then get
//            a leading minus sign, a negative section writes its own)
//   anything else is copied where it stands. Digits beyond the mask's integer places go
//   before the first placeholder. Values are rounded half away from zero on their decimal
//   digits (15 significant), so 1.005 with "0.00" gives 1,01.

#include "labels/TextoValor.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

struct Secao
{
    QString texto;
    int casasInteiras = 0;    // placeholders before the decimal point
    int inteirasObrigatorias = 0; // from the first '0' to the decimal point
    int casasDecimais = 0;
    int decimaisObrigatorias = 0; // up to the last '0' after the point
    bool agrupa = false;
};

QStringList secoes(const QString &mascara)
{
    QStringList out{QString()};
    QChar aspas;
    for (QChar c : mascara) {
        if (!aspas.isNull()) {
            if (c == aspas)
                aspas = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            aspas = c;
        } else if (c == QLatin1Char(';')) {
            out << QString();
            continue;
        }
        out.last() += c;
    }
    return out;
}

Secao analisa(const QString &texto)
{
    Secao s{texto};
    QChar aspas;
    bool decimal = false;
    int primeiroZero = -1;
    for (QChar c : texto) {
        if (!aspas.isNull()) {
            if (c == aspas)
                aspas = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            aspas = c;
        } else if (c == QLatin1Char('.')) {
            decimal = true;
        } else if (c == QLatin1Char(',') && !decimal) {
            s.agrupa = true;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (decimal) {
                ++s.casasDecimais;
                if (c == QLatin1Char('0'))
                    s.decimaisObrigatorias = s.casasDecimais;
            } else {
                if (c == QLatin1Char('0') && primeiroZero < 0)
                    primeiroZero = s.casasInteiras;
                ++s.casasInteiras;
            }
        }
    }
    if (primeiroZero >= 0)
        s.inteirasObrigatorias = s.casasInteiras - primeiroZero;
    return s;
}

// |valor| rounded to casas decimals, as integer digits (no leading zeros, "" for zero) and
// exactly casas decimal digits.
std::pair<QString, QString> digitos(double valor, int casas)
{
    // 15 significant digits first, so binary noise (1.005 = 1.00499999...) does not round.
    const QString e = QString::number(std::fabs(valor), 'e', 14); // d.dddddddddddddde±xx
    const qsizetype posE = e.indexOf(QLatin1Char('e'));
    QString mantissa = e.left(posE);
    mantissa.remove(QLatin1Char('.'));
    const int expoente = e.mid(posE + 1).toInt();
    // digits = mantissa, with the decimal point after (expoente + 1) digits
    QString inteira;
    QString fracao;
    const int ponto = expoente + 1;
    if (ponto <= 0) {
        fracao = QString(-ponto, QLatin1Char('0')) + mantissa;
    } else if (ponto >= mantissa.size()) {
        inteira = mantissa + QString(ponto - mantissa.size(), QLatin1Char('0'));
    } else {
        inteira = mantissa.left(ponto);
        fracao = mantissa.mid(ponto);
    }
    const bool sobe = fracao.size() > casas && fracao.at(casas) >= QLatin1Char('5');
    fracao = fracao.left(casas).leftJustified(casas, QLatin1Char('0'));
    QString tudo = inteira + fracao;
    if (sobe) {
        qsizetype i = tudo.size() - 1;
        for (; i >= 0; --i) {
            if (tudo[i] == QLatin1Char('9')) {
                tudo[i] = QLatin1Char('0');
            } else {
                tudo[i] = QChar(tudo[i].unicode() + 1);
                break;
            }
        }
        if (i < 0)
            tudo.prepend(QLatin1Char('1'));
    }
    inteira = tudo.left(tudo.size() - casas);
    fracao = tudo.right(casas);
    while (inteira.startsWith(QLatin1Char('0')))
        inteira.remove(0, 1);
    return {inteira, fracao};
}

bool ehZero(const std::pair<QString, QString> &d)
{
    return d.first.isEmpty() && !d.second.contains(QRegularExpression(QStringLiteral("[1-9]")));
}

QString aplica(const Secao &s, const std::pair<QString, QString> &d)
{
    QString inteira = d.first;
    while (inteira.size() < s.inteirasObrigatorias)
        inteira.prepend(QLatin1Char('0'));
    QString fracao = d.second;
    while (fracao.size() > s.decimaisObrigatorias && fracao.endsWith(QLatin1Char('0')))
        fracao.chop(1);

    QString out;
    QChar aspas;
    bool decimal = false;
    int lugarInteiro = 0; // integer placeholders passed so far
    int lugarDecimal = 0;
    qsizetype proximo = 0; // next digit of inteira to write
    const auto escreveInteiro = [&](qsizetype ate) {
        for (; proximo < ate; ++proximo) {
            const qsizetype daDireita = inteira.size() - proximo; // digits left including this one
            out += inteira[proximo];
            if (s.agrupa && daDireita > 1 && (daDireita - 1) % 3 == 0)
                out += QLatin1Char('.');
        }
    };
    for (QChar c : s.texto) {
        if (!aspas.isNull()) {
            if (c == aspas)
                aspas = QChar();
            else
                out += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            aspas = c;
        } else if (c == QLatin1Char('.') && !decimal) {
            decimal = true;
            escreveInteiro(inteira.size());
            if (!fracao.isEmpty())
                out += QLatin1Char(',');
        } else if (c == QLatin1Char(',')) {
            // grouping is decided by the whole mask
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (decimal) {
                if (lugarDecimal < fracao.size())
                    out += fracao[lugarDecimal];
                ++lugarDecimal;
            } else {
                ++lugarInteiro;
                // This placeholder takes the digits up to its place counted from the right;
                // the first one also takes every digit beyond the mask's places.
                escreveInteiro(qMax<qsizetype>(0, inteira.size() - (s.casasInteiras - lugarInteiro)));
            }
        } else {
            out += c;
        }
    }
    if (!decimal)
        escreveInteiro(inteira.size());
    return out;
}

} // namespace

QString FormataNumero(double valor, const QString &mascara)
{
    if (!std::isfinite(valor))
        return QString::number(valor);
    const QStringList partes = secoes(mascara);
    const Secao positiva = analisa(partes.at(0));
    const auto d = digitos(valor, positiva.casasDecimais);
    if (ehZero(d) && partes.size() > 2 && !partes.at(2).isEmpty()) {
        const Secao zero = analisa(partes.at(2));
        return aplica(zero, digitos(0, zero.casasDecimais));
    }
    if (valor < 0 && partes.size() > 1 && !partes.at(1).isEmpty()) {
        const Secao negativa = analisa(partes.at(1));
        return aplica(negativa, digitos(valor, negativa.casasDecimais));
    }
    const QString texto = aplica(positiva, d);
    return valor < 0 && !ehZero(d) ? QLatin1Char('-') + texto : texto;
}
