#pragma once
// Stopping long work from inside: a build that is asked to stop (the generate window's
// Stop, a console's SIGINT or SIGTERM) must end within a moment, and much of its time is
// spent in single calls on a whole document (reading or writing a stream, walking the
// items, laying out pictures, writing a Word, RTF or PDF file) that know nothing of builds.
//
// While an InterruptScope lives on a thread, those calls ask its check between their
// steps: `InterruptRequested()` tells them to take a shortcut where they can't stop (a
// picture laid out at its stored size, without decoding it), `CheckInterrupt()` ends them
// by throwing `Interrupted`. `Interrupted` is no std::exception on purpose: the handlers
// that turn an exception into "an error occurred" let it pass, and only the code that
// opened the scope catches it. What the interrupted call was building is to be thrown
// away: a document left half-filled, a file left unwritten.
//
// The check is asked at most every few hundred steps of a call (a clock read each time
// would cost more than the steps), so it should be cheap and may be called often.

#include <functional>

namespace mlr {

struct Interrupted {};

class InterruptScope {
public:
    explicit InterruptScope(std::function<bool()> aCheck);
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    std::function<bool()> m_check;
    InterruptScope* m_outer = nullptr;
};

// True when the innermost scope of this thread answers that its work is to stop.
bool InterruptRequested();
// Throws Interrupted when InterruptRequested; cheap to call at every step of a loop (it
// asks the scope's check only every 256th call).
void CheckInterrupt();

} // namespace mlr
