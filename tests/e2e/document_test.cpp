// document_test.cpp - a long here-document and the line that says its spool was cut.
//
// The lines of a document go into its spool many at a time. Where the spool's limit or the
// file-size limit cuts it, the line that says so must still come right after the echo of
// the line that crossed the limit, as it would if every line were written as it came. Where
// the spool's file system refuses more only after the document began, the cut is told when
// the lines that met the refusal go out.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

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

// The launcher that starts the shell in a mount namespace of its own with a tmpfs of 1 MiB
// on dir; empty where none can be made here (a tmpfs is mounted by root, or by a user in a
// user namespace where the system allows those).
std::vector<std::string> small_file_system(const std::string &dir) {
    const char *mount = "mount -t tmpfs -o size=1m tmpfs \"$0\" && exec \"$1\"";
    for (std::vector<std::string> unshare :
         {std::vector<std::string>{"unshare", "-m", "--"}, {"unshare", "-r", "-m", "--"}}) {
        std::string probe;
        for (const std::string &word : unshare)
            probe += word + " ";
        probe += "sh -c '" + std::string(mount) + "' \"$TANSY_PROBE_DIR\" true 2>/dev/null";
        ::setenv("TANSY_PROBE_DIR", dir.c_str(), 1);
        int status = std::system(probe.c_str());
        ::unsetenv("TANSY_PROBE_DIR");
        if (status == 0) {
            unshare.insert(unshare.end(), {"sh", "-c", mount, dir});
            return unshare;
        }
    }
    return {};
}

// Writes into path until its file system has no room left.
void fill(const std::string &path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    static const std::string block(65536, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);
}

} // namespace

// A document's spool can be refused more after the document began: its file system fills,
// or the shell's file-size limit is lowered under it. The lines taken so far stay, one line
// says where the document was cut and why, and the next command reads what was kept.
TEST(Document, RefusalThatComesAfterTheDocumentBeganIsTold) {
    struct Way {
        const char *name;
        const char *cause;
        size_t kept; // 0: wherever the file system's last block ends
    };
    const Way ways[] = {{"file-size limit lowered", "File too large", 70000},
                        {"file system filled", "No space left on device", 0}};
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        Sandbox s;
        Options o;
        bool fills = way.kept == 0;
        std::string dir = s.path("small tmp");
        if (fills) {
            ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
            o.launcher = small_file_system(dir);
            if (o.launcher.empty()) {
                std::cout << "[  SKIPPED ] " << way.name
                          << ": no tmpfs can be mounted here (root or user namespaces needed)\n";
                continue;
            }
            o.env.push_back("TMPDIR=" + dir);
        }
        // The first piece puts the spool's first lines in its file and holds the next ones
        // back to be written with the rest; between the pieces the spool is refused more.
        std::string first = "wc -c << E\n", second;
        const std::string line(1000, 'x');
        for (int i = 0; i < 100; i++)
            first += line + "\n";
        for (int i = 0; i < 100; i++)
            second += line + "\n";
        second += "E\necho after\n";
        const size_t document = 200 * (line.size() + 1);
        o.cuts = {first.size()};
        o.at_cut = [&](pid_t shell) {
            if (fills) {
                fill("/proc/" + std::to_string(shell) + "/root" + dir + "/fill");
                return;
            }
            rlimit limit{};
            ASSERT_EQ(::prlimit(shell, RLIMIT_FSIZE, nullptr, &limit), 0);
            limit.rlim_cur = way.kept;
            ASSERT_EQ(::prlimit(shell, RLIMIT_FSIZE, &limit, nullptr), 0);
        };
        auto r = s.run(first + second, o);

        std::string tail = "> E\n";
        size_t at = r.out.rfind(tail);
        ASSERT_NE(at, std::string::npos)
            << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
        size_t count = std::strtoul(r.out.c_str() + at + tail.size(), nullptr, 10);
        if (way.kept != 0) {
            EXPECT_EQ(count, way.kept);
        }
        // What went into the file before the refusal stays; the rest of the document is
        // lost, and said so.
        EXPECT_GE(count, 65 * (line.size() + 1));
        EXPECT_LT(count, document);
        EXPECT_EQ(r.err, "tansy: here-document: output cut at " + std::to_string(count) +
                             " bytes (" + way.cause + ")\n");
        EXPECT_NE(r.out.find(s.prompt() + "echo after\nafter \n"), std::string::npos);
        EXPECT_EQ(r.status, 1);
    }
}
