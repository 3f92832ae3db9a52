// shell_syntax.h - the characters the shell reads as more than text, named once.
//
// Outside quotes a blank ends a word, `<`, `>` and `|` are operators that stand as words of
// their own, the quotes pair up, and `$` starts a reference. The stages read a line by them.
// Whatever else must read a line as the stages will (completion finding the word under the
// cursor, quoting a name so that it comes back unchanged, the read-ahead telling a line that
// may write a file) takes them from here, so that no two lists can drift apart.
#ifndef TANSY_SUPPORT_SHELL_SYNTAX_H
#define TANSY_SUPPORT_SHELL_SYNTAX_H

#include <string_view>

namespace ox::syntax {

inline constexpr char blank = ' ';
inline constexpr char bar = '|';
inline constexpr char redirect_in = '<';
inline constexpr char redirect_out = '>';
inline constexpr char single_quote = '\'';
inline constexpr char double_quote = '"';
inline constexpr char dollar = '$';

constexpr bool is_redirect(char c) {
    return c == redirect_in || c == redirect_out;
}

constexpr bool is_operator(char c) {
    return is_redirect(c) || c == bar;
}

// What ends a word outside quotes.
constexpr bool ends_word(char c) {
    return c == blank || is_operator(c);
}

constexpr bool is_quote(char c) {
    return c == single_quote || c == double_quote;
}

constexpr bool is_special(char c) {
    return ends_word(c) || is_quote(c) || c == dollar;
}

// The same sets as terminated strings, for the interfaces that take a set of characters
// (strpbrk, find_first_of, readline's break characters).
inline constexpr char word_breaks[] = {blank, redirect_in, redirect_out, bar, '\0'};
inline constexpr char specials[] = {blank,        redirect_in,  redirect_out, bar,
                                    single_quote, double_quote, dollar,       '\0'};

namespace check {

// Whether the set holds exactly the characters for which in_set is true.
constexpr bool same_set(std::string_view set, bool (*in_set)(char)) {
    for (int i = 1; i < 256; i++) {
        char c = static_cast<char>(i);
        if ((set.find(c) != set.npos) != in_set(c))
            return false;
    }
    return true;
}

static_assert(same_set(word_breaks, ends_word) && same_set(specials, is_special));

} // namespace check

} // namespace ox::syntax

#endif
