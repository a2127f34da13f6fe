#pragma once

namespace platform {

// How the operating system says the internet can be reached. It says nothing
// about whether a particular server answers.
enum class NetworkReachability {
    NotReachable,
    ReachableViaCarrierDataNetwork,
    ReachableViaLocalAreaNetwork,
};

}  // namespace platform
