/*
 * Keeps a chain of scopes for each thread, with tCheck pointing at the innermost one's check. Each
 * scope restores its predecessor, so scopes must end in reverse order of their creation.
 */
#include "libs/common/MlrInterrupt.h"

namespace mlr {

namespace {
thread_local InterruptScope* tScope = nullptr;
thread_local unsigned tCalls = 0;
thread_local const std::function<bool()>* tCheck = nullptr;
} // namespace

InterruptScope::InterruptScope(std::function<bool()> aCheck)
    : m_check(std::move(aCheck)), m_outer(tScope)
{
    tScope = this;
    // An empty check hides the outer scope's check until this scope ends.
    tCheck = m_check ? &m_check : nullptr;
}

InterruptScope::~InterruptScope()
{
    tScope = m_outer;
    tCheck = m_outer && m_outer->m_check ? &m_outer->m_check : nullptr;
}

bool InterruptRequested() { return tCheck && (*tCheck)(); }

void CheckInterrupt()
{
    if (!tCheck || (++tCalls & 0xFF) != 0)
        return;
    if ((*tCheck)())
        throw Interrupted{};
}

} // namespace mlr
