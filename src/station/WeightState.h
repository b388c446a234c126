#pragma once

// What the weight on the station's display is doing. Each state has a colour of the net weight
// and a word on the message line, so that colour is never the only signal; this is the one
// place that gives both.

#include <QString>

enum class WeightState
{
    None,         // nothing new to tell (paused readings, the weight being confirmed): colour and message stay
    Unstable,     // at or above the minimum, in motion
    Stable,       // at or above the minimum, stable, the scale emptied since the last registration
    NotArmed,     // at or above the minimum and stable, the scale not emptied since the last registration
    BelowMinimum, // below the species' minimum: the scale counts as empty and may weigh again
};

enum class WeightColour
{
    Keep,
    Green,
    Yellow,
    Red,
};

struct WeightLook
{
    WeightColour colour = WeightColour::Keep;
    QString word; // empty: the message line keeps what it shows
};

WeightLook lookOf(WeightState state);
