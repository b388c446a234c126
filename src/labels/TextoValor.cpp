#include "labels/TextoValor.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

QString TextoValor(const QVariant &valor)
{
    if (valor.isNull() || !valor.isValid())
        return QString();
    switch (valor.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        QString t = QString::number(valor.toDouble(), 'g', QLocale::FloatingPointShortest);
        t.replace(QLatin1Char('.'), QLatin1Char(','));
        return t;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = valor.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case QMetaType::QDate:
        return valor.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    default:
        return valor.toString();
    }
}

QString FormataNumero(double valor, const QString &mascara)
{
    // Split the mask at its decimal point; count digit places on each side.
    const qsizetype ponto = mascara.indexOf(QLatin1Char('.'));
    const QString inteira = ponto < 0 ? mascara : mascara.left(ponto);
    const QString decimal = ponto < 0 ? QString() : mascara.mid(ponto + 1);
    const bool agrupa = inteira.contains(QLatin1Char(','));
    int casasDecimais = 0;
    int decimaisObrigatorias = 0;
    for (QChar c : decimal) {
        if (c == QLatin1Char('0') || c == QLatin1Char('#'))
            ++casasDecimais;
        if (c == QLatin1Char('0'))
            decimaisObrigatorias = casasDecimais;
    }
    int obrigatoriosInteiros = 0;
    bool viuZero = false;
    for (QChar c : inteira) {
        if (c == QLatin1Char('0'))
            viuZero = true;
        if (viuZero && (c == QLatin1Char('0') || c == QLatin1Char('#')))
            ++obrigatoriosInteiros;
    }

    const bool negativo = valor < 0;
    const double escala = std::pow(10.0, casasDecimais);
    const double arredondado = std::round(std::fabs(valor) * escala) / escala; // half away from zero
    QString digitos = QString::number(arredondado, 'f', casasDecimais);
    QString parteInteira = digitos.section(QLatin1Char('.'), 0, 0);
    QString parteDecimal = casasDecimais > 0 ? digitos.section(QLatin1Char('.'), 1, 1) : QString();
    if (parteInteira == QLatin1String("0") && obrigatoriosInteiros == 0)
        parteInteira.clear();
    while (parteInteira.size() < obrigatoriosInteiros)
        parteInteira.prepend(QLatin1Char('0'));
    while (parteDecimal.size() > decimaisObrigatorias && parteDecimal.endsWith(QLatin1Char('0')))
        parteDecimal.chop(1);
    if (agrupa) {
        for (qsizetype i = parteInteira.size() - 3; i > 0; i -= 3)
            parteInteira.insert(i, QLatin1Char('.'));
    }

    // Literal characters before the first and after the last placeholder are kept.
    QString prefixo;
    for (QChar c : inteira) {
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(','))
            break;
        prefixo += c;
    }
    QString sufixo;
    for (qsizetype i = decimal.isEmpty() ? inteira.size() - 1 : decimal.size() - 1; i >= 0; --i) {
        const QChar c = decimal.isEmpty() ? inteira[i] : decimal[i];
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(','))
            break;
        sufixo.prepend(c);
    }

    QString texto = parteInteira;
    if (!parteDecimal.isEmpty())
        texto += QLatin1Char(',') + parteDecimal;
    if (negativo && arredondado != 0)
        texto.prepend(QLatin1Char('-'));
    return prefixo + texto + sufixo;
}
