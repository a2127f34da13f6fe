/*
 * Writes the session's ad records as one JSON text by hand, record by record in list order; an
 * empty list gives an empty array.
 */
#include "gm/models/impression_data_container.hpp"

#include "platform/serial/record_json.hpp"

namespace NuvixGM::Models {
namespace {

// A whole number comes out of the shortest form without a point ("0"); a real one keeps it.
std::string realNumber(float value) {
    std::string text = platform::toJson(value);
    // An exponent already marks a real number and a quote marks a quoted text, so both stay as
    // they are; 2 comes as "2" and leaves as "2.0".
    if (text.find_first_of(".eE\"") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string ImpressionDataContainer::ToJson() const {
    std::string out = "{\"impressionDataList\":[";
    bool first = true;
    for (const ImpressionData& data : impressionDataList) {
        if (!first) out += ',';
        first = false;
        out += "{\"n\":" + platform::toJson(data.AdNetwork());
        out += ",\"g\":" + platform::toJson(data.AdGroupType());
        out += ",\"f\":" + platform::toJson(data.AdUnitFormat());
        out += ",\"c\":" + platform::toJson(data.WatchCount());
        out += ",\"r\":" + realNumber(data.AdRevenue());
        out += ",\"v\":" + platform::toJson(data.MopubSdkVersion());
        out += '}';
    }
    out += "]}";
    return out;
}

}  // namespace NuvixGM::Models
