// env.h - walking the environment store, and finding a variable that may be missing.
//
// The store's list ends with an empty terminal node, so a walk over the variables visits
// the nodes whose next is not null. Every reader of the store walks it through the range
// below, so that rule is written once. get_value_by_key gives the same empty text for a
// missing variable as for an empty one; a caller to whom the two differ (an empty
// TANSY_HISTFILE turns the history file off, a missing one leaves it at its usual place)
// asks find_variable instead.
#ifndef TANSY_ENV_H
#define TANSY_ENV_H

#include <iterator>

#include "tansy.h"

namespace ox {

inline const char *key_of(const t_env &var) {
    return static_cast<const char *>(var.key);
}

inline const char *value_of(const t_env &var) {
    return static_cast<const char *>(var.value);
}

// The variables of a store in list order, for a range-based for: every node but the
// terminal one.
class variables {
  public:
    class iterator {
      public:
        explicit iterator(t_list *node) : node_(node) {}
        t_env &operator*() const { return *static_cast<t_env *>(node_->content); }
        iterator &operator++() {
            node_ = node_->next;
            return *this;
        }
        bool operator==(std::default_sentinel_t) const {
            return node_ == nullptr || node_->next == nullptr;
        }

      private:
        t_list *node_;
    };

    explicit variables(t_list **head) : head_(head) {}
    iterator begin() const { return iterator(*head_); }
    std::default_sentinel_t end() const { return {}; }

  private:
    t_list **head_;
};

// The first variable of head whose key is exactly key, or null when there is none.
t_env *find_variable(const char *key, t_list **head);

} // namespace ox

#endif
