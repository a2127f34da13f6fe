// A routine whose body does not start with SKYDIVE_ROUTINE has no name to make its key
// from: it must stop the program at its first step, not run with an empty key.

#include "platform/routines/routine.hpp"

struct Poller {
    platform::Routine poll() { co_yield nullptr; }
};

int main() {
    Poller poller;
    return poller.poll().valid() ? 0 : 1;
}
