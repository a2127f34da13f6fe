#pragma once
// What the progress service keeps in the preference store besides the two
// dictionaries. "gmPlayerProgress" is the serializable dictionary alone
// ({"m_keys":[...],"m_values":[...]}) and lists every finished step not yet
// delivered, those of the request on the wire included, so any reader of that
// form sees them all. The request on the wire, its body's steps and its
// Idempotency-Key, lives under a key of its own, so that a resend after a
// restart is the same request.

#include <optional>
#include <string>
#include <vector>

#include "gm/services/player_progress.hpp"

namespace NuvixGM::Models {

// One progress request: its key and the steps of its body, in the body's order.
struct ProgressBatch {
    std::string idempotencyKey;
    std::vector<PlayerProgress> progress;

    template <class V>
    void visitFields(V& v) {
        v("idempotencyKey", idempotencyKey);
        v("progress", progress);
    }
};

// "gmPlayerProgressRequest": the request on the wire. Once it is answered for good,
// `remaining` is written first: what "gmPlayerProgress" holds without it. A restart
// that finds it finishes that rewrite instead of sending the request again, so a kill
// between the two writes neither sends a delivered step twice nor loses one.
struct StoredProgressRequest {
    std::string idempotencyKey;
    std::vector<PlayerProgress> progress;
    std::optional<std::vector<PlayerProgress>> remaining;

    template <class V>
    void visitFields(V& v) {
        v("idempotencyKey", idempotencyKey);
        v("progress", progress);
        v("remaining", remaining);
    }
};

// "gmPlayerProgress" as an earlier build of this client wrote it: the request on the
// wire in a third member, its steps missing from the dictionary. Read once, to move it.
struct EarlierStoredProgressRequest {
    std::optional<ProgressBatch> sending;

    template <class V>
    void visitFields(V& v) {
        v("sending", sending);
    }
};

}  // namespace NuvixGM::Models
