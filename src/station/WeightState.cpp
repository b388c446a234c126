/*
 * Maps a weight state and a session language to colours, a message word and a mark, through one
 * switch that keeps nothing between calls.
 */
#include "station/WeightState.h"

#include "station/PesagemDIFTextos.h"

WeightLook lookOf(WeightState state, int language)
{
    const auto texto = [language](TextoEstacao t) { return TextoEstacaoEm(t, language); };
    constexpr WeightColour plain = WeightColour::Plain;
    // There is no default case, so a compiler that checks enum switches can point out a new state
    // left out here.
    switch (state) {
    case WeightState::Paused:
        // Plain, not Keep, so the colour of the previous state is cleared while the message line
        // stays.
        return {plain, plain, {}, {}};
    case WeightState::Unstable:
        return {WeightColour::Yellow, plain, QStringLiteral("Estabilizando Peso.."), {}};
    case WeightState::Stable:
        return {WeightColour::Green, plain, texto(TextoEstacao::PesoEstavel), {}};
    case WeightState::NotArmed:
        return {WeightColour::Green, plain, texto(TextoEstacao::RetireEPendure), {}};
    case WeightState::BelowMinimum:
        return {WeightColour::Red, plain, QStringLiteral("Aguardando Pesagem.."), {}};
    case WeightState::Negative:
        return {WeightColour::Red, plain, texto(TextoEstacao::PesoNegativo), {}};
    // The message line keeps what the registration told (the next badge awaited, or what failed
    // after the commit): the word marks the weight itself.
    case WeightState::Recorded:
        return {WeightColour::Green, plain, {}, texto(TextoEstacao::PesagemRegistrada)};
    case WeightState::Stale:
        return {WeightColour::Grey, WeightColour::Grey, texto(TextoEstacao::SemLeitura), {}};
    case WeightState::None:
        break;
    }
    // Reached by None: a default WeightLook has Keep for both colours, so nothing on the display
    // changes.
    return {};
}
