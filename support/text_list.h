// text_list.h - a growing list of heap texts, for lists whose length shows only at the end.
//
// Completion gathers names from directories and from the environment store before it knows
// how many there are. The list owns its texts, grows with realloc so that running out of
// memory is a false result rather than an abort, and hands its texts over as a string
// table ended by a null entry, the form readline and the rest of the shell take.
#ifndef TANSY_SUPPORT_TEXT_LIST_H
#define TANSY_SUPPORT_TEXT_LIST_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace ox {

class text_list {
  public:
    text_list() = default;
    text_list(const text_list &) = delete;
    text_list &operator=(const text_list &) = delete;
    ~text_list() { clear(); }

    size_t size() const { return len_; }
    bool empty() const { return len_ == 0; }
    char *operator[](size_t i) const { return items_[i]; }
    char **begin() const { return items_; }
    char **end() const { return items_ + len_; }

    // Takes over text, a heap text or null. False when text is null or the list cannot
    // grow; text is then released.
    bool push(char *text) {
        if (text == nullptr || !reserve(len_ + 2)) {
            std::free(text);
            return false;
        }
        items_[len_++] = text;
        items_[len_] = nullptr;
        return true;
    }

    // Sorts the texts by their bytes.
    void sort() {
        std::sort(begin(), end(),
                  [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
    }

    // Sorts the texts and releases every one equal to the one before it.
    void sort_unique() {
        sort();
        size_t kept = 0;
        for (size_t i = 0; i < len_; i++) {
            if (kept > 0 && std::strcmp(items_[kept - 1], items_[i]) == 0)
                std::free(items_[i]);
            else
                items_[kept++] = items_[i];
        }
        len_ = kept;
        if (items_ != nullptr)
            items_[len_] = nullptr;
    }

    // Releases the texts from index n to the end.
    void truncate(size_t n) {
        while (len_ > n)
            std::free(items_[--len_]);
        if (items_ != nullptr)
            items_[len_] = nullptr;
    }

    // The texts as a string table ended by a null entry, handed over to the caller; null
    // for an empty list. The list is empty afterwards.
    char **release() {
        char **tab = items_;
        items_ = nullptr;
        len_ = cap_ = 0;
        return tab;
    }

    // Exchanges the texts of the two lists.
    void swap(text_list &other) {
        std::swap(items_, other.items_);
        std::swap(len_, other.len_);
        std::swap(cap_, other.cap_);
    }

    void clear() {
        truncate(0);
        std::free(items_);
        items_ = nullptr;
        cap_ = 0;
    }

  private:
    bool reserve(size_t want) {
        if (want <= cap_)
            return true;
        size_t cap = cap_ < 8 ? 8 : cap_ * 2;
        while (cap < want)
            cap *= 2;
        void *grown = std::realloc(items_, cap * sizeof(char *));
        if (grown == nullptr)
            return false;
        items_ = static_cast<char **>(grown);
        cap_ = cap;
        return true;
    }

    char **items_ = nullptr;
    size_t len_ = 0;
    size_t cap_ = 0;
};

} // namespace ox

#endif
