// ox_lstclear.cpp - releases a whole list reached through its handle.
//
// The head cell is moved on node by node, so it always points at what is left and holds
// null at the end. The handle cell itself belongs to the caller.
#include "libox.h"

void ox_lstclear(t_list **lst, void (*del)(void *)) {
    if (!lst || !del)
        return;
    while (*lst) {
        t_list *next = (*lst)->next;
        ox_lstdelone(*lst, del);
        *lst = next;
    }
}
