#pragma once
// The body of a progress report: serialized as {"ProgressList":[...]}, from
// which the request keeps only the array.

#include <vector>

#include "gm/services/player_progress.hpp"

namespace NuvixGM::Models {

struct PlayerProgressCollection {
    std::vector<PlayerProgress> ProgressList;

    template <class V>
    void visitFields(V& v) {
        v("ProgressList", ProgressList);
    }
};

}  // namespace NuvixGM::Models
