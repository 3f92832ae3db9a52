// ox_lstsize.cpp - number of nodes of a list.
#include "libox.h"

int ox_lstsize(t_list *lst) {
    int size = 0;

    for (; lst; lst = lst->next)
        size++;
    return size;
}
