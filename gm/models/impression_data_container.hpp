#pragma once
// The session report's "impressionData" field: the ledger's records in the
// order they were first seen, {"impressionDataList":[...]}.

#include <string>
#include <vector>

#include "gm/models/impression_data.hpp"

namespace NuvixGM::Models {

struct ImpressionDataContainer {
    std::vector<ImpressionData> impressionDataList;

    template <class V>
    void visitFields(V& visitor) {
        visitor("impressionDataList", impressionDataList);
    }

    // The field's text: the record serializer's form, except that revenue is always
    // written as a real number ("r":0.0, "r":2.0), as the tracker's readers expect.
    std::string ToJson() const;
};

}  // namespace NuvixGM::Models
