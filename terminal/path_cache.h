// path_cache.h - the executables of the PATH directories, kept between completions.
#ifndef TANSY_TERMINAL_PATH_CACHE_H
#define TANSY_TERMINAL_PATH_CACHE_H

#include <string_view>

#include "support/text_list.h"
#include "support/unique_array.h"
#include "support/unique_text.h"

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
    // memory runs out; what the cache knew is kept, and the next call tries again.
    bool find(const char *path, std::string_view prefix, text_list &names);

  private:
    bool use_path(const char *path);

    unique_text path_;                // the PATH value the listings are for; null before any
    unique_array<path_listing> dirs_; // one for each non-empty entry of path_, in order
};

} // namespace ox

#endif
