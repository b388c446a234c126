#pragma once

// The station's own texts in its three languages (Portuguese, Spanish, English): what it tells
// the operator beyond the texts of the weighing workflow itself.

#include <QString>

namespace karvo::lang {
class Translator;
}

enum class TextoEstacao
{
    // Box after a commit: the half is recorded and a later step failed (band, weight, step, error).
    RegistradaFalhouDepois,
    // Message line after such a failure.
    LinhaRegistradaFalhouDepois,
    // The steps after a commit, as RegistradaFalhouDepois names them.
    PassoEntrega,
    PassoReleitura,
    // Message line: a stable load that was not taken off since the last registration.
    RetireEPendure,
    // Status line: the scale is connected and silent.
    BalancaSemLeitura,
    // Mark of the weight display while it shows the half just recorded.
    PesagemRegistrada,
    // Second line of the reversal question: lot, sequence, band, weight, time.
    DetalheEstorno,
    // The last weighing changed while the reversal question was open.
    EstornoMudou,
    // Message line: a stable load after the scale was emptied.
    PesoEstavel,
    // Message line: the scale reads below zero.
    PesoNegativo,
    // Message line: the scale has sent nothing for longer than its limit while weighing.
    SemLeitura,
    // Message line: the steps of a code's acceptance, and a database slow to answer one of them.
    LocalizandoCodigo,
    CarregandoParametros,
    AguardandoBanco,
    // Message line: the reader sent the code just read once more, which was ignored.
    LeituraRepetida,
};

// A text in a language (1 Portuguese, 2 Spanish, 3 English; others read Portuguese).
QString TextoEstacaoEm(TextoEstacao texto, int idioma);
// Adds the texts to the station's translator.
void AdicionaTextosEstacao(karvo::lang::Translator &translator);
// The identifier of a text in the translator.
const char *IdTextoEstacao(TextoEstacao texto);
