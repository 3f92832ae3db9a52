// lines_test.cpp - whole lines as a user types them: pipelines, redirections, results.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "driver.h"
#include "typed.h"

using tansy_test::Options;
using tansy_test::Result;
using tansy_test::Sandbox;
using tansy_test::transcript;
using tansy_test::type;
using tansy_test::Typed;

namespace {

// One session of typed lines and what it must produce. An entry whose third value is true is a
// line inside a here-document, and the output then stands at the closing delimiter, because the
// command runs when the document is complete.
struct LineCase {
    const char *name;
    std::vector<Typed> typed;
    // The whole standard error of the session, compared exactly, so messages from several lines
    // are joined in the order they appear.
    std::string err;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase. Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const LineCase &c, std::ostream *os) {
    *os << c.name;
}

class Lines : public testing::TestWithParam<LineCase> {};

// Adds a fixed HOME to the default environment, so that the cases can spell out expansions:
// $HOME/x becomes /h/x.
Options with_home() {
    Options o;
    o.env.push_back("HOME=/h");
    return o;
}

TEST_P(Lines, PrintExactly) {
    Sandbox s;
    // The cases depend on this content: wc -l must count 4 lines, and grep a must match apple and
    // banana but neither berry nor cherry. The ./in.txt case also needs the file to be without
    // execute permission.
    s.write("in.txt", "apple\nberry\nbanana\ncherry\n");
    const auto &c = GetParam();
    auto r = type(s, c.typed, with_home());
    // The expected output is built from the same list that was typed, so input and expectation
    // cannot drift apart.
    EXPECT_EQ(r.out, transcript(s, c.typed));
    EXPECT_EQ(r.err, c.err);
    // The shell itself ends with 1 whatever $? was last, even in ResultOfTrue, where the last
    // command succeeded.
    EXPECT_EQ(r.status, 1);
}

// After a program has run, $? is the raw wait status, the exit code times 256: exit 1 gives 256
// and exit 20 gives 5120. An unknown command gives -1. A pipeline takes its result from its last
// command. echo puts a space after each word, hence "0 \n".
const LineCase kLines[] = {
    {"ResultOfTrue", {{"true", ""}, {"echo $?", "0 \n"}}, ""},
    {"ResultOfFalseIsRawStatus", {{"false", ""}, {"echo $?", "256 \n"}}, ""},
    {"ResultOfUnknownCommand",
     {{"nosuchcmd", ""}, {"echo $?", "-1 \n"}},
     "nosuchcmd: command not found\n"},
    {"ResultOfFailedRedirection",
     {{"cat < missing", ""}, {"echo $?", "1 \n"}},
     "tansy: missing: No such file or directory\n"},
    {"ExitInPipelineLeavesLastResult", {{"exit | echo a", "a \n"}, {"echo $?", "0 \n"}}, ""},
    // Each result replaces the one before, even one that differs from it only after its
    // first character: -1 by -2, 512 by 5120, and 0 by 0.
    {"EachResultReplacesTheLast",
     {{"nosuchcmd | exit", ""},
      {"echo $?", "-2 \n"},
      {"echo $?", "0 \n"},
      {"sh -c 'exit 2' | sh -c 'exit 20'", ""},
      {"echo $?", "5120 \n"}},
     "nosuchcmd: command not found\n"},
    {"WordsExpandBeforeAnyCommandRuns",
     {{"false", ""}, {"false | echo $?", "256 \n"}, {"echo $?", "0 \n"}},
     ""},
    {"BuiltinIgnoresItsInput", {{"ls | echo hi | cat", "hi \n"}}, ""},
    {"OutputRedirectionBelongsToTheLastCommand", {{"echo a > x | cat", ""}, {"cat x", "a \n"}}, ""},
    {"InputRedirectionFeedsTheFirstCommand",
     {{"cat in.txt | wc -l < /dev/null", "4\n"}, {"wc -l < in.txt | cat", "4\n"}},
     ""},
    {"TypicalLine",
     {{"cat <in.txt | grep a >out.txt", ""}, {"cat out.txt", "apple\nbanana\n"}},
     ""},
    {"SyntaxErrorLeavesResult",
     {{"false", ""}, {"echo 'x", ""}, {"echo $?", "256 \n"}},
     "tansy: Quote is note closed"},
    {"EmptyLine",
     {{"", ""}, {"   ", ""}},
     "tansy:  : command not found \ntansy:  : command not found \n"},
    {"QuotesAndExpansion",
     {{"echo \"$HOME\"'$HOME' \"a   b\"", "/h$HOME a   b \n"},
      {"echo $HOME/x \"$HOME\"/x", "/h/x \n"}},
     ""},
    {"HereDocumentIsNotExpanded",
     {{"cat << EOF", ""}, {"$HOME 'q'", "", true}, {"EOF", "$HOME 'q'\n", true}},
     ""},
    {"HereDocumentsLastOneWins",
     {{"cat << A << B", ""},
      {"one", "", true},
      {"A", "", true},
      {"two", "", true},
      {"B", "two\n", true}},
     ""},
    {"MissingInputThenRealOne",
     {{"cat < missing < in.txt | wc -l", "4\n"}},
     "tansy: missing: No such file or directory\n"},
    {"OperatorWithoutFile",
     {{"cat <", ""}, {"ls >>", ""}},
     "tansy: <: must be followed by an infile\ntansy: >>: must be followed by an infile\n"},
    {"CommandPathWithoutPermission",
     {{"./in.txt", ""}, {"echo $?", "-1 \n"}},
     "tansy: ./in.txt: permission denied\n"},
    {"PipeMessages",
     {{"| ls", ""}, {"ls || wc", ""}},
     "tansy: Pipe must be followed and preced by a command or redirection\n"
     "tansy: Pipe must be followed and preced by a command or redirection\n"},
    {"TooManyInARow", {{"cat <<< x", ""}}, "tansy: to many < in a row"},
    // The output side runs first: its file exists even when the input side then refuses
    // the line, and its message comes first when both sides fail.
    {"OutputFileMadeBeforeTheInputSideRefuses",
     {{"echo hi > out <", ""}, {"cat out", ""}},
     "tansy: <: must be followed by an infile\n"},
    {"OutputSideMessageFirst",
     {{"cat < missing > /no/such/x", ""}},
     "tansy: /no/such/x: Permission denied\ntansy: missing: No such file or directory\n"},
};

// GoogleTest requires these names to be unique and made of letters, digits and underscores, so a
// new entry in kLines needs such a name.
INSTANTIATE_TEST_SUITE_P(E2E, Lines, testing::ValuesIn(kLines),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

TEST(Builtins, EnvAndExportInAnEmptyEnvironment) {
    Sandbox s;
    Options o;
    // Nothing but the listed variables, COLUMNS included; in the root directory the prompt
    // and the lines fit the default width.
    o.env = {};
    o.columns = 0;
    o.cwd = "/";
    // With no PATH in the environment, false cannot be found. Its result is therefore -1, not the
    // 256 that other tests see.
    auto r = type(s, {{"env", ""}, {"export", ""}, {"false", ""}, {"env", ""}}, o);
    // The last result is listed as a variable called ?, so the two env listings differ in that
    // line: 0 at first, -1 after the failed command.
    EXPECT_EQ(r.out, "/$ env\n=$\n?=0\n/$ export\ndeclare -x =\"$\"\ndeclare -x ?=\"0\"\n"
                     "/$ false\n/$ env\n=$\n?=-1\n/$ ");
    EXPECT_EQ(r.err, "false: command not found\n");
}

TEST(Builtins, ProgramsSeeTheShellVariables) {
    Sandbox s;
    // The full path runs the real program instead of the builtin env, which shows that the
    // variables are passed on to child processes.
    auto r = s.run("false\n/usr/bin/env\n");
    // The newlines on both sides make the search match a complete line, whatever other variables
    // the environment holds.
    EXPECT_NE(r.out.find("\n=$\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n?=256\n"), std::string::npos) << r.out;
}

TEST(Builtins, CdChangesTheShellAndThePrompt) {
    Sandbox s;
    ASSERT_EQ(mkdir(s.path("sub").c_str(), 0755), 0);
    auto r = s.run("cd sub\npwd\ncd ..\ncd /tmp | pwd\ncd missing\necho $?\ncd \"\"\n");
    std::string sub = s.path("sub");
    // In "cd /tmp | pwd" the cd changes the shell's own directory before pwd runs, so both pwd and
    // the next prompt show /tmp. A failed cd leaves the directory alone, sets the result to 1 and
    // prints its message without a newline, so the prompt follows on the same line.
    EXPECT_EQ(r.out, s.prompt() + "cd sub\n" + sub + "$ pwd\n" + sub + "\n" + sub + "$ cd ..\n" +
                         s.prompt() +
                         "cd /tmp | pwd\n/tmp\n/tmp$ cd missing\nchdir error/tmp$ echo $?\n1 \n" +
                         "/tmp$ cd \"\"\nchdir error/tmp$ ");
}

TEST(Builtins, CdWithoutArgumentGoesHome) {
    Sandbox s;
    Options o;
    o.env.push_back("HOME=" + s.dir());
    // Starting away from HOME makes the move visible in the prompt.
    o.cwd = "/";
    auto r = s.run("cd\npwd\n", o);
    EXPECT_EQ(r.out, "/$ cd\n" + s.prompt() + "pwd\n" + s.dir() + "\n" + s.prompt());
}

TEST(Builtins, ChdirErrorIgnoresRedirections) {
    Sandbox s;
    auto r = s.run("cd missing > f\n");
    // The message shows up in the shell's own output although the line redirects to f.
    EXPECT_EQ(r.out, s.prompt() + "cd missing > f\nchdir error" + s.prompt());
    EXPECT_EQ(s.read("f"), "");
}

struct EchoCase {
    const char *line;
    const char *printed;
};

// Leading option words are dropped until the first ordinary word: -nx and -- are ordinary and get
// printed, as does a -n that comes after one. An empty first argument prints nothing, yet it still
// ends the options, so the -n after it is printed.
TEST(Builtins, EchoTable) {
    const EchoCase cases[] = {
        {"echo", "\n"},
        {"echo  a  b", "a b \n"},
        {"echo -n -nn a", "a "},
        {"echo -nx a", "-nx a \n"},
        {"echo -n", ""},
        {"echo -n -n", ""},
        {"echo hello -n", "hello -n \n"},
        {"echo -n-n a", "a "},
        {"echo - a", "a "},
        {"echo -- a", "-- a \n"},
        {"echo -n -- a", "-- a "},
        {"echo -n -nx a", "-nx a "},
        {"echo \"-n a\"", "a "},
        {"echo \"\" a", "a \n"},
        {"echo a \"\" b", "a  b \n"},
        {"echo -n \"\" -n a", "-n a "},
    };
    Sandbox s;
    std::string in, expected;
    for (const auto &c : cases) {
        in += std::string(c.line) + "\n";
        // Where echo prints no newline, the next prompt follows its output directly, so nothing
        // may be added between the cases.
        expected += s.prompt() + c.line + "\n" + c.printed;
    }
    auto r = s.run(in);
    EXPECT_EQ(r.out, expected + s.prompt());
}

TEST(Arguments, QuotingAndExpansionReachProgramsExactly) {
    // The helper is found through PATH, which keeps the echoed line short: readline scrolls
    // the echo of lines wider than its screen.
    Sandbox s;
    Options o;
    // Assigning replaces the default list instead of adding to it, which leaves X unset.
    o.env = {"PATH=" + tansy_test::helpers_dir(), "V=a b", "Q=it's"};
    const std::string line = "show_args $V \"$V\" '$V' $X \"\" a\"b c\"d $Q$V";
    auto r = s.run(line + "\n", o);
    // An unquoted $V stays one argument although its value has a space, and the unset $X yields an
    // empty argument instead of vanishing. The quote that comes out of $Q is plain text, so $Q$V
    // joins to "it'sa b".
    EXPECT_EQ(r.out, s.prompt() + line + "\n" +
                         "argv[0] = <show_args>\nargv[1] = <a b>\nargv[2] = <a b>\n"
                         "argv[3] = <$V>\nargv[4] = <>\nargv[5] = <>\nargv[6] = <ab cd>\n"
                         "argv[7] = <it'sa b>\n" +
                         s.prompt());
}

TEST(Data, LargePipelineArrivesWhole) {
    Sandbox s;
    // The numbers come to nearly 15 million bytes, far more than a pipe holds by default on Linux,
    // and a lost part would change the line count.
    auto r = s.run("seq 1 2000000 | wc -l\n");
    EXPECT_EQ(r.out, s.prompt() + "seq 1 2000000 | wc -l\n2000000\n" + s.prompt());
}

TEST(Data, HundredMebibytesBetweenCommands) {
    Sandbox s;
    // 104857600 is 100 * 1024 * 1024. The data is all NUL bytes, so handling it as C strings
    // anywhere on the way would shorten the count.
    auto r = s.run("head -c 104857600 /dev/zero | wc -c\n");
    EXPECT_EQ(r.out, s.prompt() + "head -c 104857600 /dev/zero | wc -c\n104857600\n" + s.prompt());
}

TEST(Data, MebibyteHereDocument) {
    Sandbox s;
    // With its newline the line is 1024 bytes, and 1024 of them make the 1048576 that wc must
    // report.
    std::string line(1023, 'x');
    std::string doc;
    for (int i = 0; i < 1024; ++i)
        doc += line + "\n";
    auto r = s.run("cat << END | wc -c\n" + doc + "END\necho after\n");
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\n1048576\n"), std::string::npos);
    // The space before the newline tells echo's output from the typed line "echo after", which has
    // none.
    EXPECT_NE(r.out.find("after \n"), std::string::npos);
}

TEST(Descriptors, UnchangedAfterManyMixedLines) {
    Sandbox s;
    s.write("in", "a\nb\n");
    std::string fds = tansy_test::helper("parent_fds");
    std::string in = fds + " > before\n";
    // The order matters: "x" and "E" are the body and the end of the here-document opened by the
    // entry before them.
    const char *mixed[] = {"echo a | cat > o1",
                           "cat < in | wc -l",
                           "cat < missing",
                           "nosuch | echo x",
                           "cat << E | cat",
                           "x",
                           "E",
                           "echo a > /no/such",
                           "cd . | pwd | cat",
                           "ls | ls | ls > o2",
                           "cat < in < in > o3",
                           "echo 'unclosed",
                           "cat > o4 < missing",
                           "| bad",
                           "env | wc -l"};
    // Repetition makes a small leak visible: one descriptor lost per round would add 30 by the
    // end.
    for (int i = 0; i < 30; ++i)
        for (const char *l : mixed)
            in += std::string(l) + "\n";
    in += fds + " > after\n";
    auto r = s.run(in);
    EXPECT_EQ(r.status, 1);
    // Two empty files would compare equal, so this makes sure the helper really listed something.
    EXPECT_FALSE(s.read("before").empty());
    EXPECT_EQ(s.read("before"), s.read("after"));
}
