/*
 * Cuts a code read at the station into the fields of both a badge and a label, leaving the choice
 * between them to the caller, and turns a record's classification flags into the first refusal
 * that applies to the half.
 */
#include "station/CodigoLido.h"

TCodigoLido InterpretaCodigo(const QString &texto)
{
    TCodigoLido c;
    c.codigo = texto.trimmed();
    // A lone "R" counts as a label too; the size test keeps index 1 from being read past the end.
    c.etiquetaRastreabilidade = c.codigo.startsWith(QLatin1Char('R')) &&
                                !(c.codigo.size() > 1 && c.codigo[1] == QLatin1Char('A'));
    // mid gives an empty text when the code has fewer than 13 characters, so a short code leaves
    // letraBanda empty.
    const QString letter = c.codigo.mid(12, 1);
    if (letter == QLatin1String("A") || letter == QLatin1String("B"))
        c.letraBanda = letter;
    c.cracha = c.codigo.left(4).trimmed();
    c.idTexto = c.codigo.mid(1, 13);
    return c;
}

#include "platform/db/Query.h"

QString RecusaPorClassificacao(karvo::db::Query &registro, const QString &banda)
{
    auto flag = [&registro](const char *campo) { return registro.fieldByName(QString::fromLatin1(campo)).asFloat(); };
    const bool bandaA = banda == QLatin1String("A") || banda == QLatin1String("AB");
    const bool bandaB = banda == QLatin1String("B");
    if (flag("CLASSIFICADO") == 1 && bandaA)
        return QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada.");
    if (flag("CLASSIFICADO_DIF") == 1 && bandaA)
        return QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada no DIF.");
    if (flag("CLASSIFICADO_DIF_BANDA_B") == 1 && bandaB)
        return QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada no DIF para Banda B.");
    if (flag("CLASSIFICADO_BANDA_B") == 1 && bandaB)
        return QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada para Banda B.");
    return {};
}
