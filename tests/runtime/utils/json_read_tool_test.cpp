// The json-read tool, run as a program: its output and exit codes.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// What one run of the program left behind; exitCode is -1 when the shell did not end normally,
// which no real exit code can equal.
struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

class JsonReadTool : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        _dir = fs::temp_directory_path() / ("json-read-test-" + std::to_string(::getpid()));
        fs::create_directories(_dir);
    }
    void TearDown() override { fs::remove_all(_dir); }

    fs::path write(const std::string& name, const std::string& text) {
        const fs::path path = _dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Quotes a text for the shell. A single quote cannot stand inside single quotes, so it closes
    // them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
    static std::string quoted(const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }

    static std::string slurp(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // `arguments` are passed through the shell as they stand.
    Outcome run(const std::string& arguments) {
        const fs::path out = _dir / "stdout";
        const fs::path err = _dir / "stderr";
        // Only the program path and the output files are quoted here. Callers quote their own file
        // names, which leaves them free to pass a redirection.
        const std::string command = quoted(SKYDIVE_BINARY_DIR "/tools/json-read") + " " + arguments + " >" +
                                    quoted(out) + " 2>" + quoted(err);
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }

    fs::path _dir;
};

TEST_F(JsonReadTool, PrintsTheValueOnOneLine) {
    // White space and the trailing comma go, while 2.0 keeps its point, the accented letter its
    // bytes and the line break its escape.
    const fs::path file = write("a.json", "{ \"b\" : [1, 2.0, \"\xC3\xA9\\n\"],\n \"a\": null, }\n");
    const Outcome outcome = run(quoted(file));
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out, "{\"b\":[1,2.0,\"\xC3\xA9\\n\"],\"a\":null}\n");
    EXPECT_EQ(outcome.err, "");
}

TEST_F(JsonReadTool, ADashReadsStandardInput) {
    const fs::path file = write("in.json", "[1E3, 12abc]");
    const Outcome outcome = run("- <" + quoted(file));
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out, "[1000,0]\n");
}

TEST_F(JsonReadTool, NoneIsPrintedAsNull) {
    const Outcome outcome = run(quoted(write("ws.json", "   ")));
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out, "null\n");
}

TEST_F(JsonReadTool, AParseErrorExitsWithOne) {
    // The text is four bytes long, so byte 4 is its end.
    const Outcome outcome = run(quoted(write("bad.json", "[1,2")));
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("JSON parse error at byte 4"), std::string::npos) << outcome.err;
}

TEST_F(JsonReadTool, AnUnreadableFileExitsWithTwo) {
    // A directory exists but cannot be read as a file, so it must fail like the missing one.
    for (const fs::path& path : {_dir / "missing.json", _dir}) {
        const Outcome outcome = run(quoted(path));
        EXPECT_EQ(outcome.exitCode, 2) << path;
        EXPECT_NE(outcome.err.find("cannot read"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
}

TEST_F(JsonReadTool, AWrongCommandLineExitsWithTwoAndUsage) {
    const fs::path file = write("a.json", "1");
    // No argument, two files, an unknown option and an empty file name.
    for (const std::string& arguments :
         {std::string(), quoted(file) + " " + quoted(file), std::string("--pretty"), std::string("''")}) {
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, 2) << arguments;
        EXPECT_NE(outcome.err.find("usage: json-read FILE"), std::string::npos) << outcome.err;
    }
    // Asked for, the usage text goes to standard output with exit code 0; on an error it goes to
    // standard error.
    const Outcome help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: json-read FILE"), std::string::npos);
}

}  // namespace
