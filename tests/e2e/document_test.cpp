// document_test.cpp - a long here-document and the line that says its spool was cut.
//
// The lines of a document go into its spool many at a time. Where the spool's limit or the
// file-size limit cuts it, the line that says so must still come right after the echo of
// the line that crossed the limit, as it would if every line were written as it came.
#include <gtest/gtest.h>

#include <string>

#include "driver.h"

using tansy_test::Options;
using tansy_test::Sandbox;

namespace {

struct Limit {
    const char *name;
    std::vector<std::string> env;
    std::vector<std::string> launcher;
    std::size_t bytes;
    const char *cause;
};

TEST(Document, CutIsToldRightAfterTheLineThatCrossedTheLimit) {
    const Limit limits[] = {
        {"spool limit", {"TANSY_PIPE_MAX=50000"}, {}, 50000, "TANSY_PIPE_MAX"},
        {"file-size limit", {}, {"prlimit", "--fsize=40960", "--"}, 40960, "File too large"},
    };
    for (const auto &limit : limits) {
        SCOPED_TRACE(limit.name);
        Sandbox s;
        Options o;
        o.env = {"PATH=/usr/local/bin:/usr/bin:/bin"};
        o.env.insert(o.env.end(), limit.env.begin(), limit.env.end());
        o.launcher = limit.launcher;
        o.launcher.insert(o.launcher.end(), {"/bin/sh", "-c", "exec \"$0\" 2>&1"});
        std::string in = "wc -c << EOF\n";
        std::string out = s.prompt() + "wc -c << EOF\n";
        std::size_t size = 0;
        bool told = false;
        for (int i = 0; i < 5000; i++) {
            std::string line = "line " + std::to_string(i) + " of the document";
            in += line + "\n";
            out += "> " + line + "\n";
            size += line.size() + 1;
            if (size > limit.bytes && !told) {
                out += "tansy: here-document: output cut at " + std::to_string(limit.bytes) +
                       " bytes (" + limit.cause + ")\n";
                told = true;
            }
        }
        in += "EOF\n";
        out += "> EOF\n" + std::to_string(limit.bytes) + "\n" + s.prompt();
        auto r = s.run(in, o);
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.status, 1);
    }
}

} // namespace
