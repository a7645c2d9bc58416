/*
 * Ends and moves event subscriptions through weak pointers, so a Connection may outlive its event
 * and disconnecting twice is harmless.
 */
#include "libs/platform/events/MlrEvent.h"

namespace mlr::events {

Connection& Connection::operator=(Connection&& other) noexcept
{
    if (this != &other) {
        // Ends the subscription held so far; overwriting the pointers alone would leave its
        // handler in the event.
        Disconnect();
        m_owner = std::move(other.m_owner);
        m_slot = std::move(other.m_slot);
        other.m_owner.reset();
        other.m_slot.reset();
    }
    return *this;
}

void Connection::Disconnect()
{
    auto owner = m_owner.lock();
    auto slot = m_slot.lock();
    if (owner && slot)
        owner->Remove(slot);
    m_owner.reset();
    m_slot.reset();
}

void Connection::Release()
{
    m_owner.reset();
    m_slot.reset();
}

bool Connection::IsConnected() const
{
    auto slot = m_slot.lock();
    return slot && slot->connected && !m_owner.expired();
}

} // namespace mlr::events
