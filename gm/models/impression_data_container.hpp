#pragma once
// The session report's "impressionData" field: the ledger's records in the
// order they were first seen, {"impressionDataList":[...]}.

#include <vector>

#include "gm/models/impression_data.hpp"

namespace NuvixGM::Models {

struct ImpressionDataContainer {
    std::vector<ImpressionData> impressionDataList;

    template <class V>
    void visitFields(V& visitor) {
        visitor("impressionDataList", impressionDataList);
    }
};

}  // namespace NuvixGM::Models
