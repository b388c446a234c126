#pragma once

// Background work of the label generator besides its runs (printer state queries), counted
// with the runs: TGeraEtiquetaTesteira::AguardaTermino waits for it and CancelaTodas cancels it.

#include "platform/print/AbortSignal.h"

#include <atomic>
#include <memory>

struct LabelBackgroundWork
{
    std::shared_ptr<karvo::print::AbortSignal> abort = std::make_shared<karvo::print::AbortSignal>();
    std::atomic<bool> cancelled{false};
};

// Before its thread starts, and as the last step on its thread.
void BeginLabelBackgroundWork(const std::shared_ptr<LabelBackgroundWork> &work);
void EndLabelBackgroundWork(const std::shared_ptr<LabelBackgroundWork> &work);
