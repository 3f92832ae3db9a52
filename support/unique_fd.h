// unique_fd.h - a move-only owner for one file descriptor.
//
// Descriptors in flight (a spool, a redirection on its way to a command record) are held
// here so that every early return closes them. The standard descriptors 0, 1 and 2 belong
// to the process and are never closed by an owner.
#ifndef TANSY_SUPPORT_UNIQUE_FD_H
#define TANSY_SUPPORT_UNIQUE_FD_H

#include <unistd.h>

namespace ox {

class unique_fd {
  public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(const unique_fd &) = delete;
    unique_fd &operator=(const unique_fd &) = delete;
    unique_fd(unique_fd &&other) noexcept : fd_(other.release()) {}
    unique_fd &operator=(unique_fd &&other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~unique_fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }

    // Hands the descriptor over; the owner forgets it.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

    void reset(int fd = -1) {
        if (fd_ > 2)
            ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

} // namespace ox

#endif
