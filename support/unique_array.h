// unique_array.h - an owner for a run of objects in one block from malloc.
//
// The shell has no operator new, which would draw the C++ runtime library in and end the
// shell where memory runs out instead of letting it say so. This owner takes its block from
// malloc, makes each object in it with the object's default constructor, and destroys them
// and releases the block on every path, so a caller sees a failed allocation as false.
#ifndef TANSY_SUPPORT_UNIQUE_ARRAY_H
#define TANSY_SUPPORT_UNIQUE_ARRAY_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

namespace ox {

template <class T>
class unique_array {
  public:
    unique_array() = default;
    unique_array(const unique_array &) = delete;
    unique_array &operator=(const unique_array &) = delete;
    unique_array(unique_array &&other) noexcept { swap(other); }
    unique_array &operator=(unique_array &&other) noexcept {
        unique_array(std::move(other)).swap(*this);
        return *this;
    }
    ~unique_array() { reset(); }

    // Holds n new objects in place of the old ones. False when memory runs out; the array
    // is then empty.
    bool make(size_t n) {
        reset();
        if (n == 0)
            return true;
        if (n > SIZE_MAX / sizeof(T))
            return false;
        T *block = static_cast<T *>(std::malloc(n * sizeof(T)));
        if (block == nullptr)
            return false;
        for (size_t i = 0; i < n; i++)
            std::construct_at(block + i);
        items_ = block;
        size_ = n;
        return true;
    }

    size_t size() const { return size_; }
    T &operator[](size_t i) const { return items_[i]; }
    T *begin() const { return items_; }
    T *end() const { return items_ + size_; }

    void swap(unique_array &other) noexcept {
        std::swap(items_, other.items_);
        std::swap(size_, other.size_);
    }

    void reset() {
        std::destroy_n(items_, size_);
        std::free(items_);
        items_ = nullptr;
        size_ = 0;
    }

  private:
    T *items_ = nullptr;
    size_t size_ = 0;
};

} // namespace ox

#endif
