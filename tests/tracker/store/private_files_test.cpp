#include "tracker/store/private_files.hpp"

#include "tracker/store/store.hpp"

#include <gtest/gtest.h>
#include "tests/support/temp_dir.hpp"

#include <sys/stat.h>

namespace tracker {
namespace {

unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFFu;
}

// Under the usual umask (022) the store's folders were 0755 and tracker.db 0644.
TEST(PrivateFiles, TheStoresFolderAndFilesAreTheOwnersAlone) {
    const mode_t before = ::umask(022);
    testsupport::TempDir dir;
    const auto data = dir.path() / "deep" / "data";
    {
        auto store = Store::open(data);
        ASSERT_NE(store, nullptr);
        InitializeFields player;
        player.deviceId = "device";
        ASSERT_EQ(store->initialize(7, player, "{}", 1).result, StoreResult::Stored);
        EXPECT_EQ(modeOf(data / "tracker.db-wal"), 0600u) << "the write-ahead log";
    }
    ::umask(before);
    EXPECT_EQ(modeOf(dir.path() / "deep"), 0700u);
    EXPECT_EQ(modeOf(data), 0700u);
    EXPECT_EQ(modeOf(data / Store::kFileName), 0600u);
}

TEST(PrivateFiles, AFolderThatExistsKeepsItsMode) {
    testsupport::TempDir dir;
    const auto shared = dir.path() / "shared";
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 0750);
    std::error_code ec;
    makePrivateDirectory(shared / "mine", ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(modeOf(shared), 0750u);
    EXPECT_EQ(modeOf(shared / "mine"), 0700u);
}

}  // namespace
}  // namespace tracker
