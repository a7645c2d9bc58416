/*
 * Checks how the container creates, shares and destroys objects and when it refuses to.
 * Constructors and destructors of small test types append to one global event list, whose final
 * order shows the lifetimes. Registration has to come before Build and Resolve after it; the wrong
 * order raises ContainerError.
 */
#include "libs/platform/container/MlrContainer.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace mlr::di;

namespace {

std::vector<std::string> g_events;

struct IA { virtual ~IA() = default; virtual int Id() const = 0; };
struct IB { virtual ~IB() = default; };
struct A : IA {
    static int next;
    int id = ++next;
    A() { g_events.push_back("A+"); }
    ~A() override { g_events.push_back("A-"); }
    int Id() const override { return id; }
};
// Never reset, so ids go on counting across the tests of one run.
int A::next = 0;
struct B : IB {
    std::shared_ptr<IA> a;
    explicit B(std::shared_ptr<IA> a) : a(std::move(a)) { g_events.push_back("B+"); }
    ~B() override { g_events.push_back("B-"); }
};

} // namespace

TEST(Container, LifetimesAndOrderOfDestruction)
{
    g_events.clear();
    {
        // Declared first in the block and so destroyed last: b2 and b1 go before it, and the
        // container's own hold keeps the A alive until then.
        Container c;
        c.RegisterType<IA>(Lifetime::Singleton, [](Container&) { return std::make_shared<A>(); });
        c.RegisterType<IB>(Lifetime::Transient, [](Container& c) { return std::make_shared<B>(c.Resolve<IA>()); });
        EXPECT_THROW(c.Resolve<IA>(), ContainerError); // not built yet
        c.Build();
        EXPECT_THROW(c.RegisterType<IA>(Lifetime::Singleton, [](Container&) { return std::make_shared<A>(); }),
                     ContainerError);
        auto a1 = c.Resolve<IA>();
        auto a2 = c.Resolve<IA>();
        EXPECT_EQ(a1.get(), a2.get());
        auto b1 = c.Resolve<IB>();
        auto b2 = c.Resolve<IB>();
        EXPECT_NE(b1.get(), b2.get());
        // The cast is valid because the factory for IB makes nothing but B.
        EXPECT_EQ(static_cast<B*>(b1.get())->a.get(), a1.get());
    }
    // Transients die with their holders; the singleton when the container goes.
    EXPECT_EQ(g_events, (std::vector<std::string>{"A+", "B+", "B+", "B-", "B-", "A-"}));
}

TEST(Container, CycleAndMissingRegistrationRaise)
{
    Container c;
    struct IX { virtual ~IX() = default; };
    struct IY { virtual ~IY() = default; };
    struct X : IX {};
    c.RegisterType<IX>(Lifetime::Singleton, [](Container& c) {
        // The inner call raises, so the return below is not reached and the error leaves through
        // the outer Resolve.
        c.Resolve<IX>(); // needs itself
        return std::make_shared<X>();
    });
    c.Build();
    EXPECT_THROW(c.Resolve<IX>(), ContainerError);
    EXPECT_THROW(c.Resolve<IY>(), ContainerError);
}
