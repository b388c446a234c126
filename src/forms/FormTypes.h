#pragma once

// What a form's close handler decides (the handler may change the action it is given).

namespace karvo::forms {

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// Modal results the forms hand back.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

} // namespace karvo::forms
