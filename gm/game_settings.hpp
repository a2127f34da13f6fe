#pragma once
// The game settings the game's authors set on the controller component. Only
// AppStoreId (on iPhone) and the three flags reach the client.

#include <string>

namespace NuvixGM::Models {

struct GameSettings {
    std::string AppStoreId;
    bool PersistentProgressEnabled = false;
    bool SubscriptionEnabled = false;
    bool LegacyMarketingEnabled = true;

    template <class V>
    void visitFields(V& v) {
        v("AppStoreId", AppStoreId);
        v("PersistentProgressEnabled", PersistentProgressEnabled);
        v("SubscriptionEnabled", SubscriptionEnabled);
        v("LegacyMarketingEnabled", LegacyMarketingEnabled);
    }
};

}  // namespace NuvixGM::Models
