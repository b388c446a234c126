#pragma once

// How a label run ended for its labels, as a plain value its caller keeps or records:
//   Printed       every label is known to be printed (see karvo::print::Delivery);
//   NotConfirmed  every label went out without an error and at least one was not confirmed by
//                 its printer: it may be missing, or come out later (a paused printer prints
//                 what it holds once it resumes);
//   Failed        a label was not printed, or none was: text says why, as the operator was told.
// text says what is known, in the operator's words.

#include "platform/print/HostStatus.h"

#include <QString>

#include <optional>

enum class LabelOutcome
{
    Printed,
    NotConfirmed,
    Failed
};

struct LabelRunEnd
{
    LabelOutcome outcome = LabelOutcome::Failed;
    QString text;
    // What the printer last answered to a status query during the run, when it was asked.
    std::optional<karvo::print::HostStatus> printerStatus;
};
