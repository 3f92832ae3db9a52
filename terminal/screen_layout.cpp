// screen_layout.cpp - readline's layout of a line, worked out to draw beside it.
//
// Decorations are drawn in the cells readline has put the line in, so their places must be
// readline's to the cell: characters of the locale measured by wcwidth, a wide one that
// would cross the row's end moved whole to the next row, and the cursor of a row filled to
// its end at the start of the next. Anything readline would show by a notation of its own
// (a control character, a byte that is no character) makes the layout unsure, and nothing
// is then drawn. The suggestion is held to characters whose width all terminals agree on,
// so a terminal that measures one otherwise can never shift the text typed.
#include <climits>
#include <cstdlib>
#include <cwchar>

#include "support/text_view.h"
#include "terminal/screen_layout.h"

namespace {

// A character the line may hold and its width, by the locale; width -1 for none.
ox::measured measure(std::string_view text, std::mbstate_t &state) {
    unsigned char first = static_cast<unsigned char>(text[0]);
    if (first < 0x80)
        return {first < 0x20 || first == 0x7f ? -1 : 1, 1};
    if (MB_CUR_MAX == 1)
        return {-1, 1};
    wchar_t wc = 0;
    std::size_t n = std::mbrtowc(&wc, text.data(), text.size(), &state);
    if (n == 0 || n > text.size()) {
        state = std::mbstate_t{};
        return {-1, 1};
    }
    return {wcwidth(wc), n};
}

// Characters whose width one terminal or another gets wrong: emoji and their modifiers,
// joiners, selectors and general punctuation, and the East Asian ambiguous symbols
// (arrows, enclosed and box-drawing characters, private use). Accented letters, also
// ambiguous by the letter of the tables, are one cell everywhere but a CJK setting.
bool disputed(wchar_t wc) {
    return (wc >= 0x1f000 && wc <= 0x1faff) || (wc >= 0x2600 && wc <= 0x27bf) ||
           (wc >= 0xfe00 && wc <= 0xfe0f) || (wc >= 0x2000 && wc <= 0x206f) ||
           (wc >= 0x2190 && wc <= 0x21ff) || (wc >= 0x2460 && wc <= 0x25ff) ||
           (wc >= 0xe000 && wc <= 0xf8ff) || wc >= 0xf0000;
}

} // namespace

namespace ox {

measured measure_agreed(std::string_view text) {
    unsigned char first = static_cast<unsigned char>(text[0]);
    if (first < 0x80)
        return first < 0x20 || first == 0x7f ? measured{0, 0} : measured{1, 1};
    if (MB_CUR_MAX == 1)
        return {0, 0};
    std::mbstate_t state{};
    wchar_t wc = 0;
    std::size_t n = std::mbrtowc(&wc, text.data(), text.size(), &state);
    if (n == 0 || n > text.size() || disputed(wc))
        return {0, 0};
    int w = wcwidth(wc);
    // A mark that combines with what comes before would land on the typed text.
    if (w <= 0)
        return {0, 0};
    return {w, n};
}

bool combining_at(std::string_view text) {
    if (text.empty() || static_cast<unsigned char>(text[0]) < 0x80 || MB_CUR_MAX == 1)
        return false;
    std::mbstate_t state{};
    wchar_t wc = 0;
    std::size_t n = std::mbrtowc(&wc, text.data(), text.size(), &state);
    return n > 0 && n <= text.size() && wcwidth(wc) == 0;
}

bool lay_out(std::string_view prompt, std::string_view line, int width, cell *at) {
    if (width < 2)
        return false;
    cell here{0, 0};
    auto place = [&](int w) {
        if (here.col + w > width) {
            here.row++;
            here.col = 0;
        }
        cell start = here;
        here.col += w;
        if (here.col >= width) {
            here.row++;
            here.col = 0;
        }
        return start;
    };
    std::mbstate_t state{};
    bool hidden = false;
    for (std::size_t i = 0; i < prompt.size();) {
        char c = prompt[i];
        if (c == '\001' || c == '\002') {
            hidden = c == '\001';
            i++;
            continue;
        }
        if (hidden) {
            i++;
            continue;
        }
        measured m = measure(ox::text_from(prompt, i), state);
        if (m.width < 0)
            return false;
        place(m.width);
        i += m.bytes;
    }
    state = std::mbstate_t{};
    for (std::size_t i = 0; i < line.size();) {
        measured m = measure(ox::text_from(line, i), state);
        if (m.width < 0)
            return false;
        // A combining mark shares the cell of the character before it.
        cell start = m.width == 0 ? (i > 0 ? at[i - 1] : here) : place(m.width);
        for (std::size_t k = 0; k < m.bytes; k++)
            at[i + k] = start;
        i += m.bytes;
    }
    at[line.size()] = here;
    return true;
}

} // namespace ox
