#pragma once

// Running a step on the user-interface thread and waiting for it (a synchronous call from a
// worker). On the user-interface thread itself, or without an application, the step runs at once.

#include <functional>

void ExecutaNaTela(const std::function<void()> &passo);
