// longrun_test.cpp - one shell, 100 000 mixed lines through a pipe.
//
// Readline keeps every command line in its history, and nothing else may grow with the
// number of lines: the shell's descriptors at the end are those of the start, it has no
// child left, and its resident memory has grown by no more than the history holds (plus a
// fixed allowance for the allocator's and readline's working room). A line that leaks one
// small block would add several megabytes here and fail the bound.
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "driver.h"
#include "mixed_session.h"

using tansy_test::Options;
using tansy_test::Result;
using tansy_test::Sandbox;

namespace {

constexpr size_t kLines = 100000;
// Working room that does not depend on the number of lines: the heap's top padding and
// page rounding, readline's buffers, the largest here-document and listing in flight.
constexpr long kAllowanceKb = 2048;

struct Probe {
    std::vector<std::string> fds;
    std::string children;
    long rss_kb = -1;
    long hwm_kb = -1;
};

// The probe outputs in order; each begins with the descriptor 0 that the shell reads.
std::vector<Probe> probes(const std::string &out) {
    std::vector<Probe> found;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("probe fd 0 ", 0) == 0)
            found.emplace_back();
        if (found.empty() || line.rfind("probe ", 0) != 0)
            continue;
        Probe &p = found.back();
        if (line.rfind("probe fd ", 0) == 0)
            p.fds.push_back(line);
        else if (line.rfind("probe children ", 0) == 0)
            p.children = line.substr(15);
        else if (line.rfind("probe VmRSS ", 0) == 0)
            p.rss_kb = std::stol(line.substr(12));
        else if (line.rfind("probe VmHWM ", 0) == 0)
            p.hwm_kb = std::stol(line.substr(12));
    }
    return found;
}

TEST(LongSession, DescriptorsAndMemoryStayFlat) {
    // The sanitizer runtime holds released blocks back in its quarantine, so resident memory
    // says nothing there; the descriptors are checked by the shorter sessions of that build.
    if (SANITIZED)
        GTEST_SKIP() << "resident memory is not the shell's own under the sanitizer runtime";
    Sandbox s;
    mkdir(s.path("sub").c_str(), 0755);
    std::string probe = tansy_test::shell_word(SHELL_PROBE) + " fds children mem";
    auto session = tansy_test::mixed_session(kLines - 2, probe, probe);
    Options o;
    o.env = {"PATH=/usr/bin:/bin", "HOME=" + s.dir(), "USER=u", "INPUTRC=/dev/null"};
    o.timeout_ms = 900000;

    Result r = s.run(session.input, o);
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);

    auto p = probes(r.out);
    ASSERT_EQ(p.size(), 2u) << "the probes did not both run";
    EXPECT_EQ(p[0].fds, p[1].fds) << "the descriptor table changed over the session";
    EXPECT_EQ(p[1].children, "0");
    ASSERT_GT(p[0].rss_kb, 0);
    ASSERT_GT(p[1].rss_kb, 0);

    long growth_kb = p[1].rss_kb - p[0].rss_kb;
    long history_kb = static_cast<long>(session.history_bytes / 1024);
    std::cout << "[ longrun  ] " << session.command_lines << " command lines ("
              << session.external_lines << " starting programs), " << session.input.size()
              << " bytes of input\n"
              << "[ longrun  ] VmRSS " << p[0].rss_kb << " kB -> " << p[1].rss_kb << " kB (growth "
              << growth_kb << " kB), VmHWM " << p[0].hwm_kb << " kB -> " << p[1].hwm_kb
              << " kB; history holds about " << history_kb << " kB\n";
    EXPECT_LE(growth_kb, history_kb + kAllowanceKb)
        << "resident memory grew by more than the history of the lines holds";
    EXPECT_LE(p[1].hwm_kb - p[0].rss_kb, history_kb + kAllowanceKb)
        << "the peak grew by more than the history of the lines holds";
}

} // namespace
