// byte_buffer.h - a growing run of bytes, for terminal output put together before it is sent.
#ifndef TANSY_TERMINAL_BYTE_BUFFER_H
#define TANSY_TERMINAL_BYTE_BUFFER_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace ox {

// Grows with realloc, so running out of memory is a false result: the caller then sends
// what it has, or draws nothing.
class byte_buffer {
  public:
    byte_buffer() = default;
    byte_buffer(const byte_buffer &) = delete;
    byte_buffer &operator=(const byte_buffer &) = delete;
    ~byte_buffer() { std::free(data_); }

    std::string_view view() const { return {data_, len_}; }
    bool empty() const { return len_ == 0; }
    std::size_t size() const { return len_; }
    void clear() { len_ = 0; }
    bool add(std::string_view bytes) {
        if (len_ + bytes.size() > cap_) {
            std::size_t cap = cap_ < 256 ? 256 : cap_;
            while (cap < len_ + bytes.size())
                cap *= 2;
            void *grown = std::realloc(data_, cap);
            if (grown == nullptr)
                return false;
            data_ = static_cast<char *>(grown);
            cap_ = cap;
        }
        if (!bytes.empty())
            std::memcpy(data_ + len_, bytes.data(), bytes.size());
        len_ += bytes.size();
        return true;
    }
    // Adds ESC [ n final, the form of the cursor motions.
    bool add_csi(int n, char final) {
        char seq[16];
        int len = std::snprintf(seq, sizeof seq, "\033[%d%c", n, final);
        return add(std::string_view(seq, static_cast<std::size_t>(len)));
    }
    void swap(byte_buffer &other) {
        std::swap(data_, other.data_);
        std::swap(len_, other.len_);
        std::swap(cap_, other.cap_);
    }

  private:
    char *data_ = nullptr;
    std::size_t len_ = 0;
    std::size_t cap_ = 0;
};

} // namespace ox

#endif
