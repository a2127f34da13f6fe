/*
 * Feeds small cluster files to readClusterFile and checks the entries it returns or the reason it
 * gives for refusing. The helper puts the text and the permission bits on disk first, because both
 * decide whether a file is accepted. A refusal comes back as an empty result plus a message, and
 * that message must not repeat the password from a URI.
 */
#include "tracker/config/cluster_file.hpp"

#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace tracker {
namespace {

std::string write(const testsupport::TempDir& dir, const std::string& text, mode_t mode = 0600) {
    const std::string path = (dir.path() / "clusters").string();
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // mode changes and the path is returned.
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
}

TEST(ClusterFile, ReadsNamesAndUrisSkippingCommentsAndBlanks) {
    testsupport::TempDir dir;
    // A space or a tab may part name and URI, and blanks around an entry are dropped, as the b-2
    // line shows.
    const auto clusters = readClusterFile(
        write(
            dir,
            "# the studio's clusters\n\na postgresql://t:pw@10.0.0.1/tracker\n  b-2\tpostgresql://t@h2/t \n"),
        nullptr);
    ASSERT_TRUE(clusters);
    ASSERT_EQ(clusters->size(), 2u);
    EXPECT_EQ((*clusters)[0].name, "a");
    EXPECT_EQ((*clusters)[0].url, "postgresql://t:pw@10.0.0.1/tracker");
    EXPECT_EQ((*clusters)[1].name, "b-2");
    EXPECT_EQ((*clusters)[1].url, "postgresql://t@h2/t");
}

TEST(ClusterFile, RefusesWhatItCannotUseWithoutQuotingAPassword) {
    struct Case {
        const char* text;
        mode_t mode;
        const char* reason;
    };
    const Case cases[] = {
        {"a postgresql://t:hunter2@h/t\n", 0640, "open to others (mode 0640)"},
        {"a postgresql://t:hunter2@h/t\n", 0604, "open to others"},
        {"A postgresql://t:hunter2@h/t\n", 0600, "line 1 is not made of"},
        {"a postgresql://t:hunter2@h/t\na postgresql://t:hunter2@h2/t\n", 0600, "line 2 is named before"},
        {"a\n", 0600, "has no URI"},
        {"# nothing\n", 0600, "names no cluster"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::TempDir dir;
        // Declared anew for each case, so a message left by an earlier case cannot satisfy the
        // search.
        std::string error;
        EXPECT_FALSE(readClusterFile(write(dir, c.text, c.mode), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(readClusterFile("/nonexistent/clusters", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace tracker
