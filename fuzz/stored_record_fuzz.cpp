// The engine record serializer reading what the client keeps in the
// preference store: the game settings record, one progress step, and the
// progress dictionaries stored under "gmPlayerProgress" and
// "gmNonFinalizedPlayerProgress" ({"m_keys":[...],"m_values":[...]}).
// Every input goes to all three. A refused text must leave the target as it
// was; an accepted one must write out and read back to the same value.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gm/nvx_gm_game_settings.hpp"
#include "gm/services/nvx_gm_player_progress.hpp"
#include "gm/services/player_progress.hpp"
#include "platform/core/console.hpp"
#include "platform/serial/record_json.hpp"
#include "runtime/utils/serializable_dictionary.hpp"

namespace {

using NuvixGM::Models::NvxGmGameSettings;

using NuvixGM::Models::PlayerProgress;
using ProgressDictionary = NuvixGM::NvxGmPlayerProgress::ProgressDictionary;

[[noreturn]] void fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "stored_record_fuzz: %s\n%.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

// The record's full state as text; the dictionary's as its entries in order.
template <class T>
std::string describe(const T& value) {
    return platform::toJson(value);
}
std::string describe(const ProgressDictionary& dictionary) {
    std::string text;
    for (const auto& [key, step] : dictionary) {
        if (step.IsRunning()) fail("a restored step is running", key);
        text += platform::toJson(key);
        text += '=';
        text += platform::toJson(step);
        text += '\n';
    }
    return text;
}

// Reads `text` over `value`; then the written form must read back the same.
template <class T>
void readWriteRead(std::string_view text, T value) {
    const std::string before = describe(value);
    const platform::JsonReadResult read = platform::fromJsonOverwrite(text, value);
    if (!read) {
        if (read.error.empty()) fail("refused without a reason", text);
        if (describe(value) != before) fail("a refused text changed the target", read.error);
        return;
    }
    const std::string accepted = describe(value);
    const std::string written = platform::toJson(value);
    T reread{};
    const platform::JsonReadResult again = platform::fromJsonOverwrite(written, reread);
    if (!again) fail("written record JSON does not read back", written + "\n" + again.error);
    if (describe(reread) != accepted) {
        fail("written record JSON reads back as another value", written + "\n" + describe(reread));
    }
}

NvxGmGameSettings editorSettings() {
    NvxGmGameSettings settings("1234567890", true, false, true);
    // A merge from the server must leave this one alone, whatever it sends.
    settings.CopyFrom(NvxGmGameSettings("", false, true, false));
    return settings;
}

// A paused step as restored from the store.
PlayerProgress step(std::string name, std::int32_t count, std::int32_t duration, std::int32_t status) {
    PlayerProgress record;
    record.stepName = std::move(name);
    record.stepCount = count;
    record.stepDuration = duration;
    record.status = status;
    return record;
}

ProgressDictionary storedProgress() {
    ProgressDictionary dictionary;
    dictionary.Add("L0011", step("L001", 2, 75, 1));
    dictionary.Add("GameStart1", step("GameStart", 1, 12, 1));
    return dictionary;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The writer reports text that is not UTF-8 on the console: keep it quiet.
    platform::Console::setSink([](platform::LogChannel, std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    readWriteRead(text, editorSettings());
    readWriteRead(text, step("L007", 0, 30, 0));
    readWriteRead(text, storedProgress());

    // What the handshake does with a received settings record.
    NvxGmGameSettings received;
    if (platform::fromJsonOverwrite(text, received)) {
        NvxGmGameSettings merged = editorSettings();
        const bool persistent = merged.PersistentProgressEnabled;
        merged.CopyFrom(received);
        if (merged.PersistentProgressEnabled != persistent) {
            fail("the server changed PersistentProgressEnabled", text);
        }
    }
    return 0;
}
