// mixed_session.h - a long, varied session of command lines for one shell, and what its
// history costs.
//
// The lines cycle through every kind of work a line can do: builtins with and without
// redirections, expansions, here-documents, pipelines, programs, failing lookups and
// redirections, and refused lines. Most stay inside the shell process, so that a session of
// many thousand lines runs in seconds; a few start programs. Each line carries its number,
// so no two history entries are alike.
#ifndef TANSY_TEST_MIXED_SESSION_H
#define TANSY_TEST_MIXED_SESSION_H

#include <cstddef>
#include <string>
#include <vector>

namespace tansy_test {

struct MixedSession {
    std::string input;         // the lines, here-document lines included
    size_t command_lines = 0;  // lines typed at the command prompt
    size_t external_lines = 0; // of which start at least one program
    size_t history_bytes = 0;  // what readline's history holds for the command lines
};

// Bytes that the allocator spends on a block of n bytes: a header word, 16-byte alignment,
// and a 32-byte minimum.
inline size_t heap_chunk(size_t n) {
    size_t c = (n + 8 + 15) & ~size_t{15};
    return c < 32 ? 32 : c;
}

// One history entry: the entry record (three pointers), the copy of the line, its time
// stamp ("X" and the seconds of the epoch), and a slot in the history's pointer array.
inline size_t history_cost(const std::string &line) {
    return heap_chunk(3 * sizeof(void *)) + heap_chunk(line.size() + 1) + heap_chunk(12) +
           sizeof(void *);
}

// `first` and `last` are extra command lines put at the two ends (a probe, say); `count`
// lines of the mix go between them. The session expects to start in HOME, which holds a
// directory `sub`.
inline MixedSession mixed_session(size_t count, const std::string &first, const std::string &last) {
    struct Kind {
        std::string line;     // "#" stands for the line's number
        std::string document; // here-document lines after it
        bool external;
    };
    static const std::vector<Kind> kinds = {
        {"echo line # \"$HOME\" '$HOME' $USER$HOME a$X $ $? \"$?x\"", "", false},
        {"echo -n # > f1.txt", "", false},
        {"echo # >> f2.txt", "", false},
        {"pwd > f3.txt", "", false},
        {"env > env.txt", "", false},
        {"export >> env.txt", "", false},
        {"cd sub", "", false},
        {"cd ..", "", false},
        {"nosuchcommand_#", "", false},
        {"cat < missing_#", "", false},
        {"echo # > /nonexistent/f", "", false},
        {"ls | | wc #", "", false},
        {"echo \"unclosed #", "", false},
        {"", "", false},
        {"     ", "", false},
        {"echo a >", "", false},
        {"cat <<< #", "", false},
        {"echo doc << END", "a #\n$HOME b\nEND\n", false},
        {"echo two << A << B > f4.txt", "one\nA\ntwo #\nB\n", false},
        {"exit | echo $? #", "", false},
        {"echo a | echo b | echo c #", "", false},
        {"pwd | echo # | export > /dev/null", "", false},
        {"echo \"a | b\" 'c > d' x'<'y #", "", false},
        {"echo -n -nn \"\" a # > f5.txt", "", false},
        {"echo x >f6.txt>>f7.txt <f1.txt #", "", false},
        // Lines between these two would run in the root directory: keep them together.
        {"cd /", "", false},
        {"cd -", "", false},
        {"cd", "", false}, // back to HOME, the session's directory
        {"true #", "", true},
        {"cat < f2.txt | cat > f8.txt", "", true},
    };
    MixedSession s;
    auto add = [&s](const std::string &line) {
        s.input += line + "\n";
        ++s.command_lines;
        s.history_bytes += history_cost(line);
    };
    add(first);
    for (size_t i = 0; i < count; ++i) {
        const Kind &k = kinds[i % kinds.size()];
        std::string n = std::to_string(i);
        std::string line = k.line;
        for (size_t at = line.find('#'); at != std::string::npos; at = line.find('#', at))
            line.replace(at, 1, n), at += n.size();
        std::string doc = k.document;
        for (size_t at = doc.find('#'); at != std::string::npos; at = doc.find('#', at))
            doc.replace(at, 1, n), at += n.size();
        add(line);
        s.input += doc;
        if (k.external)
            ++s.external_lines;
    }
    add(last);
    return s;
}

} // namespace tansy_test

#endif
