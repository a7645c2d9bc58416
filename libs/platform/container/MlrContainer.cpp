/*
 * Makes registered services on demand, keeps one shared instance of each singleton and notes the
 * order in which they were finished, so that Reset can release them in reverse.
 */
#include "libs/platform/container/MlrContainer.h"

namespace mlr::di {

std::shared_ptr<void> Container::ResolveRaw(std::type_index type)
{
    if (!m_built)
        throw ContainerError("The container is not built yet");
    auto it = m_entries.find(type);
    if (it == m_entries.end())
        throw ContainerError(std::string("No registration for ") + type.name());
    Entry& e = it->second;
    if (e.lifetime == Lifetime::Transient)
        return e.factory(*this);
    if (e.instance)
        return e.instance;
    // The flag is set only while this entry's factory runs, so the service has asked for itself,
    // perhaps by way of others.
    if (e.creating)
        throw ContainerError("Dependency cycle while creating " + e.name);
    e.creating = true;
    std::shared_ptr<void> made;
    try {
        made = e.factory(*this);
    } catch (...) {
        // Lets a later request try again instead of reporting a cycle.
        e.creating = false;
        throw;
    }
    // The factory may have resolved other entries: look the entry up again.
    Entry& again = m_entries.at(type);
    again.creating = false;
    again.instance = made;
    // Added after the factory returns, so the singletons it resolved stand earlier and are
    // released later.
    m_created.push_back(type);
    return made;
}

void Container::Reset()
{
    // Release newest first, so a service outlives nothing that depends on it.
    for (auto it = m_created.rbegin(); it != m_created.rend(); ++it) {
        auto found = m_entries.find(*it);
        if (found != m_entries.end())
            found->second.instance.reset();
    }
    m_created.clear();
    m_entries.clear();
    m_order.clear();
    m_built = false;
}

std::vector<std::string> Container::RegisteredNames() const
{
    std::vector<std::string> names;
    for (const auto& t : m_order)
        names.push_back(m_entries.at(t).name);
    return names;
}

Container& GlobalContainer()
{
    static Container container;
    return container;
}

} // namespace mlr::di
