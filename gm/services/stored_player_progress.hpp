#pragma once
// What "gmPlayerProgress" holds: the finished steps not yet in a request, in
// the serializable dictionary's form ({"m_keys":[...],"m_values":[...]}, as
// older clients stored them), and the request that was sent and not yet
// answered for good ("sending": its Idempotency-Key and its steps). Both live
// in one stored value, so a kill between two writes can neither lose a step
// nor put one into two requests.

#include <optional>
#include <string>
#include <vector>

#include "gm/services/player_progress.hpp"

namespace NuvixGM::Models {

// One progress request: resent unchanged, with the same key, until it is answered for good.
struct ProgressBatch {
    std::string idempotencyKey;
    std::vector<PlayerProgress> progress;

    template <class V>
    void visitFields(V& v) {
        v("idempotencyKey", idempotencyKey);
        v("progress", progress);
    }
};

struct StoredPlayerProgress {
    std::optional<std::vector<std::string>> m_keys;
    std::optional<std::vector<PlayerProgress>> m_values;
    std::optional<ProgressBatch> sending;

    template <class V>
    void visitFields(V& v) {
        v("m_keys", m_keys);
        v("m_values", m_values);
        v("sending", sending);
    }
};

}  // namespace NuvixGM::Models
