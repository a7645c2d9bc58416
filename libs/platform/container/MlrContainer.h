#pragma once
// The service container: binds an interface type to a factory and a lifetime.
//
// Registrations are made first (in a fixed order), then the container is built once; from
// then on services are resolved by interface. Dependencies are passed to constructors by
// the factories (constructor injection), so a service is complete as soon as it exists.
//
//   container.RegisterType<IFoo>(Lifetime::Singleton,
//       [](Container& c) { return std::make_shared<TFoo>(c.Resolve<IBar>()); });
//   container.Build();
//   std::shared_ptr<IFoo> foo = container.Resolve<IFoo>();
//
// Singletons are made on their first request and destroyed in the reverse order of their
// creation when the container is destroyed (or Reset). Transient registrations give a new
// object on every request. A dependency cycle between singletons raises instead of
// recursing. Not thread-safe: services are resolved on the main thread.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace mlr::di {

enum class Lifetime { Singleton, Transient };

class ContainerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Container {
public:
    Container() = default;
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;
    ~Container() { Reset(); }

    template <class I>
    void RegisterType(Lifetime lifetime, std::function<std::shared_ptr<I>(Container&)> factory)
    {
        if (m_built)
            throw ContainerError("Registration after the container was built: " + std::string(typeid(I).name()));
        Entry e;
        e.lifetime = lifetime;
        e.name = typeid(I).name();
        e.factory = [f = std::move(factory)](Container& c) -> std::shared_ptr<void> { return f(c); };
        m_entries[std::type_index(typeid(I))] = std::move(e);
        m_order.push_back(std::type_index(typeid(I)));
    }

    void Build() { m_built = true; }
    bool IsBuilt() const { return m_built; }

    template <class I>
    bool IsRegistered() const { return m_entries.count(std::type_index(typeid(I))) != 0; }

    template <class I>
    std::shared_ptr<I> Resolve()
    {
        return std::static_pointer_cast<I>(ResolveRaw(std::type_index(typeid(I))));
    }

    // Like Resolve, but nullptr when the container is not built or has no registration:
    // for objects that also live outside the program (tests, the server library).
    template <class I>
    std::shared_ptr<I> TryResolve()
    {
        if (!m_built || !IsRegistered<I>())
            return nullptr;
        return Resolve<I>();
    }

    // Destroys the singletons (newest first) and forgets every registration.
    void Reset();

    // Interfaces in registration order (for diagnostics and tests).
    std::vector<std::string> RegisteredNames() const;

private:
    struct Entry {
        Lifetime lifetime = Lifetime::Singleton;
        std::string name;
        std::function<std::shared_ptr<void>(Container&)> factory;
        std::shared_ptr<void> instance;
        bool creating = false;
    };

    std::shared_ptr<void> ResolveRaw(std::type_index type);

    std::unordered_map<std::type_index, Entry> m_entries;
    std::vector<std::type_index> m_order;
    std::vector<std::type_index> m_created; // singletons, in creation order
    bool m_built = false;
};

// The process-wide container (the program's one service locator).
Container& GlobalContainer();

// The program's implementation of T, or null when none is registered.
template <class T>
std::shared_ptr<T> Service()
{
    return GlobalContainer().TryResolve<T>();
}

} // namespace mlr::di
