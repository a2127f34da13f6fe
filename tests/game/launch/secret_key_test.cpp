/*
 * Checks how a secret key is loaded and kept out of printed text. Keys come from the first line of
 * a file or from an environment value, and both routes drop white space at the end. Reading a file
 * gives a variant of key or error, so the file tests ask which one it holds before taking it out.
 * Streaming and toString give a fixed placeholder, and reveal() is how the tests get at the real
 * text.
 */
#include "game/launch/secret_key.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/temp_dir.hpp"

using namespace skydive;

namespace {

constexpr std::string_view kSecret = "tr4cker-s3cret-Q7";

// Puts text on both sides of the key so that the comparison covers exactly what operator<< adds.
std::string streamed(const SecretKey& key) {
    std::ostringstream out;
    out << "key=" << key << ";";
    return out.str();
}

}  // namespace

TEST(SecretKey, PrintsRedactedAndRevealsOnlyOnRequest) {
    const SecretKey key{std::string(kSecret)};
    EXPECT_EQ(streamed(key), "key=<redacted>;");
    EXPECT_EQ(toString(key), "<redacted>");
    EXPECT_EQ(key.reveal(), kSecret);
    EXPECT_FALSE(key.empty());
    EXPECT_TRUE(SecretKey().empty());
    EXPECT_EQ(streamed(SecretKey()), "key=<redacted>;") << "an empty key prints the same";
}

TEST(SecretKey, FileGivesItsFirstLineWithoutTrailingWhiteSpace) {
    testsupport::TempDir dir;
    struct Case {
        std::string content;
        std::string key;
    };
    // Trimming works on the end only: the two leading spaces of the fourth case stay in the key. A
    // line of exactly kMaxSecretKeyBytes is still accepted, with or without a newline after it.
    const Case cases[] = {
        {std::string(kSecret) + "\n", std::string(kSecret)},
        {std::string(kSecret), std::string(kSecret)},
        {std::string(kSecret) + " \t\r\nsecond line\n", std::string(kSecret)},
        {"  inner space kept \n", "  inner space kept"},
        {std::string(kMaxSecretKeyBytes, 'k'), std::string(kMaxSecretKeyBytes, 'k')},
        {std::string(kMaxSecretKeyBytes, 'k') + "\nrest", std::string(kMaxSecretKeyBytes, 'k')},
    };
    for (const Case& c : cases) {
        const auto path = dir.write("key.txt", c.content);
        auto result = readSecretKeyFile(path);
        // The streamed message is evaluated only when the assertion fails; otherwise std::get
        // would ask for the wrong alternative and throw.
        ASSERT_TRUE(std::holds_alternative<SecretKey>(result)) << std::get<SecretKeyError>(result).message;
        EXPECT_EQ(std::get<SecretKey>(result).reveal(), c.key);
    }
}

TEST(SecretKey, FileErrorsNameThePathAndReasonButNeverTheContent) {
    testsupport::TempDir dir;
    const std::string secret(kSecret);
    struct Case {
        std::string file;  // created with content unless empty
        std::string content;
        std::string reason;
    };
    // The too-long line holds the 17-byte secret at both ends, 34 bytes over the limit, so a
    // message quoting either its start or its end would be caught by the find below.
    const Case cases[] = {
        {"empty.txt", "", "the file is empty"},
        {"blank-first-line.txt", " \t\r\n" + secret + "\n", "the first line is empty"},
        {"too-long.txt", secret + std::string(kMaxSecretKeyBytes, 'x') + secret + "\n",
         "the first line is longer than 4096 bytes"},
    };
    for (const Case& c : cases) {
        const auto path = dir.write(c.file, c.content);
        auto result = readSecretKeyFile(path);
        ASSERT_TRUE(std::holds_alternative<SecretKeyError>(result)) << c.file;
        const std::string& message = std::get<SecretKeyError>(result).message;
        EXPECT_EQ(message, "the secret key file could not be read: " + path.string() + ": " + c.reason);
        EXPECT_EQ(message.find(secret), std::string::npos) << message;
    }

    const auto missing = dir.path() / "missing.txt";
    auto result = readSecretKeyFile(missing);
    ASSERT_TRUE(std::holds_alternative<SecretKeyError>(result));
    EXPECT_EQ(std::get<SecretKeyError>(result).message,
              "the secret key file could not be read: " + missing.string() + ": No such file or directory");

    result = readSecretKeyFile(dir.path());
    ASSERT_TRUE(std::holds_alternative<SecretKeyError>(result));
    EXPECT_EQ(std::get<SecretKeyError>(result).message,
              "the secret key file could not be read: " + dir.path().string() + ": is a directory");
}

TEST(SecretKey, EndlessFileIsRefusedWithoutReadingItAll) {
    // /dev/zero never ends and never has a newline: the bounded read stops it.
    auto result = readSecretKeyFile("/dev/zero");
    ASSERT_TRUE(std::holds_alternative<SecretKeyError>(result));
    EXPECT_EQ(std::get<SecretKeyError>(result).message,
              "the secret key file could not be read: /dev/zero: the first line is longer than 4096 bytes");
}

TEST(SecretKey, EnvironmentValueIsTrimmedAndBlankMeansNone) {
    // A null pointer is what std::getenv returns for an unset variable, and it gives the same
    // result as an empty or blank value.
    EXPECT_EQ(secretKeyFromEnvironmentValue(nullptr), std::nullopt);
    EXPECT_EQ(secretKeyFromEnvironmentValue(""), std::nullopt);
    EXPECT_EQ(secretKeyFromEnvironmentValue(" \t\r\n"), std::nullopt);
    const auto key = secretKeyFromEnvironmentValue("tr4cker-s3cret-Q7\r\n");
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->reveal(), kSecret);
}
