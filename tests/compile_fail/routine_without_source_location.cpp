// Compiled by a compiler without std::source_location (clang 14 with libstdc++ 12): a
// routine must be refused there, not built with an empty identity.

#include "platform/routines/routine.hpp"

struct Poller {
    platform::Routine poll() { co_yield nullptr; }
};

int main() {
    Poller poller;
    return poller.poll().valid() ? 0 : 1;
}
