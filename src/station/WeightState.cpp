#include "station/WeightState.h"

WeightLook lookOf(WeightState state)
{
    switch (state) {
    case WeightState::Unstable: return {WeightColour::Yellow, QStringLiteral("Estabilizando Peso..")};
    case WeightState::Stable: return {WeightColour::Green, QStringLiteral("Peso Estável..")};
    case WeightState::NotArmed: return {WeightColour::Green, QStringLiteral("Esvazie a balança para pesar..")};
    case WeightState::BelowMinimum: return {WeightColour::Red, QStringLiteral("Aguardando Pesagem..")};
    case WeightState::None: break;
    }
    return {};
}
