#pragma once
// Multicast events: any number of handlers subscribe to an event; firing it calls them
// one after another, in the order in which they subscribed, on the firing thread, before
// Invoke returns.
//
//   mlr::events::Event<QString, int> changed;
//   mlr::events::Connection c = changed.Subscribe([](QString id, int v) { ... });
//   changed.Subscribe(this, [this](QString id, int v) { ... });  // released with `this`
//   changed.Invoke(id, 3);
//
// Unlike Qt signals, an exception raised by a handler leaves Invoke and reaches the code
// that fired the event (the handlers after it are not called).
//
// A handler stays subscribed as long as its Connection lives (Connection disconnects in
// its destructor; Release() keeps the handler for the life of the event), or, when a
// QObject owner is given, until that owner is destroyed; so no handler is called after its
// subscriber is gone. An event with a reference argument (Event<QObject*&>) lets handlers
// set the caller's variable. Subscribing or disconnecting inside a handler is allowed: a
// handler subscribed during a firing is called from the next firing on, one disconnected
// during a firing is not called any more. Not thread-safe: one thread subscribes and fires.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace mlr::events {

namespace detail {
struct SlotBase {
    bool connected = true;
    virtual ~SlotBase() = default;
};
// What a Connection needs to take its handler out of an event.
class Disconnector {
public:
    virtual ~Disconnector() = default;
    virtual void Remove(const std::shared_ptr<SlotBase>& slot) = 0;
};
} // namespace detail

// Keeps one handler subscribed; disconnects it when destroyed. Move-only.
class Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<detail::Disconnector> owner, std::weak_ptr<detail::SlotBase> slot)
        : m_owner(std::move(owner)), m_slot(std::move(slot))
    {
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& other) noexcept { *this = std::move(other); }
    Connection& operator=(Connection&& other) noexcept;
    ~Connection() { Disconnect(); }

    // Takes the handler out of the event now (nothing when already gone).
    void Disconnect();
    // Leaves the handler subscribed for the life of the event.
    void Release();
    bool IsConnected() const;

private:
    std::weak_ptr<detail::Disconnector> m_owner;
    std::weak_ptr<detail::SlotBase> m_slot;
};

// Connections that end together: a member of a subscriber ends its handlers with it.
class ConnectionGroup {
public:
    ConnectionGroup& operator+=(Connection&& c)
    {
        m_items.push_back(std::move(c));
        return *this;
    }
    void DisconnectAll() { m_items.clear(); }
    size_t Count() const { return m_items.size(); }

private:
    std::vector<Connection> m_items;
};

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() : m_state(std::make_shared<State>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    [[nodiscard]] Connection Subscribe(Handler handler)
    {
        auto slot = std::make_shared<Slot>();
        slot->handler = std::move(handler);
        m_state->m_slots.push_back(slot);
        return Connection(m_state, slot);
    }

    // Subscribes for as long as `owner` lives.
    void Subscribe(QObject* owner, Handler handler)
    {
        auto c = std::make_shared<Connection>(Subscribe(std::move(handler)));
        QObject::connect(owner, &QObject::destroyed, [c]() { c->Disconnect(); });
    }

    void Invoke(Args... args) const
    {
        // A snapshot, so handlers may subscribe and disconnect while the event fires. Of one
        // handler (the usual case, and a build's prints fire hundreds of thousands of times)
        // the snapshot is that handler alone, without a copy of the list.
        const auto& held = m_state->m_slots;
        if (held.size() <= 1) {
            if (const std::shared_ptr<Slot> only = held.empty() ? nullptr : held.front(); only && only->connected)
                only->handler(args...);
            return;
        }
        const auto snapshot = held;
        for (const auto& slot : snapshot)
            if (slot->connected)
                slot->handler(args...);
    }

    size_t HandlerCount() const { return m_state->m_slots.size(); }

private:
    struct Slot : detail::SlotBase {
        Handler handler;
    };
    struct State : detail::Disconnector {
        std::vector<std::shared_ptr<Slot>> m_slots;
        void Remove(const std::shared_ptr<detail::SlotBase>& slot) override
        {
            slot->connected = false;
            for (auto it = m_slots.begin(); it != m_slots.end(); ++it)
                if (*it == slot) {
                    m_slots.erase(it);
                    return;
                }
        }
    };
    std::shared_ptr<State> m_state;
};

} // namespace mlr::events
