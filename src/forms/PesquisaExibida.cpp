/*
 * Decides whether a shown value matches the typed text, by bringing both to the same case and
 * decimal mark and then testing for containment, beginning or end.
 */
#include "forms/PesquisaExibida.h"

namespace karvo::forms {

namespace {

QString comparavel(OpcaoCaixa caixa, QString texto, bool numero)
{
    // Applied to both sides, so a typed 1,5 finds a shown 1.5 and the other way round.
    if (numero)
        texto.replace(QLatin1Char(','), QLatin1Char('.'));
    return textoNaCaixa(caixa, texto);
}

} // namespace

QString textoNaCaixa(OpcaoCaixa caixa, const QString &texto)
{
    switch (caixa) {
    case OpcaoCaixa::Maiusculas:
        return texto.toUpper();
    case OpcaoCaixa::Minusculas:
        return texto.toLower();
    case OpcaoCaixa::Identico:
        break;
    }
    return texto;
}

bool TextoExibido::corresponde(const QString &mostrado) const
{
    const QString em = comparavel(caixa, mostrado, numero);
    const QString procurado = comparavel(caixa, texto, numero);
    switch (posicao) {
    case Posicao::Contem:
        return em.contains(procurado);
    case Posicao::Inicia:
        return em.startsWith(procurado);
    case Posicao::Termina:
        return em.endsWith(procurado);
    }
    return false;
}

} // namespace karvo::forms
