#pragma once

// A juce::Timer that is stopped on another thread may still be inside its
// callback on the message thread: stopTimer does not wait for it. An object
// that owns timers and may be destroyed on a host thread calls this after
// stopping them, so that no callback is still running when its members go.
//
// It returns at once on the message thread, when there is no message manager,
// or when the calling thread holds the message manager's lock (the message
// thread cannot be inside a callback then). Otherwise it waits until the
// message thread has handled a message posted now, but no longer than the
// time-out, so a host whose message thread waits for this one only stalls.
void waitForMessageThreadToCatchUp (int timeoutMs);
