#pragma once

// Values placed into a ZPL template are data. Inside a field's data (after ^FD or ^FV) the
// characters that would start a command (the caret and the tilde, as the template may have
// redefined them with ^CC and ^CT) are written as ^FH hex escapes, so a value can never end
// its field, start another label or change the printer's settings; when the field has no ^FH
// of its own, one is put right before its ^FD, with an indicator its data does not use.
// Everywhere else in the template (command parameters, comments) a value holding those
// characters is refused. Values without them are placed as they stand, and the template's
// own text is never changed.

#include <QString>

#include <stdexcept>

class ZplCommandInValue : public std::runtime_error
{
public:
    ZplCommandInValue() : std::runtime_error("a value holds printer commands outside a field's data") {}
};

// Replaces text[pos, pos + length) with value, as data of the label. Returns the position
// right after the value placed. Throws ZplCommandInValue.
qsizetype PlaceZplValue(QString &text, qsizetype pos, qsizetype length, const QString &value);
