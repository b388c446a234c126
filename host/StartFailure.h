#pragma once

// What karvo-host shows when the station cannot start before the module could say anything
// itself (no database, no module, a schema to upgrade, bad options): the technical text goes
// to standard error, and on a display a dialog tells the operator too, in the session's
// language, so that a station started from the desktop menu never ends in silence.

#include <QString>

// Whether the host runs on a display an operator looks at (not offscreen).
bool onOperatorsDisplay();

// Shows the failure in an error box (through karvo::ui::Dialogs) with what to do; language 1
// Portuguese, 2 Spanish, 3 English.
void showStartFailure(int exitCode, const QString &technicalText, int language);
