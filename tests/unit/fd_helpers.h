// fd_helpers.h - descriptors and files as the unit tests look at them.
#ifndef TANSY_TEST_FD_HELPERS_H
#define TANSY_TEST_FD_HELPERS_H

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/unique_fd.h"

namespace tansy_test {

// The descriptors this process holds, to compare before and after a call.
inline std::set<int> open_fds() {
    std::set<int> fds;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        fds.insert(std::stoi(entry.path().filename().string()));
    return fds;
}

// Everything from fd's offset to its end.
inline std::string read_rest(int fd) {
    std::string out;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    return out;
}

// Everything fd's file holds, read from its start.
inline std::string read_all(int fd) {
    ::lseek(fd, 0, SEEK_SET);
    return read_rest(fd);
}

// The content of the file name, or "<missing>" when it cannot be opened.
inline std::string content_of(const std::string &name) {
    int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0)
        return "<missing>";
    std::string out = read_rest(fd);
    ::close(fd);
    return out;
}

// Runs write_fn on the write end of a packet-mode pipe, where every write call arrives as a
// packet of its own; what arrived, one text per write call.
template <class Write>
std::vector<std::string> packets_of(Write write_fn) {
    int fds[2];
    if (::pipe2(fds, O_DIRECT | O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return {};
    }
    std::vector<std::string> packets;
    std::thread reader([&] {
        char buf[PIPE_BUF];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            packets.emplace_back(buf, static_cast<size_t>(n));
    });
    write_fn(fds[1]);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    return packets;
}

// An unnamed file in the temporary directory, for a call's output.
inline ox::unique_fd temp_file() {
    return ox::unique_fd(
        ::open(std::filesystem::temp_directory_path().c_str(), O_TMPFILE | O_RDWR, 0600));
}

// Creates or empties the file name with content and then gives it mode.
inline void put(const std::string &name, const std::string &content, mode_t mode = 0644) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, content.data(), content.size()), ssize_t(content.size()));
    ::close(fd);
    ::chmod(name.c_str(), mode);
}

// A fresh directory under the temporary directory, the working directory while it lives;
// removed, and the old working directory restored, when it goes. Without a directory
// there is nowhere safe to run, so a failed creation ends the test program.
class scratch_dir {
  public:
    explicit scratch_dir(const std::string &prefix) : start_(std::filesystem::current_path()) {
        std::string templ =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(templ.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir_ = std::filesystem::canonical(templ);
        std::filesystem::current_path(dir_);
    }
    ~scratch_dir() {
        std::filesystem::current_path(start_);
        std::filesystem::remove_all(dir_);
    }
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;

    const std::filesystem::path &dir() const { return dir_; }

  private:
    std::filesystem::path start_;
    std::filesystem::path dir_;
};

} // namespace tansy_test

#endif
