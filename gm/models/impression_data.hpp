#pragma once
// One ad network and ad unit format in the session's ad ledger: how often it
// was shown and what it earned. Serialized under one-letter names, so a
// session report carries {"n":"NaN","g":"","f":"Banner","c":3,"r":0,"v":""};
// a text that was never given is written as an empty one.

#include <cstdint>
#include <string>
#include <utility>

namespace NuvixGM::Models {

class ImpressionData {
public:
    ImpressionData() = default;
    ImpressionData(std::string adNetwork, std::string adGroupType, std::string adUnitFormat,
                   std::int32_t watchCount, float adRevenue, std::string mopubSdkVersion)
        : n(std::move(adNetwork)),
          g(std::move(adGroupType)),
          f(std::move(adUnitFormat)),
          c(watchCount),
          r(adRevenue),
          v(std::move(mopubSdkVersion)) {}

    const std::string& AdNetwork() const { return n; }
    void SetAdNetwork(std::string value) { n = std::move(value); }
    const std::string& AdGroupType() const { return g; }
    void SetAdGroupType(std::string value) { g = std::move(value); }
    const std::string& AdUnitFormat() const { return f; }
    void SetAdUnitFormat(std::string value) { f = std::move(value); }
    std::int32_t WatchCount() const { return c; }
    void SetWatchCount(std::int32_t value) { c = value; }
    float AdRevenue() const { return r; }  // summed revenue, in the ad network's unit
    void SetAdRevenue(float value) { r = value; }
    const std::string& MopubSdkVersion() const { return v; }
    void SetMopubSdkVersion(std::string value) { v = std::move(value); }

    template <class V>
    void visitFields(V& visitor) {
        visitor("n", n);
        visitor("g", g);
        visitor("f", f);
        visitor("c", c);
        visitor("r", r);
        visitor("v", v);
    }

private:
    std::string n;
    std::string g;
    std::string f;
    std::int32_t c = 0;
    float r = 0.0f;
    std::string v;
};

}  // namespace NuvixGM::Models
