// listing.cpp - the variable listings of the builtins env and export.
//
// A listing is assembled first and written in one go, so a large environment costs a
// single write instead of one per byte; when no buffer can be had, the same bytes go out
// piece by piece, up to the first that the descriptor refuses.
#include <cstdlib>
#include <cstring>

#include "builtins/listing.h"
#include "builtins/output.h"
#include "support/unique_text.h"

namespace {

const char *text_or_empty(const void *text) {
    return text ? static_cast<const char *>(text) : "";
}

// Calls emit(piece) for each of the pieces that make up the listing, in output order.
template <typename Emit>
void for_each_piece(t_list **head, const ox::listing_format &format, Emit emit) {
    for (t_list *node = head ? *head : nullptr; node && node->next; node = node->next) {
        const t_env *var = static_cast<const t_env *>(node->content);
        if (!var)
            continue;
        emit(format.before);
        emit(text_or_empty(var->key));
        emit(format.between);
        emit(text_or_empty(var->value));
        emit(format.after);
    }
}

} // namespace

namespace ox {

int write_listing(t_list **head, int fd, const listing_format &format) {
    size_t len = 0;
    for_each_piece(head, format, [&len](const char *piece) { len += std::strlen(piece); });
    ox::unique_text listing(static_cast<char *>(std::malloc(len + 1)));
    if (!listing) {
        int result = 0;
        for_each_piece(head, format, [&](const char *piece) {
            if (result == 0)
                result = builtin_write(format.name, fd, piece, std::strlen(piece));
        });
        return result;
    }
    char *end = listing.get();
    for_each_piece(head, format, [&end](const char *piece) {
        size_t piece_len = std::strlen(piece);
        std::memcpy(end, piece, piece_len);
        end += piece_len;
    });
    return builtin_write(format.name, fd, listing.get(), len);
}

} // namespace ox
