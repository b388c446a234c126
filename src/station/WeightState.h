#pragma once

// What the weight on the station's display is doing. Each state has its colours and a word, so
// that colour is never the only signal; this is the one place that gives both.

#include <QString>

enum class WeightState
{
    None,         // nothing new to tell (the weight being confirmed, a weight shown again): all stays
    Paused,       // readings paused and no recorded half on the display: the tare alone, plain
    Unstable,     // at or above the minimum, in motion
    Stable,       // at or above the minimum, stable, the scale emptied since the last registration
    NotArmed,     // at or above the minimum and stable, the scale not emptied since the last registration
    BelowMinimum, // below the species' minimum: the scale counts as empty and may weigh again
    Negative,     // the scale reads below zero: never registered, counts as an emptied scale
    Recorded,     // the half just recorded, kept on the display until the next code is accepted
    Stale,        // weighing is on and the scale has sent nothing for longer than its limit
};

enum class WeightColour
{
    Keep,
    Plain, // the displays' own colour
    Green,
    Yellow,
    Red,
    Grey, // a display the scale no longer feeds
};

struct WeightLook
{
    WeightColour net = WeightColour::Keep;     // the net weight
    WeightColour weights = WeightColour::Keep; // gross and tare
    QString word;                              // on the message line; empty: it keeps what it shows
    QString mark;                              // on the weight display, under the net; empty: none
};

// The look of a state in the session's language (1 Portuguese, 2 Spanish, 3 English). The
// weighing workflow's own words ("Estabilizando Peso..", "Aguardando Pesagem..") read the same
// in every language.
WeightLook lookOf(WeightState state, int language);
