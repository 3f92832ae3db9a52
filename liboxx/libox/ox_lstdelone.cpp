// ox_lstdelone.cpp - releases one list node and its content.
//
// The node's next is neither followed nor changed: unlinking is the caller's business.
#include <cstdlib>

#include "libox.h"

// Calls del on a non-null content, then frees the node. A null node or deleter does
// nothing.
void ox_lstdelone(t_list *lst, void (*del)(void *)) {
    if (!lst || !del)
        return;
    if (lst->content)
        del(lst->content);
    std::free(lst);
}
