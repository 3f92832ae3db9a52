// export.cpp - the builtin export: lists the shell's variables as declarations.
//
// One line `declare -x KEY="VALUE"` per variable, in the store's order and with the
// shell's own variables "" and "?" in their places. Nothing in a value is escaped: the
// lines show the values as they are, not as input to read back.
//
// The listing is assembled first and written in one go, so a large environment costs a
// single write instead of one per byte; when no buffer can be had, the same bytes go out
// piece by piece.
#include <cstdlib>
#include <cstring>

#include "tansy.h"
#include "unique_text.h"

static const char *text_or_empty(const void *text) {
    return text ? static_cast<const char *>(text) : "";
}

// Calls emit(piece) for each of the pieces that make up the listing, in output order.
template <typename Emit>
static void for_each_piece(t_list **head, Emit emit) {
    for (t_list *node = head ? *head : nullptr; node && node->next; node = node->next) {
        const t_env *var = static_cast<const t_env *>(node->content);
        if (!var)
            continue;
        emit("declare -x ");
        emit(text_or_empty(var->key));
        emit("=\"");
        emit(text_or_empty(var->value));
        emit("\"\n");
    }
}

// Writes one declaration per variable of head to fd. Always 0: a descriptor that refuses
// the output is no failure of the listing.
int print_export(t_list **head, int fd) {
    size_t len = 0;
    for_each_piece(head, [&len](const char *piece) { len += std::strlen(piece); });
    ox::unique_text listing(static_cast<char *>(std::malloc(len + 1)));
    if (!listing) {
        for_each_piece(head,
                       [fd](const char *piece) { ox_write_all(fd, piece, std::strlen(piece)); });
        return 0;
    }
    char *end = listing.get();
    for_each_piece(head, [&end](const char *piece) {
        size_t piece_len = std::strlen(piece);
        std::memcpy(end, piece, piece_len);
        end += piece_len;
    });
    ox_write_all(fd, listing.get(), len);
    return 0;
}
