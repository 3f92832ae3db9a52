// fuzz_line.cpp - libFuzzer target over the line preparation and the command building.
//
// Each input is one raw line, as readline hands it over (cut at the first newline or zero
// byte). It goes through the normalizer and the syntax checks and, when accepted, through
// the building of the command list with a fixed environment, infile 0 and outfile 1. The
// redirection stages are left out: they open files. The sanitizers catch every read past a
// terminator and every leak; the checks below hold the results against small models of
// what the stages promise:
//
// - the working line differs from the raw line only in blanks outside quotes (and one final
//   blank); it has no doubled blank outside quotes, keeps one leading blank when the raw
//   line had any, sets every operator run off by blanks, and, with its quotes closed, does
//   not end with a blank; normalizing it again changes nothing;
// - the checks give the same verdict on the raw and the working line, and the verdict of a
//   model of the four rules;
// - the command list has one record per non-empty segment between bars outside quotes,
//   with 0 and 1 on its ends and -1 inside; each record holds the words of its segment,
//   each expanded by a model of the expansion and unquoted by a model of the quote removal,
//   and quote removal never makes a word longer; the line itself is left unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "tansy.h"

namespace {

int saved_stderr = -1;
t_list **fuzz_env = nullptr;

// The fixed environment: values with quotes, blanks, operators and dollar signs, a key
// with a slash (keys run up to a blank, '$' or '"'), and the shell's own two variables.
const std::map<std::string, std::string> kVariables = {
    {"HOME", "/h"}, {"USER", "u"},   {"Q", "it's"},  {"V", "$HOME"}, {"S", "a b"},
    {"D", "\"q\""}, {"E", ""},       {"P", "a|b>c"}, {"DOL", "$"},   {"HOME/bin", "hb"},
    {"QQ", "'"},    {"M", "$USER$"}, {"", "$"},      {"?", "0"},
};

[[noreturn]] void fail(const std::string &what, const std::string &raw, const std::string &a,
                       const std::string &b) {
    std::string text = "fuzz_line: " + what + "\n  raw:  [" + raw + "]\n  got:  [" + a +
                       "]\n  want: [" + b + "]\n";
    if (write(saved_stderr, text.data(), text.size()) < 0) {
    }
    std::abort();
}

void check(bool ok, const char *what, const std::string &raw, const std::string &a = "",
           const std::string &b = "") {
    if (!ok)
        fail(what, raw, a, b);
}

// Quote state in force at each position, and at the end (index size()).
std::vector<int> quote_states(const std::string &s) {
    std::vector<int> st(s.size() + 1);
    bool single = false, dbl = false;
    for (size_t i = 0; i < s.size(); ++i) {
        st[i] = single ? 1 : dbl ? 2 : 0;
        if (s[i] == '"' && !single)
            dbl = !dbl;
        else if (s[i] == '\'' && !dbl)
            single = !single;
    }
    st[s.size()] = single ? 1 : dbl ? 2 : 0;
    return st;
}

bool is_operator(char c) {
    return c == '<' || c == '>' || c == '|';
}

std::string without_unquoted_blanks(const std::string &s) {
    auto st = quote_states(s);
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == ' ' && st[i] == 0))
            out += s[i];
    return out;
}

// Non-empty stretches between separators outside quotes.
std::vector<std::string> segments(const std::string &s, char sep) {
    auto st = quote_states(s);
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == sep && st[i] == 0) {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        } else {
            cur += s[i];
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

// 0 when the four checks pass, else the number of the first that refuses the line.
int model_verdict(const std::string &s) {
    auto st = quote_states(s);
    if (st[s.size()] != 0)
        return 1;
    if (s.find_first_not_of(' ') == std::string::npos)
        return 2;
    bool seen = false; // something other than blanks since the start or the last bar
    for (char c : s) {
        if (c == ' ')
            continue;
        if (c == '|') {
            if (!seen)
                return 3;
            seen = false;
        } else {
            seen = true;
        }
    }
    if (!seen)
        return 3;
    for (size_t i = 0; i < s.size();) {
        if (st[i] != 0 || !is_operator(s[i])) {
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < s.size() && s[i + run] == s[i])
            ++run;
        if (s[i] != '|' && run >= 3)
            return 4;
        i += run;
    }
    return 0;
}

std::string model_key(const std::string &s, size_t at) {
    if (at + 1 < s.size() && s[at + 1] == '$')
        return "$";
    size_t end = at + 1;
    while (end < s.size() && s[end] != '$' && s[end] != ' ' && s[end] != '"')
        ++end;
    return s.substr(at + 1, end - at - 1);
}

std::string model_expand(std::string out) {
    size_t i = 0;
    while (i < out.size()) {
        while (i < out.size() && quote_states(out)[i] == 1)
            ++i;
        while (i < out.size() && out[i] == '$') {
            std::string key = model_key(out, i);
            auto it = kVariables.find(key);
            std::string value = it == kVariables.end() ? "" : it->second;
            out = out.substr(0, i) + value + out.substr(i + key.size() + 1);
            i += value.size();
        }
        if (i < out.size())
            ++i;
    }
    return out;
}

std::string model_unquote(std::string s) {
    size_t i = 0;
    long start = -1;
    while (i < s.size()) {
        char c = s[i];
        if (c == '\'' || c == '"') {
            if (start < 0) {
                start = static_cast<long>(i);
            } else if (c == s[static_cast<size_t>(start)]) {
                s.erase(static_cast<size_t>(start), 1);
                s.erase(i - 1, 1);
                start = -1;
                i -= 1;
                continue;
            }
        }
        ++i;
    }
    return s;
}

void check_working_line(const std::string &raw, const std::string &norm) {
    if (raw.find_first_not_of(' ') == std::string::npos) {
        check(norm == " ", "a blank line becomes one blank", raw, norm, " ");
        return;
    }
    std::string chopped = raw;
    if (!chopped.empty() && chopped.back() == ' ')
        chopped.pop_back();
    check(without_unquoted_blanks(norm) == without_unquoted_blanks(chopped),
          "only blanks outside quotes change", raw, norm);
    check((raw[0] == ' ') == (norm[0] == ' '), "a leading blank is kept", raw, norm);
    auto st = quote_states(norm);
    bool closed = st[norm.size()] == 0;
    for (size_t i = 0; i + 1 < norm.size(); ++i)
        check(!(norm[i] == ' ' && norm[i + 1] == ' ' && st[i] == 0 && st[i + 1] == 0),
              "no doubled blank outside quotes", raw, norm);
    if (closed)
        check(norm.back() != ' ', "no blank at the end", raw, norm);
    for (size_t i = 0; i < norm.size(); ++i) {
        if (st[i] != 0 || !is_operator(norm[i]))
            continue;
        size_t end = i;
        while (end + 1 < norm.size() && norm[end + 1] == norm[i])
            ++end;
        check(i == 0 || norm[i - 1] == ' ', "a blank before each operator run", raw, norm);
        check(end + 1 == norm.size() || norm[end + 1] == ' ', "a blank after each operator run",
              raw, norm);
        i = end;
    }
    if (closed) {
        char *again = ox_normalizer(norm.c_str());
        check(again != nullptr, "normalizer failed", raw);
        std::string twice(again);
        std::free(again);
        check(twice == norm, "normalizing twice changes nothing", raw, twice, norm);
    }
}

void check_commands(const std::string &raw, const std::string &norm) {
    std::string line = norm;
    t_list **cmds = ox_parse_cmds(line.data(), fuzz_env, 0, 1);
    check(cmds != nullptr, "command list failed", raw);
    check(line == norm, "the command list leaves the line unchanged", raw, line, norm);
    auto segs = segments(norm, '|');
    size_t n = 0;
    for (t_list *node = *cmds; node != nullptr; node = node->next, ++n) {
        check(n < segs.size(), "too many records", raw, std::to_string(n + 1),
              std::to_string(segs.size()));
        const t_cmd *cmd = static_cast<const t_cmd *>(node->content);
        bool first = n == 0, last = node->next == nullptr;
        check(cmd->fd_in == (first ? 0 : -1), "input descriptor", raw, std::to_string(cmd->fd_in));
        check(cmd->fd_out == (last ? 1 : -1), "output descriptor", raw,
              std::to_string(cmd->fd_out));
        auto words = segments(segs[n], ' ');
        size_t w = 0;
        for (; cmd->args[w] != nullptr; ++w) {
            check(w < words.size(), "too many words", raw, cmd->args[w]);
            std::string expanded = model_expand(words[w]);
            std::string want = model_unquote(expanded);
            check(want.size() <= expanded.size(), "quote removal made a word longer", raw);
            check(cmd->args[w] == want, "word", raw, cmd->args[w], want);
        }
        check(w == words.size(), "too few words", raw, std::to_string(w),
              std::to_string(words.size()));
        check(cmd->executable == cmd->args[0], "the command word is args[0] itself", raw);
    }
    check(n == segs.size(), "one record per segment", raw, std::to_string(n),
          std::to_string(segs.size()));
    ox_lstclear(cmds, ox_cmddel);
    std::free(cmds);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The checks write their refusals to standard error, which the driver silences
    // (libFuzzer's -close_fd_mask=2, or the replay); a broken promise is told here.
    saved_stderr = dup(2);
    std::vector<std::string> texts;
    for (const auto &[key, value] : kVariables)
        if (!key.empty() && key != "?")
            texts.push_back(key + "=" + value);
    std::vector<char *> envp;
    for (auto &t : texts)
        envp.push_back(t.data());
    envp.push_back(nullptr);
    fuzz_env = init_env(envp.data());
    if (!fuzz_env || create_value_by_key_dup("", "$", fuzz_env) != 0 ||
        create_value_by_key_dup("?", "0", fuzz_env) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string raw(reinterpret_cast<const char *>(data), size);
    raw = raw.substr(0, raw.find_first_of(std::string("\n\0", 2)));

    char *normalized = ox_normalizer(raw.c_str());
    check(normalized != nullptr, "normalizer failed", raw);
    std::string norm(normalized);
    std::free(normalized);
    check_working_line(raw, norm);

    int verdict = ox_syntatic_verif(norm.c_str());
    int model = model_verdict(norm);
    check(verdict == (model != 0), "verdict on the working line", raw, std::to_string(verdict),
          std::to_string(model));
    check(ox_syntatic_verif(raw.c_str()) == verdict, "same verdict on the raw line", raw);
    if (verdict == 0)
        check_commands(raw, norm);
    return 0;
}
