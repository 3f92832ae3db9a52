// redirect_test.cpp - unit tests of taking redirections out of a working line.
//
// Each case runs the output side and then the input side on one working line, as the line
// processor does, in a fresh directory holding a few known files. It checks the line after
// each side, the kind of descriptor each returns and where it leads, the messages, which
// files were created or changed, and that nothing else is left open. An allocation hook
// shows that a side which runs out of memory refuses the line and keeps nothing open.
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "fd_helpers.h"
#include "tansy.h"

namespace fs = std::filesystem;

namespace {

using tansy_test::content_of;
using tansy_test::open_fds;
using tansy_test::put;
using tansy_test::read_rest;

std::map<std::string, std::string> directory_contents() {
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::directory_iterator("."))
        files[entry.path().filename().string()] = content_of(entry.path().string());
    return files;
}

const std::map<std::string, std::string> fixture_files = {
    {"in", "in\n"},     {"a", "a\n"},     {"b", "b\n"},
    {"real", "real\n"}, {"log", "old\n"}, {"my file", "spaced\n"},
};

// A fresh directory holding fixture_files, the working directory while it lives.
class Scratch {
  public:
    Scratch() {
        old_mask_ = ::umask(022);
        for (const auto &[name, content] : fixture_files)
            put(name, content);
    }
    ~Scratch() { ::umask(old_mask_); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

  private:
    tansy_test::scratch_dir dir_{"tansy-redirect"};
    mode_t old_mask_;
};

// What one side gave back: the descriptor, the line and messages it left, and how many
// allocations it asked for.
struct Side {
    int fd;
    std::string line;
    std::string err;
    long allocations;
};

// Runs one side on line inside a window of the allocation hook that covers the call alone,
// so that the test's own allocations are never refused; with fail_at of 0 or more that
// allocation of the side is refused.
Side run_side(int (*side)(char *), std::string &line, long fail_at = -1) {
    ::testing::internal::CaptureStderr();
    int fd;
    long allocations;
    {
        AllocWindow window(fail_at);
        fd = side(line.data());
        allocations = window.count();
    }
    std::string err = ::testing::internal::GetCapturedStderr();
    line.resize(std::char_traits<char>::length(line.c_str()));
    return {fd, line, err, allocations};
}

void close_own(int fd) {
    if (fd > 2)
        ::close(fd);
}

enum class Got { Default, Fd, Failed, Refused };

void expect_kind(int fd, Got want, int default_fd) {
    switch (want) {
    case Got::Default:
        EXPECT_EQ(fd, default_fd);
        break;
    case Got::Fd:
        EXPECT_GT(fd, 2);
        break;
    case Got::Failed:
        EXPECT_EQ(fd, -1);
        break;
    case Got::Refused:
        EXPECT_EQ(fd, -2);
        break;
    }
}

struct Case {
    const char *name;
    const char *line;
    const char *after_out;
    Got out;
    const char *after_in; // null when the output side refuses the line
    Got in;
    const char *err;                 // both sides' messages, in order
    const char *reads = nullptr;     // what the input descriptor yields
    const char *writes_to = nullptr; // the file behind the output descriptor
    const char *written = "probe";   // that file's content after "probe" is written
    std::set<std::string> created = {};
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << '"' << c.line << '"';
}

class RedirectLine : public ::testing::TestWithParam<Case> {};

TEST_P(RedirectLine, CarriesOutBothSides) {
    const Case &c = GetParam();
    Scratch scratch;
    std::set<int> fds_before = open_fds();
    std::string line = c.line;

    Side out = run_side(ox_outfile, line);
    EXPECT_EQ(out.line, c.after_out);
    expect_kind(out.fd, c.out, 1);
    std::string err = out.err;
    if (c.after_in) {
        Side in = run_side(ox_infile, line);
        EXPECT_EQ(in.line, c.after_in);
        expect_kind(in.fd, c.in, 0);
        err += in.err;
        if (c.reads && in.fd > 2) {
            EXPECT_EQ(read_rest(in.fd), c.reads);
        }
        close_own(in.fd);
    }
    EXPECT_EQ(err, c.err);
    if (c.writes_to && out.fd > 2) {
        EXPECT_EQ(::write(out.fd, "probe", 5), 5);
    }
    close_own(out.fd);
    EXPECT_EQ(open_fds(), fds_before) << "a descriptor was left open";

    auto files = directory_contents();
    if (c.writes_to) {
        EXPECT_EQ(files[c.writes_to], c.written) << c.writes_to;
    }
    for (const auto &[name, content] : files) {
        if (c.writes_to && name == c.writes_to)
            continue;
        if (fixture_files.count(name)) {
            EXPECT_EQ(content, fixture_files.at(name)) << name << " changed";
        } else {
            EXPECT_TRUE(c.created.count(name) && content.empty()) << name << " appeared";
        }
    }
    for (const std::string &name : c.created)
        EXPECT_TRUE(files.count(name)) << name << " was not created";
}

const char *const not_followed_lt = "tansy: <: must be followed by an infile\n";

// clang-format off
const Case cases[] = {
    {"PipelineStepByStep", "cat < in | wc > out", "cat < in | wc", Got::Fd,
     "cat | wc", Got::Fd, "", "in\n", "out", "probe", {"out"}},
    {"LastInputWins", "cat < a < b", "cat < a < b", Got::Default,
     "cat", Got::Fd, "", "b\n"},
    {"LastOutputWins", "echo a > x > y", "echo a", Got::Fd,
     "echo a", Got::Default, "", nullptr, "y", "probe", {"x", "y"}},
    {"TruncateAfterAppend", "echo a >> log > out", "echo a", Got::Fd,
     "echo a", Got::Default, "", nullptr, "out", "probe", {"out"}},
    {"AppendAfterTruncate", "echo a > out >> log", "echo a", Got::Fd,
     "echo a", Got::Default, "", nullptr, "log", "old\nprobe", {"out"}},
    {"OutputAlone", "> out", "", Got::Fd,
     "", Got::Default, "", nullptr, "out", "probe", {"out"}},
    {"InputAlone", "< in", "< in", Got::Default,
     "", Got::Fd, "", "in\n"},
    {"LeadingBlank", " cat > file", " cat", Got::Fd,
     " cat", Got::Default, "", nullptr, "file", "probe", {"file"}},
    {"LeadingBlankAndOnlyRedirections", " > out < in", " < in", Got::Fd,
     " ", Got::Fd, "", "in\n", "out", "probe", {"out"}},
    {"WordsKeptInOrder", "a > o b < in c | d", "a b < in c | d", Got::Fd,
     "a b c | d", Got::Fd, "", "in\n", "o", "probe", {"o"}},
    {"InputBehindLaterCommand", "ls | wc < in", "ls | wc < in", Got::Default,
     "ls | wc", Got::Fd, "", "in\n"},
    {"BarAsFileWord", "cat < | wc", "cat < | wc", Got::Default,
     "cat wc", Got::Failed, "tansy: |: No such file or directory\n"},
    {"InputOperatorAsOutputFile", "cat > < x", "cat x", Got::Fd,
     "cat x", Got::Default, "", nullptr, "<", "probe", {"<"}},
    {"OutputTakenBeforeInputRefuses", "cat < > x", "cat <", Got::Fd,
     "cat <", Got::Refused, not_followed_lt, nullptr, "x", "probe", {"x"}},
    {"EchoOutputThenBareInput", "echo a > out <", "echo a <", Got::Fd,
     "echo a <", Got::Refused, not_followed_lt, nullptr, "out", "probe", {"out"}},
    {"FailureThenSuccess", "cat < missing < real", "cat < missing < real", Got::Default,
     "cat", Got::Fd, "tansy: missing: No such file or directory\n", "real\n"},
    {"SuccessThenFailure", "cat < real < missing", "cat < real < missing", Got::Default,
     "cat", Got::Failed, "tansy: missing: No such file or directory\n"},
    {"DirectoryAsInput", "cat < .", "cat < .", Got::Default,
     "cat", Got::Failed, "tansy: .: Permission denied\n"},
    {"OutputFailureThenSuccess", "echo a > nodir/x > out", "echo a", Got::Fd,
     "echo a", Got::Default, "tansy: nodir/x: Permission denied\n", nullptr, "out", "probe",
     {"out"}},
    {"OutputSuccessThenFailure", "echo a > out > nodir/x", "echo a", Got::Failed,
     "echo a", Got::Default, "tansy: nodir/x: Permission denied\n", nullptr, nullptr, "",
     {"out"}},
    {"SameInputOperatorTwice", "cat < < a", "cat < < a", Got::Default,
     "cat < < a", Got::Refused, not_followed_lt},
    {"HeredocThenInputOperator", "cat << < a", "cat << < a", Got::Default,
     "cat << < a", Got::Refused, "tansy: <<: must be followed by an infile\n"},
    {"SameOutputOperatorTwice", "cat > > a", "cat > > a", Got::Refused,
     nullptr, Got::Refused, "tansy: >: must be followed by an infile\n"},
    {"AppendThenTruncateOperator", "cat >> > a", "cat >> > a", Got::Refused,
     nullptr, Got::Refused, "tansy: >>: must be followed by an infile\n"},
    {"InputOperatorLast", "cat <", "cat <", Got::Default,
     "cat <", Got::Refused, not_followed_lt},
    {"AppendOperatorLast", "ls >>", "ls >>", Got::Refused,
     nullptr, Got::Refused, "tansy: >>: must be followed by an infile\n"},
    {"QuotedBlankInInputFile", "cat < \"my file\"", "cat < \"my file\"", Got::Default,
     "cat", Got::Fd, "", "spaced\n"},
    {"QuotedOutputFileAcrossBar", "echo a > 'my out' | cat", "echo a | cat", Got::Fd,
     "echo a | cat", Got::Default, "", nullptr, "my out", "probe", {"my out"}},
    {"NothingExpanded", "echo > $HOME", "echo", Got::Fd,
     "echo", Got::Default, "", nullptr, "$HOME", "probe", {"$HOME"}},
    {"QuotedOperatorsAreWords", "echo \">\" '<' x", "echo \">\" '<' x", Got::Default,
     "echo \">\" '<' x", Got::Default, ""},
    {"NoWords", "", "", Got::Default, "", Got::Default, ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lines, RedirectLine, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Redirect, EveryOutputFileIsEmptiedEvenWhenReplaced) {
    Scratch scratch;
    put("x", "old x\n");
    put("y", "old y\n");
    std::string line = "echo a > x > y";
    Side out = run_side(ox_outfile, line);
    ASSERT_GT(out.fd, 2);
    EXPECT_EQ(::write(out.fd, "a\n", 2), 2);
    ::close(out.fd);
    EXPECT_EQ(content_of("x"), "");
    EXPECT_EQ(content_of("y"), "a\n");
}

TEST(Redirect, CreatedFilesTakeTheMaskedMode) {
    Scratch scratch;
    for (mode_t mask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        mode_t old = ::umask(mask);
        fs::remove("t");
        fs::remove("ap");
        std::string line = "echo > t >> ap";
        Side out = run_side(ox_outfile, line);
        ::umask(old);
        close_own(out.fd);
        for (const char *name : {"t", "ap"}) {
            struct stat st {};
            ASSERT_EQ(::stat(name, &st), 0) << name;
            EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask) << name;
        }
    }
}

// Each allocation of a side is refused in turn. A side that meets the refusal gives -2
// with the allocation message, leaves the line as it was, and holds nothing open, even when
// the refusal comes after its file was opened.
TEST(Redirect, OutOfMemoryRefusesTheLineAndKeepsNothingOpen) {
    struct SideCase {
        int (*side)(char *);
        const char *line;
        const char *after;
    };
    const SideCase sides[] = {
        {ox_outfile, "cat < in | wc > out", "cat < in | wc"},
        {ox_infile, "cat < in | wc", "cat | wc"},
    };
    for (const SideCase &s : sides) {
        bool reached_end = false;
        for (long fail_at = 0; !reached_end; fail_at++) {
            SCOPED_TRACE(std::string(s.line) + " failing allocation " + std::to_string(fail_at));
            Scratch scratch;
            std::set<int> fds_before = open_fds();
            std::string line = s.line;
            Side got = run_side(s.side, line, fail_at);
            reached_end = got.allocations <= fail_at;
            if (reached_end) {
                EXPECT_GT(got.fd, 2);
                EXPECT_EQ(got.line, s.after);
                EXPECT_EQ(got.err, "");
            } else {
                EXPECT_EQ(got.fd, -2);
                EXPECT_EQ(got.line, s.line);
                EXPECT_EQ(got.err, "tansy: malloc failed\n");
            }
            close_own(got.fd);
            EXPECT_EQ(open_fds(), fds_before) << "a descriptor was left open";
            ASSERT_LT(fail_at, 1000);
        }
    }
}

} // namespace
