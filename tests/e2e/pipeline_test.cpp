// pipeline_test.cpp - the data between the commands of a pipeline: its limit, refusals by
// the file system, writers that outlive their command, and standard descriptors that the
// shell found closed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "driver.h"
#include "typed.h"

using tansy_test::Options;
using tansy_test::Sandbox;
using tansy_test::transcript;
using tansy_test::type;
using tansy_test::Typed;

namespace {

Options with(std::vector<std::string> extra, std::vector<std::string> launcher = {}) {
    Options o;
    o.env.insert(o.env.end(), extra.begin(), extra.end());
    o.launcher = std::move(launcher);
    return o;
}

} // namespace

TEST(PipelineLimit, WriterIsCutOffAndTheLineGoesOn) {
    Sandbox s;
    const std::vector<Typed> typed = {
        {"yes | head -1", "y\n"},
        {"cat /dev/zero | head -c 5 | wc -c", "5\n"},
        {"echo $?", "0 \n"},
        {"head -c 65536 /dev/zero | wc -c", "65536\n"}, // exactly the limit: nothing is cut
    };
    auto r = type(s, typed, with({"TANSY_PIPE_MAX=64K"}));
    EXPECT_EQ(r.out, transcript(s, typed));
    EXPECT_EQ(r.err, "tansy: yes: output cut at 65536 bytes (TANSY_PIPE_MAX)\n"
                     "tansy: cat: output cut at 65536 bytes (TANSY_PIPE_MAX)\n");
    EXPECT_EQ(r.status, 1);
}

// A builtin writes into its spool itself, under the same limit, and its cut is told in the
// same line as a program's.
TEST(PipelineLimit, BuiltinsOutputIsCutLikeAPrograms) {
    Sandbox s;
    const std::vector<Typed> typed = {
        {"echo 0123456789012345678 | wc -c", "10\n"},
        {"echo 01234567 | wc -c", "10\n"}, // exactly the limit: nothing is cut
        {"env | wc -c", "10\n"},
        {"echo 0123456789 | cat", "0123456789"},
    };
    auto r = type(s, typed, with({"TANSY_PIPE_MAX=10"}));
    EXPECT_EQ(r.out, transcript(s, typed));
    EXPECT_EQ(r.err, "tansy: echo: output cut at 10 bytes (TANSY_PIPE_MAX)\n"
                     "tansy: env: output cut at 10 bytes (TANSY_PIPE_MAX)\n"
                     "tansy: echo: output cut at 10 bytes (TANSY_PIPE_MAX)\n");
    EXPECT_EQ(r.status, 1);
}

TEST(PipelineLimit, SettingTakesSizesAndReportsAnythingElseOnce) {
    const struct {
        const char *value;
        const char *count; // what `head -c 300000 /dev/zero | wc -c` prints
        const char *err;
    } cases[] = {
        {"100000", "100000", "tansy: head: output cut at 100000 bytes (TANSY_PIPE_MAX)\n"},
        {"100K", "102400", "tansy: head: output cut at 102400 bytes (TANSY_PIPE_MAX)\n"},
        {"1M", "300000", ""},
        {"", "300000", ""},
        {"lots", "300000",
         "tansy: TANSY_PIPE_MAX: not a size: lots (bytes, or a number with K, M or G); using "
         "1G\n"},
        {"1.5M", "300000",
         "tansy: TANSY_PIPE_MAX: not a size: 1.5M (bytes, or a number with K, M or G); using "
         "1G\n"},
    };
    for (const auto &c : cases) {
        Sandbox s;
        const std::vector<Typed> typed = {
            {"head -c 300000 /dev/zero | wc -c", std::string(c.count) + "\n"},
            {"head -c 300000 /dev/zero | wc -c", std::string(c.count) + "\n"},
        };
        auto r = type(s, typed, with({std::string("TANSY_PIPE_MAX=") + c.value}));
        EXPECT_EQ(r.out, transcript(s, typed)) << c.value;
        // A bad setting is said once, at start-up; a cut on every line that cuts.
        std::string err = c.err;
        if (err.find("output cut") != std::string::npos)
            err += err;
        EXPECT_EQ(r.err, err) << c.value;
    }
}

// Under a file-size limit every spool and file the shell writes is refused past it: the
// shell says so and goes on, instead of dying of SIGXFSZ.
TEST(PipelineRefusal, FileSizeLimitIsReportedAndTheShellGoesOn) {
    Sandbox s;
    std::string line(1023, 'x');
    std::string doc;
    for (int i = 0; i < 10; i++)
        doc += line + "\n";
    const std::string big(5000, 'e');
    std::string in = "cat << E | wc -c\n" + doc + "E\n" + "echo $BIG | wc -c\n" +
                     "echo $BIG > f\n" + "echo $?\n" + "seq 10000 | wc -l\n" + "echo alive\n";
    auto r = s.run(in, with({"BIG=" + big}, {"prlimit", "--fsize=4096", "--"}));
    EXPECT_NE(r.out.find("> E\n4096\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("echo $BIG | wc -c\n4096\n"), std::string::npos);
    EXPECT_NE(r.out.find("echo $?\n1 \n"), std::string::npos);
    EXPECT_NE(r.out.find("seq 10000 | wc -l\n1040\n"), std::string::npos);
    EXPECT_NE(r.out.find("echo alive\nalive \n"), std::string::npos);
    EXPECT_EQ(r.err, "tansy: here-document: output cut at 4096 bytes (File too large)\n"
                     "tansy: echo: File too large\n"
                     "tansy: echo: File too large\n"
                     "tansy: seq: output cut at 4096 bytes (File too large)\n");
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(s.read("f").size(), 4096u);
}

// The shell ignores SIGXFSZ for itself only: a program meets the limit with the signal's
// default action, as it would started from any other shell.
TEST(PipelineRefusal, ProgramsStartWithTheDefaultFileSizeAction) {
    Sandbox s;
    const std::vector<Typed> typed = {{"head -c 10000 /dev/zero > f", ""}, {"echo $?", "25 \n"}};
    auto r = type(s, typed, with({}, {"prlimit", "--fsize=4096", "--core=0", "--"}));
    EXPECT_EQ(r.out, transcript(s, typed));
    EXPECT_EQ(r.err, "");
}

// A spool's file system that is small or full, on a tmpfs of 1 MiB in a mount namespace of
// the shell's own. Where the test cannot make one, it is skipped.
TEST(PipelineRefusal, SmallAndFullFileSystems) {
    Sandbox s;
    std::string dir = s.path("tmp");
    const std::string mount_tmpfs =
        "mount -t tmpfs -o size=1m tmpfs " + tansy_test::shell_word(dir);
    std::string probe = "mkdir -p " + tansy_test::shell_word(dir) + " && unshare -m -- sh -c " +
                        tansy_test::shell_word(mount_tmpfs) + " 2>/dev/null";
    if (std::system(probe.c_str()) != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    std::string mount = mount_tmpfs + " && cd " + tansy_test::shell_word(s.dir()) + " && ";
    Options small =
        with({"TMPDIR=" + dir}, {"unshare", "-m", "--", "sh", "-c", mount + "exec \"$0\""});
    const std::vector<Typed> half = {{"yes | head -1", "y\n"}};
    auto r = type(s, half, small);
    EXPECT_EQ(r.out, transcript(s, half));
    EXPECT_EQ(r.err, "tansy: yes: output cut at 524288 bytes (half the free space)\n");

    Options full =
        with({"TMPDIR=" + dir}, {"unshare", "-m", "--", "sh", "-c",
                                 mount + "head -c 1048576 /dev/zero > " +
                                     tansy_test::shell_word(dir + "/fill") + "; exec \"$0\""});
    const std::vector<Typed> none = {{"echo hello | cat", ""}, {"seq 100 | wc -l", "0\n"}};
    r = type(s, none, full);
    EXPECT_EQ(r.out, transcript(s, none));
    EXPECT_EQ(r.err, "tansy: echo: No space left on device\n"
                     "tansy: seq: output cut at 0 bytes (half the free space)\n");
}

// The next command starts when the writer has ended and every holder of its pipe has
// closed it, so a background child's output arrives too.
TEST(PipelineWriters, BackgroundChildOfTheWriterIsWaitedFor) {
    Sandbox s;
    const std::vector<Typed> typed = {
        {"sh -c '(sleep 0.3; echo late) & echo early' | cat", "early\nlate\n"}};
    auto r = type(s, typed, Options{});
    EXPECT_EQ(r.out, transcript(s, typed));
    EXPECT_EQ(r.err, "");
}

// Whatever the lines do to their spools and pipes, the shell keeps no descriptor and no
// child of theirs.
TEST(PipelineWriters, NothingIsLeftBehind) {
    Sandbox s;
    const std::string fds = tansy_test::helper("parent_fds");
    std::string in = fds + " > before\n";
    for (int i = 0; i < 20; i++)
        in += "yes | head -2 | cat > o\n"
              "seq 100000 | wc -l | cat\n"
              "cat < missing | wc\n"
              "sh -c 'echo x; exit 3' | true | cat\n"
              "echo a | nosuch | cat\n";
    in += fds + " > after\n" + tansy_test::helper("parent_children") + " > kids\n";
    auto r = s.run(in, with({"TANSY_PIPE_MAX=4K"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(s.read("before").empty());
    EXPECT_EQ(s.read("before"), s.read("after"));
    EXPECT_EQ(s.read("kids"), "0\n");
}

// A standard descriptor closed at start-up is never taken by a file the shell opens, so
// later prompts, output and messages do not land in the user's file.
TEST(StandardDescriptors, ClosedAtStartUpStayOutOfTheUsersFiles) {
    Sandbox s;
    auto closed_out =
        s.run("echo a > g1\necho b\npwd\n", with({}, {"sh", "-c", "exec \"$0\" >&-"}));
    EXPECT_EQ(closed_out.status, 1);
    EXPECT_EQ(s.read("g1"), "a \n");

    auto closed_err = s.run("echo a > g2\nnosuch\ncat < missing\necho b\n",
                            with({}, {"sh", "-c", "exec \"$0\" 2>&-"}));
    EXPECT_EQ(closed_err.status, 1);
    EXPECT_EQ(s.read("g2"), "a \n");
    EXPECT_EQ(closed_err.out, s.prompt() + "echo a > g2\n" + s.prompt() + "nosuch\n" + s.prompt() +
                                  "cat < missing\n" + s.prompt() + "echo b\nb \n" + s.prompt());
}

// With standard output closed at start-up, output goes nowhere without a fault: the builtins
// that write there succeed and the shell has nothing to say about it.
TEST(StandardDescriptors, ClosedOutputTakesTheBuiltinsOutputSilently) {
    Sandbox s;
    auto r = s.run("echo b\necho $? > s1\npwd\necho $? > s2\n",
                   with({}, {"sh", "-c", "exec \"$0\" >&-"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(s.read("s1"), "0 \n");
    EXPECT_EQ(s.read("s2"), "0 \n");
}

// A program receives its 0, 1 and 2 and nothing else: the line's input file or
// here-document reaches only the first command and its output file only the last, each
// through its standard descriptor, never as a spare copy in another command of the line.
TEST(ProgramDescriptors, OnlyTheStandardThreeWhereverTheRedirectionsAre) {
    Sandbox s;
    s.write("in", "data\n");
    const std::string h = tansy_test::helper("own_fds");
    struct Case {
        std::string line;
        std::string file; // where the listing lands
    };
    std::vector<Case> cases;
    std::string in;
    auto add = [&](const std::string &line, const std::string &doc) {
        std::string file = "o" + std::to_string(cases.size());
        cases.push_back({line, file});
        in += line + file + "\n" + doc;
    };
    for (std::string input : {"< in", "<< E"}) {
        std::string doc = input == "<< E" ? "body\nE\n" : "";
        for (std::string output : {">", ">>"}) {
            add(h + " " + input + " " + output + " ", doc);
            add(h + " " + input + " | cat | cat " + output + " ", doc);
            add("cat " + input + " | " + h + " | cat " + output + " ", doc);
            add("cat " + input + " | cat | " + h + " " + output + " ", doc);
        }
    }
    // One redirection alone, and none, with the listing carried out by the last command.
    add(h + " | cat > ", "");
    add(h + " < in | cat > ", "");
    add(h + " << E | cat > ", "body\nE\n");
    add("cat < in | " + h + " | cat > ", "");
    auto r = s.run(in);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    for (const Case &c : cases)
        EXPECT_EQ(s.read(c.file), "0\n1\n2\n") << c.line << c.file;
}

// The /dev/null that start-up puts on a closed standard descriptor is one of the three a
// program receives, like the descriptor it stands for.
TEST(ProgramDescriptors, StandInForAClosedDescriptorIsPassedOn) {
    const std::string h = tansy_test::helper("own_fds");
    for (const char *closing : {"exec \"$0\" 2>&-", "exec \"$0\" >&-"}) {
        Sandbox s;
        auto r = s.run(h + " > f\n" + h + " | cat > g\n", with({}, {"sh", "-c", closing}));
        EXPECT_EQ(r.status, 1) << closing;
        EXPECT_EQ(s.read("f"), "0\n1\n2\n") << closing;
        EXPECT_EQ(s.read("g"), "0\n1\n2\n") << closing;
    }
}
