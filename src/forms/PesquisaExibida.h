#pragma once

// Searches on the text a grid shows: a value is matched against what the grid's display text
// says for it, so that a search finds what the operator reads on the screen in every column
// type, and keeps finding it when the way the grid writes a value changes.

#include <QString>

namespace karvo::forms {

enum class OpcaoCaixa
{
    Maiusculas,
    Minusculas,
    Identico
};

// The text in the case the option compares it: upper, lower, or as it is.
QString textoNaCaixa(OpcaoCaixa caixa, const QString &texto);

// Where the typed text must be found in the shown text.
enum class Posicao
{
    Contem,
    Inicia,
    Termina
};

struct TextoExibido
{
    QString campo;
    Posicao posicao = Posicao::Contem;
    QString texto; // as typed, trimmed
    OpcaoCaixa caixa = OpcaoCaixa::Maiusculas;
    bool numero = false; // a number: a decimal comma and a decimal point are the same mark

    bool corresponde(const QString &mostrado) const;
};

} // namespace karvo::forms
