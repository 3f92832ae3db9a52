// env2.cpp - small tools of the environment store: search, pointer exchange, release and
// the conversion to the key=value table that a started program receives.
//
// The exchanges are what add_sort uses to move entries one node toward the end; they take
// untyped cells because both the nodes' content and a loose entry pass through them.
#include <cstdlib>

#include "env.h"
#include "support/unique_text.h"
#include "tansy.h"

// Index of the first c in s, or -1 when s holds none before its terminator; a search for
// the terminator itself therefore gives -1.
int get_index(const char *s, char c) {
    for (int i = 0; s[i]; i++) {
        if (s[i] == c)
            return i;
    }
    return -1;
}

// Rotates three cells: a takes b's pointer, b takes c's, c takes a's former one.
void swap_env_3(void **a, void **b, void **c) {
    void *first = *a;

    *a = *b;
    *b = *c;
    *c = first;
}

void swap_env(void **a, void **b) {
    void *first = *a;

    *a = *b;
    *b = first;
}

// Deleter for ox_lstclear and ox_lstdelone: one entry with its key and value.
void env_del(void *ptr) {
    if (!ptr)
        return;
    t_env *var = static_cast<t_env *>(ptr);
    std::free(var->key);
    std::free(var->value);
    std::free(var);
}

// New null-terminated table of "key=value" texts in list order, the shell's own variables
// included; the caller owns the table and its texts. Null when any part of it cannot be
// allocated, with nothing left behind.
char **env_to_strs(t_list **head) {
    // The terminal node counts too: its slot holds the table's null end. A list that has
    // lost that node still gets a terminated table.
    size_t slots = static_cast<size_t>(ox_lstsize(*head));
    if (slots == 0)
        slots = 1;
    ox::unique_tab tab(static_cast<char **>(ox_calloc(slots, sizeof(char *))));
    if (!tab)
        return nullptr;
    size_t i = 0;
    for (const t_env &var : ox::variables(head)) {
        tab.get()[i] = ox_strmerger(3, ox::key_of(var), "=", ox::value_of(var));
        if (!tab.get()[i])
            return nullptr;
        i++;
    }
    return tab.release();
}
