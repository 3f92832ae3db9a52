// heredoc_test.cpp - unit tests of here-documents, read through the line editor.
//
// The line editor reads from a file that the test writes (its echo goes to /dev/null), so a
// test can give any sequence of typed lines, end of input included, and then check what
// the descriptor yields and which line the editor would hand out next.
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include <readline/history.h>
#include <readline/readline.h>

#include <gtest/gtest.h>

#include "fd_helpers.h"
#include "tansy.h"

namespace fs = std::filesystem;

namespace {

using tansy_test::open_fds;
using tansy_test::read_rest;

class HeredocTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rl_outstream = std::fopen("/dev/null", "w");
        ASSERT_NE(rl_outstream, nullptr);
        fds_before_ = open_fds();
    }
    void TearDown() override {
        if (rl_instream && rl_instream != stdin)
            std::fclose(rl_instream);
        rl_instream = stdin;
        EXPECT_EQ(open_fds(), fds_before_) << "a descriptor was left open";
        std::fclose(rl_outstream);
        rl_outstream = stdout;
    }

    // Makes `typed` the whole input of the line editor. The file lives outside the working
    // directory, so that tests can look at what a line created there.
    void feed(const std::string &typed) {
        std::string path = dir_.string() + ".input";
        std::FILE *f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(typed.data(), 1, typed.size(), f), typed.size());
        std::fclose(f);
        if (rl_instream && rl_instream != stdin)
            std::fclose(rl_instream);
        rl_instream = std::fopen(path.c_str(), "r");
        ASSERT_NE(rl_instream, nullptr);
        fs::remove(path);
    }

    // The line the editor hands out next, or "<end>" at end of input.
    static std::string next_line() {
        char *line = readline("");
        std::string text = line ? line : "<end>";
        std::free(line);
        return text;
    }

    // Reads the document for stop; returns what its descriptor yields, or "<failed>".
    static std::string document(const char *stop, std::string *err = nullptr) {
        ::testing::internal::CaptureStderr();
        int fd = ox_heredoc(stop);
        std::string messages = ::testing::internal::GetCapturedStderr();
        if (err)
            *err = messages;
        else
            EXPECT_EQ(messages, "");
        if (fd < 0)
            return "<failed>";
        EXPECT_GT(fd, 2);
        std::string text = read_rest(fd);
        ::close(fd);
        return text;
    }

    tansy_test::scratch_dir scratch_{"tansy-heredoc"};
    const fs::path &dir_ = scratch_.dir();
    std::set<int> fds_before_;
};

TEST_F(HeredocTest, CollectsLinesUpToTheExactDelimiter) {
    struct Case {
        const char *what;
        const char *stop;
        const char *typed;
        const char *doc;
        const char *next;
    };
    const Case cases[] = {
        {"plain", "EOF", "a\nb\nEOF\nafter\n", "a\nb\n", "after"},
        {"blank around the delimiter", "EOF", " EOF\nEOF \nEOF\nafter\n", " EOF\nEOF \n", "after"},
        {"prefix and extension", "EOF", "EO\nEOFF\nEOF\n", "EO\nEOFF\n", "<end>"},
        {"quoted delimiter", "\"EOF\"", "EOF\n'EOF'\n\"EOF\"\nafter\n", "EOF\n'EOF'\n", "after"},
        {"taken as typed", "x", "$HOME 'q' \"d\"  two  blanks\nx\n",
         "$HOME 'q' \"d\"  two  blanks\n", "<end>"},
        {"empty lines kept", "x", "\n\nx\n", "\n\n", "<end>"},
        {"delimiter first", "EOF", "EOF\nafter\n", "", "after"},
        {"end of input", "EOF", "a\nb\n", "a\nb\n", "<end>"},
        {"end of input inside a line", "EOF", "a\nb", "a\nb\n", "<end>"},
        {"no input at all", "EOF", "", "", "<end>"},
    };
    int history_before = history_length;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        feed(c.typed);
        EXPECT_EQ(document(c.stop), c.doc);
        EXPECT_EQ(next_line(), c.next);
    }
    EXPECT_EQ(history_length, history_before) << "document lines went into the history";
}

// Far more than a pipe holds: the reading must neither block nor lose a byte.
TEST_F(HeredocTest, MebibyteDocumentComesBackWhole) {
    std::string doc;
    for (int i = 0; doc.size() < (1u << 20); i++) {
        std::string line = "line " + std::to_string(i) + " ";
        line.resize(63, char('a' + i % 26));
        doc += line + "\n";
    }
    ASSERT_EQ(doc.size(), 1u << 20);
    feed(doc + "END\nafter\n");
    EXPECT_EQ(document("END"), doc);
    EXPECT_EQ(next_line(), "after");
}

// Without a spool the document is still consumed, so none of its lines reaches the prompt
// as a command. A process out of descriptors cannot make one.
TEST_F(HeredocTest, DocumentWithoutSpoolIsReadAndDropped) {
    feed("warm\nEOF\nrm -rf x\nEOF\nafter\n");
    EXPECT_EQ(document("EOF"), "warm\n"); // the line editor is set up before descriptors run out

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    ::testing::internal::CaptureStderr();
    int lowest_free = ::dup(0);
    ::close(lowest_free);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(lowest_free);
    int fd = -2;
    if (lowest_free >= 0 && ::setrlimit(RLIMIT_NOFILE, &tight) == 0) {
        fd = ox_heredoc("EOF");
        ::setrlimit(RLIMIT_NOFILE, &saved);
    }
    std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(fd, -1);
    EXPECT_EQ(err, "tansy: pipe failed\n");
    EXPECT_EQ(next_line(), "after");
}

TEST_F(HeredocTest, InputSideReadsEveryDocumentAndKeepsTheLast) {
    struct Case {
        const char *line;
        const char *typed;
        const char *after;
        const char *doc;
    };
    const Case cases[] = {
        {"cat << A << B", "1\nA\n2\nB\nafter\n", "cat", "2\n"},
        {"<< A cat", "x\nA\nafter\n", "cat", "x\n"},
        {"cat << \"A\" | wc", "A\n\"A\"\nafter\n", "cat | wc", "A\n"},
        {"cat << A < missing", "x\nA\nafter\n", "cat", "<failed>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        feed(c.typed);
        std::string line = c.line;
        ::testing::internal::CaptureStderr();
        int fd = ox_infile(line.data());
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::string(line.c_str()), c.after);
        if (fd >= 0) {
            EXPECT_GT(fd, 2);
            EXPECT_EQ(read_rest(fd), c.doc);
            ::close(fd);
        } else {
            EXPECT_STREQ("<failed>", c.doc);
        }
        EXPECT_EQ(next_line(), "after");
    }
}

TEST_F(HeredocTest, OutputFileExistsBeforeTheDocumentIsRead) {
    feed("x\nEOF\n");
    std::string line = "cat << EOF > out";
    int out = ox_outfile(line.data());
    ASSERT_GT(out, 2);
    EXPECT_TRUE(fs::exists("out"));
    int in = ox_infile(line.data());
    ASSERT_GT(in, 2);
    EXPECT_EQ(std::string(line.c_str()), "cat");
    EXPECT_EQ(read_rest(in), "x\n");
    ::close(in);
    ::close(out);
}

// A document that outgrows its spool keeps what fitted, says so once, and is still read to
// its delimiter.
TEST_F(HeredocTest, DocumentOverTheLimitIsCutWithOneLine) {
    const char *old = std::getenv("TANSY_PIPE_MAX");
    std::string saved = old ? old : "";
    ::setenv("TANSY_PIPE_MAX", "8", 1);
    feed("abcdef\nghijkl\nmnop\nEND\nafter\n");
    std::string err;
    std::string doc = document("END", &err);
    if (old)
        ::setenv("TANSY_PIPE_MAX", saved.c_str(), 1);
    else
        ::unsetenv("TANSY_PIPE_MAX");

    EXPECT_EQ(doc, "abcdef\ng");
    EXPECT_EQ(err, "tansy: here-document: output cut at 8 bytes (TANSY_PIPE_MAX)\n");
    EXPECT_EQ(next_line(), "after");
}

} // namespace
