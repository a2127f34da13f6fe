/*
 * Exercises the admin token file from three sides: reading it, writing it and watching it. Files
 * with chosen text and mode are read back, and either the tokens or the reason for refusal is
 * checked. A file made by the program itself must pass the same reader. The watch test replaces
 * and re-modes a live file, and sees the results only through two callbacks that share a mutex
 * with the test.
 */
#include "tracker/dashboard/admin_access.hpp"
#include "tracker/dashboard/admin_token_watch.hpp"

#include <gtest/gtest.h>
#include "tests/support/temp_dir.hpp"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace tracker::dashboard {
namespace {

using namespace std::chrono_literals;

// Both tokens contain 0123456789abcdef, the piece the refusal test searches for in error messages.
const std::string kAlice = "alice-0123456789abcdef0123456789abcdef";
const std::string kBob = "bob-0123456789abcdef0123456789abcdef-b";

void writeFile(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // mode changes. Setting the mode by chmod makes it exact whatever the umask is.
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
}

TEST(AdminTokens, TheFileIsRefusedWhenOthersMayReadItOrATokenIsShort) {
    struct Case {
        const char* label;
        std::string text;
        mode_t mode;
        const char* reason;  // empty: accepted
    };
    // The limit is tested from just below: 31 characters are refused where 32 are asked for. In
    // "carol short" the token is the second word, so the name does not count towards its length.
    // The last case also covers a tab as separator and a CRLF line end.
    const Case cases[] = {
        {"one letter", "a\n", 0600, "shorter than 32"},
        {"31 characters", std::string(31, 'x') + "\n", 0600, "shorter than 32"},
        {"a named short token", "carol short\n", 0600, "shorter than 32"},
        {"world-readable", kAlice + "\n", 0644, "chmod 600"},
        {"group-readable", kAlice + "\n", 0640, "mode 0640"},
        {"group-writable", kAlice + "\n", 0620, "open to others"},
        {"only comments", "# nobody\n\n", 0600, "holds no token"},
        {"a name twice", "alice " + kAlice + "\nalice " + kBob + "\n", 0600, "given twice"},
        {"the old one-token form", kAlice + "\n", 0600, ""},
        {"owner read-only", "alice " + kAlice + "\n# note\nbob\t" + kBob + "\r\n", 0400, ""},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        const auto path = dir.path() / "tokens";
        writeFile(path, c.text, c.mode);
        std::string error;
        const auto tokens = readAdminTokens(path.string(), &error);
        if (*c.reason == '\0') {
            EXPECT_TRUE(tokens.has_value()) << c.label << ": " << error;
        } else {
            EXPECT_FALSE(tokens.has_value()) << c.label;
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.label << ": " << error;
            // A refusal may name the problem but not quote the token. This only bites in the cases
            // built from kAlice or kBob.
            EXPECT_EQ(error.find("0123456789abcdef"), std::string::npos)
                << "a token in the message: " << error;
        }
        // The next case needs a new file, since one left at 0400 could not normally be opened for
        // writing.
        std::filesystem::remove(path);
    }
}

TEST(AdminTokens, EachTokenIsKnownByItsName) {
    testsupport::TempDir dir;
    writeFile(dir.path() / "named", "alice " + kAlice + "\nbob " + kBob + "\n", 0600);
    writeFile(dir.path() / "old", kBob + "\n", 0600);
    const auto named = readAdminTokens((dir.path() / "named").string());
    const auto old = readAdminTokens((dir.path() / "old").string());
    ASSERT_TRUE(named && old);
    EXPECT_EQ(named->nameOf(kAlice), "alice");
    EXPECT_EQ(named->nameOf(kBob), "bob");
    // The whole token must match: one extra character at the end makes it unknown.
    EXPECT_EQ(named->nameOf(kAlice + "x"), std::nullopt);
    EXPECT_EQ(named->nameOf("alice"), std::nullopt);
    // A token without a name of its own goes by "admin".
    EXPECT_EQ(old->nameOf(kBob), "admin");
    // A session's tag holds for the token it came from only.
    EXPECT_TRUE(named->holdsTag(*named->tagOf("bob")));
    EXPECT_FALSE(old->holdsTag(*named->tagOf("alice")));
    // The same token is "bob" in one file and "admin" in the other, so a tag follows the token and
    // not the name.
    EXPECT_TRUE(old->holdsTag(*named->tagOf("bob")));
}

TEST(AdminTokens, AMadeFileIsAcceptedAsItIs) {
    testsupport::TempDir dir;
    const auto path = (dir.path() / "made").string();
    // No chmod follows, so the mode and the token length must already satisfy the reader.
    ASSERT_TRUE(createAdminTokenFile(path));
    std::string error;
    EXPECT_TRUE(readAdminTokens(path, &error).has_value()) << error;
}

// The watch hands over the file's new tokens once it changed; a bad new file keeps the old.
TEST(AdminTokenWatch, AChangedFileIsReadAgainAndABadOneIsNot) {
    testsupport::TempDir dir;
    const auto path = dir.path() / "tokens";
    writeFile(path, "alice " + kAlice + "\n", 0600);
    // These three are declared before the watch and so destroyed after it, which keeps the
    // callbacks' references valid for as long as the watch lives.
    std::mutex mutex;
    std::optional<AdminTokens> latest;
    std::vector<std::string> lines;
    AdminTokenWatch watch(
        path.string(),
        [&](AdminTokens tokens) {
            std::lock_guard lock(mutex);
            latest = std::move(tokens);
        },
        [&](std::string_view line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        });
    // The condition runs with the mutex held, so it must not lock it again. The lock is released
    // before the sleep to let the callbacks in.
    const auto waitFor = [&](auto done) {
        for (int i = 0; i < 500; ++i) {  // 10 s at most
            {
                std::lock_guard lock(mutex);
                if (done()) return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    // Writing beside the file and renaming within one directory swaps it in whole, so the watch
    // cannot read half a text.
    writeFile(dir.path() / "next", "bob " + kBob + "\n", 0600);
    std::filesystem::rename(dir.path() / "next", path);  // as an editor or a script replaces it
    ASSERT_TRUE(waitFor([&] { return latest.has_value(); }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(latest->nameOf(kBob), "bob");
        EXPECT_EQ(latest->nameOf(kAlice), std::nullopt);
        // Emptied so that the last wait can only be met by a later hand-over.
        latest.reset();
    }
    ::chmod(path.c_str(), 0644);
    ASSERT_TRUE(
        waitFor([&] { return !lines.empty() && lines.back().find("not read again") != std::string::npos; }));
    ::chmod(path.c_str(), 0600);
    // The text is still Bob's and only the mode was restored, yet the tokens must be handed over
    // again.
    watch.reread();
    ASSERT_TRUE(waitFor([&] { return latest.has_value(); }));
}

}  // namespace
}  // namespace tracker::dashboard
