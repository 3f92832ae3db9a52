// word_colour.cpp - the colour of a command word at the terminal.
//
// Red must mean that the runner would not start the word, so the verdict is the runner's
// own lookup (command_verdict.cpp), asked again at every key: a program installed or
// removed while the line is typed shows at once. A word is red only once it is no
// beginning of anything it could still become: while the cursor ends it and some builtin,
// program or file begins with it, it stays plain, rather than red at every key until it
// is whole.
#include <cstring>
#include <dirent.h>
#include <string_view>

#include "execution.h"
#include "support/text_list.h"
#include "support/text_view.h"
#include "support/unique_text.h"
#include "terminal/command_verdict.h"
#include "terminal/word_colour.h"

namespace {

// True when some entry of the directory of path begins with path's last part.
bool begins_entry(std::string_view path) {
    std::size_t slash = path.rfind('/');
    ox::unique_text dir(
        ox::text_of(slash == 0 ? std::string_view("/") : std::string_view(path.data(), slash)));
    if (!dir)
        return false;
    std::string_view part = ox::text_from(path, slash + 1);
    DIR *listing = opendir(dir.get());
    if (listing == nullptr)
        return false;
    bool found = false;
    while (const dirent *e = readdir(listing))
        if (std::string_view(e->d_name).starts_with(part) && std::strcmp(e->d_name, ".") != 0 &&
            std::strcmp(e->d_name, "..") != 0) {
            found = true;
            break;
        }
    closedir(listing);
    return found;
}

// True when some builtin or program of PATH begins with the word.
bool begins_known_name(std::string_view word, const char *path, ox::path_cache &cache) {
    if (word.find('/') != word.npos)
        return begins_entry(word);
    for (const ox::builtin &b : ox::builtins())
        if (std::string_view(b.word).starts_with(word))
            return true;
    ox::text_list names;
    cache.find(path, word, names);
    return !names.empty();
}

} // namespace

namespace ox {

word_colour colour_of_command(const char *value, const char *path, bool being_typed,
                              path_cache &cache) {
    verdict v = judge_command(value, path);
    if (v == verdict::builtin)
        return word_colour::builtin;
    if (v == verdict::program || (being_typed && begins_known_name(value, path, cache)))
        return word_colour::plain;
    return word_colour::error;
}

} // namespace ox
