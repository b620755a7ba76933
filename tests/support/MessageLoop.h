#pragma once

#include <functional>

namespace testing_support
{
// Runs the message loop of this thread until the condition holds or the time
// runs out; returns whether the condition held.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

// Runs the message loop for the given time, whatever happens.
void pumpFor (int milliseconds);
} // namespace testing_support
