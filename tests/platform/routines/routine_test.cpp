/*
 * Checks the identity a routine reports about itself: the class that declares it, its function
 * name and its parameter list. Owner and the free functions supply one coroutine per kind of
 * declaration, with bodies that hold just the macro and a co_return, since nothing beyond the
 * identity is under test. The table in the test pairs each returned Routine with the three strings
 * expected of it.
 */
#include "platform/routines/routine.hpp"

#include <gtest/gtest.h>

#include <string>

using platform::Routine;

namespace {

struct Owner {
    Routine member() {
        SKYDIVE_ROUTINE;
        co_return;
    }
    Routine memberWithArgs(int, std::string) {
        SKYDIVE_ROUTINE;
        co_return;
    }
    Routine constMember() const {
        SKYDIVE_ROUTINE;
        co_return;
    }
    static Routine staticMember() {
        SKYDIVE_ROUTINE;
        co_return;
    }
    // The expected class name is "Inner<T>": the template parameter as written, not the int it is
    // instantiated with, and without the enclosing Owner.
    template <class T>
    struct Inner {
        Routine nested() {
            SKYDIVE_ROUTINE;
            co_return;
        }
    };
};

// Free functions: in a namespace (this anonymous one, or a named one below) or
// global. A namespace is not a class, even when the first argument is an object.
Routine freeInAnonymousNamespace() {
    SKYDIVE_ROUTINE;
    co_return;
}

}  // namespace

namespace routine_test_space {
// Takes an Owner& so that the parameter list names a class while the declaring class must still
// come out empty.
Routine freeInNamespace(Owner&) {
    SKYDIVE_ROUTINE;
    co_return;
}
}  // namespace routine_test_space

Routine freeGlobal() {
    SKYDIVE_ROUTINE;
    co_return;
}

TEST(RoutineIdentity, DeclaringClassIsAClassNeverANamespace) {
    Owner owner;
    const Owner& constOwner = owner;
    const struct {
        Routine routine;
        const char* declaringClass;
        const char* functionName;
        const char* parameters;
    } cases[] = {
        {owner.member(), "Owner", "member", "()"},
        {owner.memberWithArgs(1, "x"), "Owner", "memberWithArgs", "(int, std::string)"},
        {constOwner.constMember(), "Owner", "constMember", "() const"},
        {Owner::staticMember(), "Owner", "staticMember", "()"},
        {Owner::Inner<int>{}.nested(), "Inner<T>", "nested", "()"},
        {freeInAnonymousNamespace(), "", "freeInAnonymousNamespace", "()"},
        {routine_test_space::freeInNamespace(owner), "", "freeInNamespace", "({anonymous}::Owner&)"},
        {freeGlobal(), "", "freeGlobal", "()"},
        {Routine{}, "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.routine.declaringClass(), c.declaringClass) << c.functionName;
        EXPECT_EQ(c.routine.functionName(), c.functionName);
        EXPECT_EQ(c.routine.parameters(), c.parameters) << c.functionName;
    }
}
