// path_cache.h - the executables of the PATH directories, kept between completions.
#ifndef TANSY_TERMINAL_PATH_CACHE_H
#define TANSY_TERMINAL_PATH_CACHE_H

#include <string_view>

#include "support/text_list.h"

namespace ox {

struct path_listing;

class path_cache {
  public:
    path_cache();
    ~path_cache();
    path_cache(const path_cache &) = delete;
    path_cache &operator=(const path_cache &) = delete;

    // Adds to names a copy of the name of every executable file in the directories of path
    // (a PATH value; null for none) that begins with prefix. A directory is read again
    // when it is no longer the one read, or its modification time has moved. False when
    // memory runs out.
    bool find(const char *path, std::string_view prefix, text_list &names);

  private:
    bool use_path(const char *path);

    char *path_ = nullptr;
    path_listing *dirs_ = nullptr; // count_ of them
    size_t count_ = 0;
};

} // namespace ox

#endif
