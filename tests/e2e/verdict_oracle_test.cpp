// verdict_oracle_test.cpp - the colour of a command word says what the runner then does.
//
// Each generated line is judged by the terminal layer, word by word, and then run by the
// built shell: a line whose command words are all found must run, and one with a word
// that is not found must fail, whatever the quoting, the variables or the PATH quirks.
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "driver.h"
#include "support/unique_text.h"
#include "tansy.h"
#include "terminal/command_verdict.h"
#include "terminal/command_words.h"
#include "terminal/quoting.h"

namespace {

using tansy_test::Options;
using tansy_test::Sandbox;

// True when the terminal layer finds every command word of line under env.
bool judged_found(t_list **env, const std::string &line) {
    ox::line_word words[64];
    std::size_t n = ox::split_line_words(line, words, 64);
    for (std::size_t i = 0; i < n; i++) {
        if (words[i].role != ox::word_role::command)
            continue;
        ox::unique_text value(ox::word_value(
            env, std::string_view(line).substr(words[i].start, words[i].end - words[i].start)));
        if (!value)
            return false;
        if (ox::judge_command(value.get(), get_value_by_key("PATH", env)) == ox::verdict::missing)
            return false;
    }
    return true;
}

TEST(VerdictOracle, AWordIsRedExactlyWhenTheRunnerCannotStartIt) {
    Sandbox s;
    const std::string ok = "#!/bin/sh\nexit 0\n";
    for (const char *dir : {"p1", "p2", "p1/sub", "dir", "p1/both"})
        ASSERT_EQ(mkdir(s.path(dir).c_str(), 0755), 0);
    s.write("prog", ok, 0755);
    s.write("noexec", ok, 0644);
    s.write("p2/tool", ok, 0755);
    s.write("p2/both", ok, 0755);  // behind p1's directory of the same name
    s.write("p1/plain", ok, 0644); // not executable: the search goes on
    s.write("p2/plain", ok, 0755);
    s.write("p1/sub/deep", ok, 0755);
    s.write("in", "", 0644);
    std::string path = s.path("p1") + "::" + s.path("p2");
    std::vector<std::string> vars = {
        "PATH=" + path, "T=tool", "D=dir", "E=", "Q=" + s.dir() + "/prog", "HOME=" + s.dir()};
    const std::vector<std::string> words = {
        "echo",      "pwd",    "cd",       "ech",    "Echo",     "tool",   "nope",   "both",
        "plain",     "deep",   "sub/deep", "./prog", "./noexec", "./dir",  "dir",    "prog",
        "./p2/tool", "~/prog", "$T",       "$NOPE",  "$D",       "\"$Q\"", "'to'ol", "\"tool\"",
        "'./prog'",  "./pro",  "'e'cho",   ".",      "..",       "/",      "./",     "p2/tool"};
    std::vector<std::string> lines;
    for (const std::string &w : words) {
        lines.push_back(w);
        lines.push_back("<in " + w);
        lines.push_back("echo x | " + w);
        lines.push_back(w + " >out");
    }
    std::vector<char *> envp;
    for (std::string &v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    t_list **env = init_env(envp.data());
    ASSERT_NE(env, nullptr);

    std::string input;
    for (const std::string &line : lines)
        input += line + "\necho result $?\n";
    Options o;
    o.env = vars;
    auto r = s.run(input, o);
    std::vector<std::string> results;
    for (std::size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string row = r.out.substr(at, nl - at);
        // echo ends each of its words with a blank.
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        if (row.starts_with("result "))
            results.push_back(row.substr(7));
    }
    ASSERT_EQ(results.size(), lines.size()) << r.out;
    // Paths are judged where the shell ran them.
    char *start = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(s.dir().c_str()), 0);
    for (std::size_t i = 0; i < lines.size(); i++)
        EXPECT_EQ(judged_found(env, lines[i]), results[i] == "0")
            << lines[i] << " ran with " << results[i];
    ASSERT_EQ(chdir(start), 0);
    std::free(start);
    ox_lstclear(env, env_del);
    std::free(env);
}

} // namespace
