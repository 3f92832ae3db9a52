// env_test.cpp - unit tests of the environment store.
//
// The store's order rules and its shape (a terminal node at the end, a head node that never
// changes) are checked after every kind of operation; an allocation hook shows that each
// failure leaves the list as it was and releases everything it made.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "env.h"
#include "support/unique_text.h"
#include "tansy.h"

namespace {

// Builds a store from a process environment given as texts, as start-up does: the process
// variables, then "" with "$" and "?" with "0".
t_list **make_store(std::vector<std::string> vars, bool shell_vars = true) {
    std::vector<char *> envp;
    for (std::string &var : vars)
        envp.push_back(var.data());
    envp.push_back(nullptr);
    t_list **head = init_env(envp.data());
    if (head && shell_vars) {
        EXPECT_EQ(create_value_by_key_dup("", "$", head), 0);
        EXPECT_EQ(create_value_by_key_dup("?", "0", head), 0);
    }
    return head;
}

void release_store(t_list **head) {
    ox_lstclear(head, env_del);
    std::free(head);
}

// Owns a store for one test and remembers the node it started with.
class Store {
  public:
    explicit Store(std::vector<std::string> vars, bool shell_vars = true)
        : head_(make_store(std::move(vars), shell_vars)), first_(head_ ? *head_ : nullptr) {}
    ~Store() { release_store(head_); }
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    t_list **get() const { return head_; }
    t_list *first() const { return first_; }

  private:
    t_list **head_;
    t_list *first_;
};

std::vector<std::string> to_strings(char **tab) {
    std::vector<std::string> out;
    for (size_t i = 0; tab && tab[i]; i++)
        out.emplace_back(tab[i]);
    return out;
}

// The store as the texts a started program would receive.
std::vector<std::string> strs(t_list **head) {
    ox::unique_tab tab(env_to_strs(head));
    EXPECT_NE(tab, nullptr);
    return to_strings(tab.get());
}

// The terminal node ends the list, every other node holds an entry with both texts, and
// the head is still the node the store was built with.
void expect_well_formed(const Store &store) {
    ASSERT_NE(store.get(), nullptr);
    EXPECT_EQ(*store.get(), store.first());
    const t_list *node = *store.get();
    ASSERT_NE(node, nullptr);
    for (; node->next; node = node->next) {
        const t_env *var = static_cast<const t_env *>(node->content);
        ASSERT_NE(var, nullptr);
        EXPECT_NE(var->key, nullptr);
        EXPECT_NE(var->value, nullptr);
    }
    EXPECT_EQ(node->content, nullptr);
}

t_env *entry(const char *key, const char *value) {
    t_env *var = static_cast<t_env *>(std::calloc(1, sizeof(t_env)));
    var->key = strdup(key);
    var->value = strdup(value);
    return var;
}

} // namespace

TEST(EnvStore, RepeatedKeyGoesInFrontOfTheOlderEntry) {
    Store store({"A=1", "B=2", "A=3"});
    EXPECT_EQ(strs(store.get()), (std::vector<std::string>{"A=3", "A=1", "B=2", "=$", "?=0"}));
    EXPECT_STREQ(get_value_by_key("A", store.get()), "3");
    expect_well_formed(store);

    // A third A moves every later entry down one node, the terminal node included.
    t_env *var = entry("A", "4");
    ASSERT_EQ(add_sort(store.get(), var), 0);
    EXPECT_EQ(strs(store.get()),
              (std::vector<std::string>{"A=4", "A=3", "A=1", "B=2", "=$", "?=0"}));
    expect_well_formed(store);
}

TEST(EnvStore, EmptyEnvironmentHoldsOnlyTheShellVariables) {
    Store store({});
    EXPECT_EQ(strs(store.get()), (std::vector<std::string>{"=$", "?=0"}));
    expect_well_formed(store);

    t_list **bare = init_env(nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ((*bare)->content, nullptr);
    EXPECT_EQ((*bare)->next, nullptr);
    EXPECT_EQ(strs(bare), std::vector<std::string>{});
    release_store(bare);
}

TEST(EnvStore, StringsWithoutEqualsAreSkipped) {
    Store store({"NOEQ", "", "A=1", "B"}, false);
    EXPECT_EQ(strs(store.get()), std::vector<std::string>{"A=1"});
    expect_well_formed(store);
}

TEST(EnvStore, ShellVariablesTakeOverProcessValuesInPlace) {
    Store store({"=x", "B=2", "?=5", "C=B=C", "D="});
    EXPECT_EQ(strs(store.get()), (std::vector<std::string>{"=$", "B=2", "?=0", "C=B=C", "D="}));
    expect_well_formed(store);
}

TEST(EnvStore, LookupAndReplacementActOnTheExactKey) {
    Store store({"PATH=/bin", "EMPTY=", "K=B=C"});
    EXPECT_STREQ(get_value_by_key("PATH", store.get()), "/bin");
    EXPECT_STREQ(get_value_by_key("path", store.get()), "");
    EXPECT_STREQ(get_value_by_key("PAT", store.get()), "");
    EXPECT_STREQ(get_value_by_key("K", store.get()), "B=C");
    // Empty and absent look alike, and absent is never null.
    EXPECT_STREQ(get_value_by_key("EMPTY", store.get()), "");
    ASSERT_NE(get_value_by_key("NOPE", store.get()), nullptr);

    char *kept = strdup("x");
    EXPECT_EQ(set_value_by_key("path", kept, store.get()), 1);
    EXPECT_STREQ(kept, "x");
    std::free(kept);

    EXPECT_EQ(set_value_by_key("?", strdup("256"), store.get()), 0);
    EXPECT_EQ(strs(store.get()),
              (std::vector<std::string>{"PATH=/bin", "EMPTY=", "K=B=C", "=$", "?=256"}));
    expect_well_formed(store);
}

TEST(EnvStore, FindVariableTellsMissingFromEmpty) {
    Store store({"A=1", "EMPTY=", "B=2", "A=3"});
    struct {
        const char *key;
        const char *value; // null: no such variable
    } cases[] = {{"A", "3"}, {"EMPTY", ""},        {"B", "2"},     {"", "$"},
                 {"?", "0"}, {"MISSING", nullptr}, {"a", nullptr}, {"EMPT", nullptr}};
    for (const auto &c : cases) {
        const t_env *var = ox::find_variable(c.key, store.get());
        if (c.value == nullptr) {
            EXPECT_EQ(var, nullptr) << c.key;
            continue;
        }
        ASSERT_NE(var, nullptr) << c.key;
        EXPECT_STREQ(ox::key_of(*var), c.key);
        EXPECT_STREQ(ox::value_of(*var), c.value) << c.key;
        // The entry found is the one get_value_by_key reads and set_value_by_key replaces.
        EXPECT_EQ(ox::value_of(*var), get_value_by_key(c.key, store.get())) << c.key;
    }
}

TEST(EnvStore, WalkVisitsEveryVariableInOrderAndNeverTheTerminalNode) {
    struct {
        std::vector<std::string> vars;
        bool shell_vars;
        std::vector<std::string> walked;
    } cases[] = {
        {{}, false, {}},
        {{}, true, {"=$", "?=0"}},
        {{"A=1"}, false, {"A=1"}},
        {{"A=1", "B=2", "A=3"}, true, {"A=3", "A=1", "B=2", "=$", "?=0"}},
        {{"=x", "?=5", "K=B=C", "D="}, true, {"=$", "?=0", "K=B=C", "D="}},
    };
    for (const auto &c : cases) {
        Store store(c.vars, c.shell_vars);
        std::vector<std::string> walked;
        for (const t_env &var : ox::variables(store.get()))
            walked.push_back(std::string(ox::key_of(var)) + "=" + ox::value_of(var));
        EXPECT_EQ(walked, c.walked) << c.vars.size() << " variables";
    }
}

TEST(EnvStore, CreateSetsAnExistingKeyOrAppendsANewOne) {
    Store store({"A=1", "B=2"});
    // The store keeps the value and releases the key it does not need.
    EXPECT_EQ(create_value_by_key(strdup("A"), strdup("9"), store.get()), 0);
    EXPECT_EQ(create_value_by_key(strdup("Z"), strdup("z"), store.get()), 0);
    EXPECT_EQ(create_value_by_key_dup("B", "8", store.get()), 0);
    EXPECT_EQ(strs(store.get()), (std::vector<std::string>{"A=9", "B=8", "=$", "?=0", "Z=z"}));
    expect_well_formed(store);
}

TEST(EnvText, KeyAndValueAreCutAtTheFirstEquals) {
    struct Case {
        const char *str;
        const char *key; // null: no key
        const char *value;
    };
    constexpr Case cases[] = {
        {"A=1", "A", "1"},      {"A=B=C", "A", "B=C"},
        {"A=", "A", ""},        {"=x", "", "x"},
        {"=", "", ""},          {"A", nullptr, nullptr},
        {"", nullptr, nullptr}, {"k\t'\"$=v v", "k\t'\"$", "v v"},
    };
    for (const Case &c : cases) {
        ox::unique_text key(get_key(c.str));
        ox::unique_text value(get_value(c.str));
        if (c.key) {
            EXPECT_STREQ(key.get(), c.key) << c.str;
            EXPECT_STREQ(value.get(), c.value) << c.str;
        } else {
            EXPECT_EQ(key, nullptr) << c.str;
            EXPECT_EQ(value, nullptr) << c.str;
        }
    }
}

TEST(EnvText, GetIndexFindsTheFirstOccurrenceOnly) {
    struct Case {
        const char *s;
        char c;
        int index;
    };
    constexpr Case cases[] = {
        {"a=b=c", '=', 1}, {"=x", '=', 0}, {"abc", 'z', -1}, {"abc", '\0', -1}, {"", 'a', -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(get_index(c.s, c.c), c.index) << c.s << " / " << c.c;
}

TEST(EnvText, SwapsExchangeAndRotate) {
    int x = 0, y = 0, z = 0;
    void *a = &x, *b = &y, *c = &z;
    swap_env_3(&a, &b, &c);
    EXPECT_EQ(a, &y);
    EXPECT_EQ(b, &z);
    EXPECT_EQ(c, &x);
    swap_env(&a, &c);
    EXPECT_EQ(a, &x);
    EXPECT_EQ(c, &y);
    env_del(nullptr);
}

TEST(EnvStoreAlloc, FailedTerminalAppendLeavesTheListAsItWas) {
    Store store({"A=1", "B=2"});
    const auto before = strs(store.get());
    // A new key would go to the end, a repeated one would move the entries down.
    for (const char *key : {"N", "A"}) {
        t_env *var = entry(key, "v");
        AllocWindow window(0);
        int result = add_sort(store.get(), var);
        window.close();
        EXPECT_EQ(result, 1) << key;
        EXPECT_EQ(strs(store.get()), before) << key;
        expect_well_formed(store);
        env_del(var); // it was not placed, so it is still the caller's
    }
}

TEST(EnvStoreAlloc, FailedCreateTakesNeitherText) {
    Store store({"A=1"});
    const auto before = strs(store.get());
    // Allocation 0 is the entry, allocation 1 the new terminal node.
    for (long fail_at : {0L, 1L}) {
        char *key = strdup("N");
        char *value = strdup("v");
        AllocWindow window(fail_at);
        int result = create_value_by_key(key, value, store.get());
        window.close();
        EXPECT_EQ(result, 1) << fail_at;
        EXPECT_EQ(window.live(), 0u) << fail_at;
        EXPECT_STREQ(key, "N");
        EXPECT_STREQ(value, "v");
        std::free(key);
        std::free(value);
        EXPECT_EQ(strs(store.get()), before);
        expect_well_formed(store);
    }
}

TEST(EnvStoreAlloc, InitEnvReleasesEverythingOnAnyFailure) {
    std::vector<std::string> vars = {"A=1", "B=2", "A=3", "C="};
    long total = 0;
    {
        AllocWindow window;
        release_store(make_store(vars, false));
        total = window.count();
    }
    ASSERT_GT(total, 0);
    for (long n = 0; n < total; n++) {
        AllocWindow window(n);
        t_list **head = make_store(vars, false);
        window.close();
        EXPECT_EQ(head, nullptr) << "allocation " << n;
        release_store(head);
        EXPECT_EQ(window.live(), 0u) << "allocation " << n;
    }
}

TEST(EnvStoreAlloc, DupReportsOnlyAFailedCopy) {
    Store store({"A=1"});
    const auto before = strs(store.get());
    long total = 0;
    {
        t_list **scratch = make_store({}, false);
        AllocWindow window;
        EXPECT_EQ(create_value_by_key_dup("N", "v", scratch), 0);
        total = window.count();
        window.close();
        release_store(scratch);
    }
    ASSERT_EQ(total, 4); // key copy, value copy, entry, terminal node
    for (long n = 0; n < total; n++) {
        testing::internal::CaptureStderr();
        AllocWindow window(n);
        int result = create_value_by_key_dup("N", "v", store.get());
        window.close();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 1) << "allocation " << n;
        EXPECT_EQ(window.live(), 0u) << "allocation " << n;
        EXPECT_EQ(err, n < 2 ? "tansy: malloc failed\n" : "") << "allocation " << n;
        EXPECT_EQ(strs(store.get()), before);
        expect_well_formed(store);
    }
}

// Start-up sets "" and "?" over values from the process environment: the store keeps the
// new values and must release the key copies it no longer needs.
TEST(EnvStoreAlloc, ShellVariablesOverProcessValuesLeaveNothingBehind) {
    AllocWindow window;
    t_list **head = make_store({"?=5", "=x", "A=1"});
    ASSERT_NE(head, nullptr);
    release_store(head);
    window.close();
    EXPECT_EQ(window.live(), 0u);
}

TEST(EnvStoreAlloc, EnvToStrsReleasesEverythingOnAnyFailure) {
    Store store({"A=1", "B=2"});
    long total = 0;
    {
        AllocWindow window;
        ox::unique_tab tab(env_to_strs(store.get()));
        total = window.count();
    }
    ASSERT_GT(total, 0);
    for (long n = 0; n < total; n++) {
        AllocWindow window(n);
        char **tab = env_to_strs(store.get());
        window.close();
        EXPECT_EQ(tab, nullptr) << "allocation " << n;
        ox_freer_tab(tab);
        EXPECT_EQ(window.live(), 0u) << "allocation " << n;
    }
}
