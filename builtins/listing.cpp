// listing.cpp - the variable listings of the builtins env and export.
//
// A listing is assembled first and written in one go, so a large environment costs a
// single write instead of one per byte; when no buffer can be had, the same bytes go out
// piece by piece, up to the first that the descriptor refuses.
#include <cstdlib>
#include <cstring>

#include "builtins/listing.h"
#include "builtins/output.h"
#include "env.h"
#include "support/unique_text.h"

namespace {

// Calls emit(piece) for each of the pieces that make up the listing, in output order.
template <typename Emit>
void for_each_piece(t_list **head, const ox::listing_format &format, Emit emit) {
    for (const t_env &var : ox::variables(head)) {
        emit(format.before);
        emit(ox::key_of(var));
        emit(format.between);
        emit(ox::value_of(var));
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
