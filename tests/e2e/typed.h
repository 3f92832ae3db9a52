// typed.h - lines typed into a shell on a pipe, and the transcript they must produce.
#ifndef TANSY_TEST_TYPED_H
#define TANSY_TEST_TYPED_H

#include <string>
#include <vector>

#include "driver.h"

namespace tansy_test {

struct Typed {
    std::string line;
    std::string output;    // what the commands of the line print on standard output
    bool document = false; // typed at the here-document prompt
};

// The transcript of a pipe run: each prompt, the echoed line and its output, and the last
// prompt at end of input.
inline std::string transcript(const Sandbox &s, const std::vector<Typed> &typed) {
    std::string out;
    for (const auto &t : typed)
        out += (t.document ? std::string("> ") : s.prompt()) + t.line + "\n" + t.output;
    return out + s.prompt();
}

// Runs the shell with the lines typed one after another.
inline Result type(const Sandbox &s, const std::vector<Typed> &typed, const Options &o = {}) {
    std::string in;
    for (const auto &t : typed)
        in += t.line + "\n";
    return s.run(in, o);
}

} // namespace tansy_test

#endif
