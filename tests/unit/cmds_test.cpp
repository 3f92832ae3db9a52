// cmds_test.cpp - unit tests of the command list built from a prepared line.
//
// The records, their descriptors and their words are compared as plain values; an
// allocation hook fails allocations inside the building, and shows that every record, word
// and table made on the way is released exactly once.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "env_fixture.h"
#include "support/unique_text.h"
#include "tansy.h"

namespace {

// One record as a value. executable is recorded only as its relation to args[0].
struct Record {
    int fd_in;
    int fd_out;
    std::vector<std::string> args;
    bool operator==(const Record &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Record &r) {
    os << "{" << r.fd_in << ", " << r.fd_out << ", [";
    for (const std::string &arg : r.args)
        os << "<" << arg << ">";
    return os << "]}";
}

void release_cmds(t_list **cmds) {
    ox_lstclear(cmds, ox_cmddel);
    std::free(cmds);
}

class CommandList : public EnvFixture {
  protected:
    void SetUp() override { build_env({"HOME=/h", "S=a b", "DQ=\"q\"", "Q=it's"}); }

    // Builds the list for line and reads it back; executable must be args[0] itself.
    std::optional<std::vector<Record>> parse(const char *text, int infile = 0, int outfile = 1) {
        std::string line = text;
        t_list **cmds = ox_parse_cmds(line.data(), env_, infile, outfile);
        EXPECT_EQ(line, text) << "the line is only read";
        if (!cmds)
            return std::nullopt;
        std::vector<Record> records;
        for (const t_list *node = *cmds; node; node = node->next) {
            const t_cmd *cmd = static_cast<const t_cmd *>(node->content);
            Record record{cmd->fd_in, cmd->fd_out, {}};
            EXPECT_NE(cmd->args, nullptr) << text;
            for (size_t i = 0; cmd->args && cmd->args[i]; i++)
                record.args.emplace_back(cmd->args[i]);
            EXPECT_EQ(cmd->executable, cmd->args ? cmd->args[0] : nullptr) << text;
            records.push_back(record);
        }
        release_cmds(cmds);
        return records;
    }
};

using Records = std::vector<Record>;

TEST_F(CommandList, RecordsFollowTheLineWithDescriptorsAtBothEnds) {
    EXPECT_EQ(parse("ls -l | wc -l"), (Records{{0, -1, {"ls", "-l"}}, {-1, 1, {"wc", "-l"}}}));
    EXPECT_EQ(parse("echo hi"), (Records{{0, 1, {"echo", "hi"}}}));
    EXPECT_EQ(parse("a | b | c", 5, 7), (Records{{5, -1, {"a"}}, {-1, -1, {"b"}}, {-1, 7, {"c"}}}));
    // A failed redirection reaches the record as -1 all the same.
    EXPECT_EQ(parse("cat", -1, -1), (Records{{-1, -1, {"cat"}}}));
    EXPECT_EQ(parse(""), Records{});
}

TEST_F(CommandList, WordsAreCutAtUnquotedBlanksThenExpandedThenUnquoted) {
    struct Case {
        const char *line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"echo \"a | b\"", {"echo", "a | b"}},
        {"echo 'x  y'  z", {"echo", "x  y", "z"}},
        {"echo $X a", {"echo", "", "a"}},
        {"echo $S", {"echo", "a b"}},
        {"echo $DQ", {"echo", "q"}},
        {"echo '$HOME'", {"echo", "$HOME"}},
        {"echo \"$HOME\"/bin", {"echo", "/h/bin"}},
        {"echo $Q", {"echo", "it's"}},
        {"\"\" x", {"", "x"}},
        {"echo\ta", {"echo\ta"}},
        {"  echo   a  ", {"echo", "a"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse(c.line), (Records{{0, 1, c.words}})) << c.line;
}

TEST_F(CommandList, SegmentOfBlanksGivesARecordWithoutWords) {
    std::string line = "echo a |   | cat";
    t_list **cmds = ox_parse_cmds(line.data(), env_, 0, 1);
    ASSERT_NE(cmds, nullptr);
    ASSERT_EQ(ox_lstsize(*cmds), 3);
    const t_cmd *blank = static_cast<const t_cmd *>((*cmds)->next->content);
    ASSERT_NE(blank->args, nullptr);
    EXPECT_EQ(blank->args[0], nullptr);
    EXPECT_EQ(blank->executable, nullptr);
    EXPECT_EQ(blank->fd_in, -1);
    EXPECT_EQ(blank->fd_out, -1);
    release_cmds(cmds);
}

TEST_F(CommandList, FailedFillLeavesTheTableWithTheCaller) {
    t_cmd *cmd = static_cast<t_cmd *>(std::calloc(1, sizeof(t_cmd)));
    t_list node{cmd, nullptr};
    char **args = ox_split_quoted("\"a\" $B c", ' ');
    ASSERT_NE(args, nullptr);
    // The first word holds no reference and is unquoted in place, without a copy.
    // Allocations 0 and 1 are the key of $B and its record; 2, the new working text, fails.
    testing::internal::CaptureStderr();
    AllocWindow window(2);
    int result = ox_cmd_filler(&node, args, env_);
    window.close();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tansy: malloc failed\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(cmd->args, nullptr);
    EXPECT_EQ(cmd->executable, nullptr);
    EXPECT_STREQ(args[0], "a");
    EXPECT_STREQ(args[1], "$B");
    EXPECT_STREQ(args[2], "c");
    EXPECT_EQ(args[3], nullptr);
    EXPECT_EQ(ox_cmd_filler(&node, nullptr, env_), 1);
    ox_freer_tab(args);
    ox_cmddel(cmd);
}

TEST_F(CommandList, ReleaseFreesARunnerPathButNeverTheFirstWordTwice) {
    AllocWindow window;
    for (bool own_path : {false, true}) {
        t_cmd *cmd = static_cast<t_cmd *>(ox_calloc(1, sizeof(t_cmd)));
        ASSERT_NE(cmd, nullptr);
        cmd->args = ox_split_quoted("ls -l", ' ');
        ASSERT_NE(cmd->args, nullptr);
        cmd->executable = own_path ? ox_strdup("/bin/ls") : cmd->args[0];
        ox_cmddel(cmd);
    }
    // A path of its own without any table, and a record with nothing at all.
    t_cmd *bare = static_cast<t_cmd *>(ox_calloc(1, sizeof(t_cmd)));
    ASSERT_NE(bare, nullptr);
    bare->executable = ox_strdup("/bin/true");
    ox_cmddel(bare);
    ox_cmddel(ox_calloc(1, sizeof(t_cmd)));
    ox_cmddel(nullptr);
    window.close();
    EXPECT_EQ(window.live(), 0u);
}

// Counts the allocations that building the list for line makes when none fails.
long allocations(const char *text, t_list **env) {
    std::string line = text;
    AllocWindow window;
    t_list **cmds = ox_parse_cmds(line.data(), env, 0, 1);
    long total = window.count();
    window.close();
    EXPECT_NE(cmds, nullptr);
    release_cmds(cmds);
    return total;
}

// Builds the list for line with allocation n failing: the result must be null with nothing
// of it left, and the message, when there is one, written once. Returns standard error.
std::string parse_failing(const char *text, t_list **env, long n) {
    std::string line = text;
    testing::internal::CaptureStderr();
    AllocWindow window(n);
    t_list **cmds = ox_parse_cmds(line.data(), env, 0, 1);
    window.close();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cmds, nullptr) << text << ", allocation " << n;
    release_cmds(cmds);
    EXPECT_EQ(window.live(), 0u) << text << ", allocation " << n;
    EXPECT_EQ(line, text);
    return err;
}

TEST_F(CommandList, FailureInTheSecondCommandsExpansionReleasesEverythingOnce) {
    const char *line = "echo a | echo $B";
    // The expansion of $B makes the last allocations of the whole build: the copy of the
    // word, the key and the new working text.
    long expansion = 0;
    {
        AllocWindow window;
        std::free(ox_env_filler(env_, "$B"));
        expansion = window.count();
    }
    ASSERT_EQ(expansion, 3);
    long total = allocations(line, env_);
    for (long n = total - expansion; n < total; n++)
        EXPECT_EQ(parse_failing(line, env_, n), "tansy: malloc failed\n") << "allocation " << n;
}

TEST_F(CommandList, EveryFailedAllocationLeavesNothing) {
    for (const char *line : {"echo a | echo $B", "ls -l | \"$HOME\" | x", "a |   | b"}) {
        long total = allocations(line, env_);
        ASSERT_GT(total, 0) << line;
        for (long n = 0; n < total; n++) {
            std::string err = parse_failing(line, env_, n);
            // Splits and records fail silently; only an expansion reports.
            EXPECT_TRUE(err.empty() || err == "tansy: malloc failed\n") << err;
        }
    }
}

} // namespace
