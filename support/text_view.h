// text_view.h - cutting read-only views of texts, and copying a view into a text of its own.
//
// std::string_view::substr checks its position and throws when it is past the end, which
// draws the C++ runtime library into the shell for a case its callers rule out, and every
// program start then pays for loading it. The shell cuts its views here instead.
#ifndef TANSY_SUPPORT_TEXT_VIEW_H
#define TANSY_SUPPORT_TEXT_VIEW_H

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace ox {

// The part of text from pos to its end; pos is at most text.size().
constexpr std::string_view text_from(std::string_view text, size_t pos) {
    return std::string_view(text.data() + pos, text.size() - pos);
}

// A new text holding the bytes of view, the empty view included; null when memory runs out.
inline char *text_of(std::string_view view) {
    char *text = static_cast<char *>(std::malloc(view.size() + 1));
    if (text != nullptr) {
        if (!view.empty())
            std::memcpy(text, view.data(), view.size());
        text[view.size()] = '\0';
    }
    return text;
}

} // namespace ox

#endif
