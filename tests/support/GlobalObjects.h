#pragma once
// The program's content objects as a test world makes them: each created on its client
// table and published in the program's global variable, as the loader does, then
// withdrawn and destroyed in the reverse order.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace mlrtest {

class GlobalObjects {
public:
    GlobalObjects() = default;
    GlobalObjects(const GlobalObjects&) = delete;
    GlobalObjects& operator=(const GlobalObjects&) = delete;
    ~GlobalObjects() { Clear(); }

    // A new T made from the arguments, published in *global (none: nullptr).
    template <class T, class G, class... Args>
    T* Make(G** global, Args&&... args)
    {
        auto object = std::make_shared<T>(std::forward<Args>(args)...);
        T* p = object.get();
        FUndo.push_back([object]() mutable { object.reset(); });
        if (global)
            Publish(global, p);
        return p;
    }
    // Publishes an object in one more global, cleared before the object goes.
    template <class G, class T>
    void Publish(G** global, T* object)
    {
        *global = object;
        FUndo.push_back([global] { *global = nullptr; });
    }
    // Withdraws and destroys everything, newest first.
    void Clear()
    {
        while (!FUndo.empty()) {
            auto undo = std::move(FUndo.back());
            FUndo.pop_back();
            undo();
        }
    }

private:
    std::vector<std::function<void()>> FUndo;
};

} // namespace mlrtest
