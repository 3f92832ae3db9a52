// env.cpp - the environment store: building it, placing entries, looking up and setting.
//
// The list keeps insertion order and always ends with an empty terminal node, so a walk over
// the variables visits the nodes whose next is not null. Its first node is made once and
// never replaced: entries move between nodes and new nodes are only ever appended, so the
// head pointer stays the same for the whole life of the shell.
#include <cstdlib>

#include "env.h"
#include "tansy.h"

// Key of the entry held by a node that is not the terminal node.
static const char *entry_key(const t_list *node) {
    return ox::key_of(*static_cast<const t_env *>(node->content));
}

// Places var in the list, which then owns it. A key not yet present goes to the end; a key
// already present puts var directly in front of the first older entry, every later entry
// moving one node down. Returns 0, or 1 when the new terminal node cannot be allocated: the
// node is made before anything moves, so then var is not placed, stays with the caller, and
// the list is exactly as it was.
int add_sort(t_list **head, t_env *var) {
    t_list *current = *head;

    while (current->next && ox_strcmp(entry_key(current), static_cast<const char *>(var->key)))
        current = current->next;
    t_list *terminal = static_cast<t_list *>(ox_calloc(1, sizeof(t_list)));
    if (!terminal)
        return 1;
    void *carried = nullptr;
    void *placed = var;
    swap_env_3(&carried, &current->content, &placed);
    while (current->next) {
        current = current->next;
        swap_env(&current->content, &carried);
    }
    // The old terminal node has taken the last entry carried down.
    current->next = terminal;
    return 0;
}

namespace ox {

t_env *find_variable(const char *key, t_list **head) {
    for (t_env &var : variables(head))
        if (ox_strcmp(key_of(var), key) == 0)
            return &var;
    return nullptr;
}

} // namespace ox

// Value of the first entry with exactly this key. Absent and empty look the same: both give
// an empty text, a shared constant that nobody releases.
const char *get_value_by_key(const char *key, t_list **head) {
    const t_env *var = ox::find_variable(key, head);
    return var ? ox::value_of(*var) : "";
}

// Replaces the value of the first entry with this key, releasing the old one, and returns 0.
// Returns 1 when no entry has the key; value then stays with the caller.
int set_value_by_key(const char *key, char *value, t_list **head) {
    t_env *var = ox::find_variable(key, head);
    if (!var)
        return 1;
    std::free(var->value);
    var->value = value;
    return 0;
}

// Sets the variable, creating it at the end of the list when no entry has the key. Returns
// 0 with both texts taken by the store (a key it does not need is released), or 1 after an
// allocation failure with neither text taken.
int create_value_by_key(char *key, char *value, t_list **head) {
    if (set_value_by_key(key, value, head) == 0) {
        std::free(key);
        return 0;
    }
    t_env *var = static_cast<t_env *>(ox_calloc(1, sizeof(t_env)));
    if (!var)
        return 1;
    var->key = key;
    var->value = value;
    if (add_sort(head, var)) {
        std::free(var);
        return 1;
    }
    return 0;
}

// Reads one "key=value" string into a fresh entry; null when an allocation fails.
static t_env *env_entry(const char *str) {
    t_env *var = static_cast<t_env *>(ox_calloc(1, sizeof(t_env)));
    if (!var)
        return nullptr;
    var->key = get_key(str);
    var->value = get_value(str);
    if (!var->key || !var->value) {
        env_del(var);
        return nullptr;
    }
    return var;
}

// Releases a whole store and its handle; always null, for the failing caller to return.
static t_list **env_release(t_list **head) {
    ox_lstclear(head, env_del);
    std::free(head);
    return nullptr;
}

// Builds the store from the null-terminated process environment env (null counts as
// empty), in its order. Strings without "=" name no variable and are skipped. Returns the
// new handle, or null with nothing left allocated when any allocation fails.
t_list **init_env(char **env) {
    t_list **head = static_cast<t_list **>(ox_calloc(1, sizeof(t_list *)));
    if (!head)
        return nullptr;
    *head = static_cast<t_list *>(ox_calloc(1, sizeof(t_list)));
    if (!*head)
        return env_release(head);
    for (size_t i = 0; env && env[i]; i++) {
        if (get_index(env[i], '=') < 0)
            continue;
        t_env *var = env_entry(env[i]);
        if (!var)
            return env_release(head);
        if (add_sort(head, var)) {
            env_del(var);
            return env_release(head);
        }
    }
    return head;
}
