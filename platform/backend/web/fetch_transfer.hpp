#pragma once
// One request's fetch, as the web back end's HttpRequest holds it.
#include <string>
#include <vector>

struct emscripten_fetch_t;

namespace platform::backend::web {

struct FetchTransfer {
    emscripten_fetch_t* fetch = nullptr;
    std::vector<std::string> headers;         // name, value, name, value, ...
    std::vector<const char*> headerPointers;  // the same, null-terminated, for fetch
    double startedAt = 0.0;                   // milliseconds of emscripten_get_now()
    bool finished = false;                    // the browser has answered or given up
    bool succeeded = false;                   // an answer arrived (any status)
};

}  // namespace platform::backend::web
