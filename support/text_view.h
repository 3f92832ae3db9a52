// text_view.h - cutting read-only views of texts.
//
// std::string_view::substr checks its position and throws when it is past the end, which
// draws the C++ runtime library into the shell for a case its callers rule out, and every
// program start then pays for loading it. The shell cuts its views here instead.
#ifndef TANSY_SUPPORT_TEXT_VIEW_H
#define TANSY_SUPPORT_TEXT_VIEW_H

#include <string_view>

namespace ox {

// The part of text from pos to its end; pos is at most text.size().
constexpr std::string_view text_from(std::string_view text, size_t pos) {
    return std::string_view(text.data() + pos, text.size() - pos);
}

} // namespace ox

#endif
