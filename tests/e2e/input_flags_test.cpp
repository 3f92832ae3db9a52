// input_flags_test.cpp - what a program leaves on the standard input it shares with the
// shell does not reach the programs started after it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <thread>

#include "driver.h"

using tansy_test::helpers_dir;
using tansy_test::Options;
using tansy_test::Sandbox;

namespace {

// Whether some child of the shell pid sleeps reading its standard input, or the shell has no
// child at all; a child between its start and its first read is neither.
bool child_reads_or_none(pid_t pid) {
    std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    std::ifstream children(task + "/children");
    pid_t child = 0;
    if (!(children >> child))
        return true;
    std::ifstream call("/proc/" + std::to_string(child) + "/syscall");
    long number = -1;
    std::string fd;
    return call >> number >> fd && number == SYS_read && fd == "0x0";
}

// The helper programs are found through PATH, wherever the build lies.
Options with_helpers() {
    Options o;
    o.env = {"PATH=" + helpers_dir() + ":/usr/bin:/bin"};
    return o;
}

} // namespace

// A program that leaves O_NONBLOCK on its standard input would make the next one that reads
// it find nothing yet, give up, and leave its bytes to be run as commands. The shell clears
// the flag once each program has ended, so the reader waits for its bytes and takes them.
TEST(InputFlags, NonBlockingModeLeftByAProgramIsClearedForTheNext) {
    Sandbox s;
    const std::string set = "nonblocking_input";
    const std::string take = "take_bytes 5";
    // The reader's bytes come only once it reads a standard input that holds nothing yet,
    // or once it has given up.
    const std::string first = set + "\n" + take + "\n";
    const std::string second = "abcd\necho after\n";
    Options o = with_helpers();
    o.cuts = {first.size()};
    o.at_cut = [](pid_t shell) {
        for (int i = 0; i < 10000 && !child_reads_or_none(shell); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    auto r = s.run(first + second, o);
    EXPECT_EQ(r.out, s.echoed({set, take}) + "<abcd\n>\n" + s.prompt() + "echo after\nafter \n" +
                         s.prompt());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
}

// At a terminal the same holds: the reader waits for the line typed for it, and the shell
// never runs that line.
TEST(InputFlags, NonBlockingModeLeftOnTheTerminalIsClearedForTheNext) {
    Sandbox s;
    Options o = with_helpers();
    o.terminal = true;
    // The reader shows "> " before it reads. The driver types only once the shell asks for a
    // key, which it does not while the reader runs; started through a program that waits for
    // it instead of becoming it, the shell leaves the prompt alone to tell when to type.
    o.launcher = {"sh", "-c", "\"$0\"; exit $?"};
    auto r = s.run("nonblocking_input\nprompted_read\nabcd\n\x04", o);
    EXPECT_NE(r.out.find("<abcd\r\n>"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("command not found"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
}
