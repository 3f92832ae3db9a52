// env_fill_test.cpp - unit tests of the expansion of one command word.
//
// One table holds the key rules and the quote rules; the cases with values that hold a
// single quote or a $ show that the quote state is taken from the working text, inserted
// values included, and that a value is never expanded again. An allocation hook fails each
// allocation of a few words in turn.
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tansy.h"
#include "unique_text.h"

// Allocation hook. The test is linked with --wrap=malloc and --wrap=free, so every malloc
// and free of the code under test passes through here. Inside a window the hook counts the
// allocations, can refuse one of them, and tracks which of them are still live.
extern "C" void *__real_malloc(size_t size);
extern "C" void __real_free(void *ptr);

namespace {

struct AllocHook {
    bool active = false;
    long count = 0;
    long fail_at = -1;
    std::array<void *, 4096> live{};
    size_t live_count = 0;
};

AllocHook hook;

} // namespace

extern "C" void *__wrap_malloc(size_t size) {
    if (!hook.active)
        return __real_malloc(size);
    if (hook.count++ == hook.fail_at)
        return nullptr;
    void *ptr = __real_malloc(size);
    if (ptr && hook.live_count < hook.live.size())
        hook.live[hook.live_count++] = ptr;
    return ptr;
}

extern "C" void __wrap_free(void *ptr) {
    if (hook.active && ptr) {
        for (size_t i = 0; i < hook.live_count; i++) {
            if (hook.live[i] == ptr) {
                hook.live[i] = hook.live[--hook.live_count];
                break;
            }
        }
    }
    __real_free(ptr);
}

namespace {

// One window of the hook: allocation fail_at (counted from 0) fails, -1 lets all succeed.
class AllocWindow {
  public:
    explicit AllocWindow(long fail_at = -1) {
        hook = AllocHook{};
        hook.fail_at = fail_at;
        hook.active = true;
    }
    ~AllocWindow() { close(); }
    AllocWindow(const AllocWindow &) = delete;
    AllocWindow &operator=(const AllocWindow &) = delete;

    // Ends the window early, so that assertions after it run unhooked; the figures stay.
    void close() { hook.active = false; }
    long count() const { return hook.count; }
    // Allocations made inside the window and not yet released.
    size_t live() const { return hook.live_count; }
};

} // namespace

namespace {

// HOME=/h, USER=u, X unset, ? holding 0, and the two variables whose values carry quoting.
class Expansion : public testing::Test {
  protected:
    void SetUp() override {
        std::vector<std::string> vars = {
            "HOME=/h", "USER=u", "Q=it's", "V=$HOME", "DQ=\"q\"", "k\x01\t\xff=odd",
        };
        std::vector<char *> envp;
        for (std::string &var : vars)
            envp.push_back(var.data());
        envp.push_back(nullptr);
        env_ = init_env(envp.data());
        ASSERT_NE(env_, nullptr);
        ASSERT_EQ(create_value_by_key_dup("", "$", env_), 0);
        ASSERT_EQ(create_value_by_key_dup("?", "0", env_), 0);
    }
    void TearDown() override {
        ox_lstclear(env_, env_del);
        std::free(env_);
    }

    std::string expand(const char *word) {
        ox::unique_text out(ox_env_filler(env_, word));
        EXPECT_NE(out, nullptr) << word;
        return out ? out.get() : "<null>";
    }

    t_list **env_ = nullptr;
};

TEST_F(Expansion, KeyAndQuoteRules) {
    struct Case {
        const char *word;
        const char *result;
    };
    constexpr Case cases[] = {
        {"$HOME", "/h"},
        {"\"$HOME\"", "\"/h\""},
        {"'$HOME'", "'$HOME'"},
        {"\"$USER\"'$HOME'", "\"u\"'$HOME'"},
        {"$HOME/bin", ""},
        {"\"$HOME\"/bin", "\"/h\"/bin"},
        {"$USER$HOME", "u/h"},
        {"$USER:$HOME", "/h"},
        {"$HOME'x'", ""},
        {"$HOME\"x\"", "/h\"x\""},
        {"$X", ""},
        {"a$Xb", "a"},
        {"$", "$"},
        {"a$", "a$"},
        {"\"$ x\"", "\"$ x\""},
        {"$\"x\"", "$\"x\""},
        {"$$", ""},
        {"$$HOME", "HOME"},
        {"$$$", "$"},
        {"$?", "0"},
        {"$?x", ""},
        {"\"'$USER'\"", "\"'\""},
        {"'\"$USER\"'", "'\"$USER\"'"},
        {"'a'$USER\"b\"", "'a'u\"b\""},
        {"", ""},
        {"plain", "plain"},
        {"$k\x01\t\xff", "odd"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expand(c.word), c.result) << "word: " << c.word;
}

TEST_F(Expansion, InsertedValuesTakePartInTheQuoteState) {
    struct Case {
        const char *word;
        const char *result;
    };
    constexpr Case cases[] = {
        {"$Q", "it's"},
        // A $ right after a value is expanded before any quote state is looked at.
        {"$Q$USER", "it'su"},
        // The inserted single quote puts everything after it in single quotes, up to the
        // end of the word, which then ends inside them.
        {"$Q\"x\"$USER", "it's\"x\"$USER"},
        {"$Q\"$USER\"", "it's\"$USER\""},
        {"$Q$Q", "it'sit's"},
        // Inside double quotes a single quote changes nothing.
        {"\"$Q $USER\"", "\"it's u\""},
        // A value is never scanned again.
        {"$V", "$HOME"},
        {"$V$USER", "$HOMEu"},
        {"$DQ", "\"q\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expand(c.word), c.result) << "word: " << c.word;
}

TEST_F(Expansion, EachFailedAllocationIsReportedOnceAndLeavesNothing) {
    constexpr const char *words[] = {"\"$USER\"'$HOME'", "$Q$USER", "$$$", "a$Xb", "plain"};
    for (const char *word : words) {
        long total = 0;
        {
            AllocWindow window;
            std::free(ox_env_filler(env_, word));
            total = window.count();
        }
        ASSERT_GT(total, 0) << word;
        for (long n = 0; n < total; n++) {
            testing::internal::CaptureStderr();
            AllocWindow window(n);
            char *out = ox_env_filler(env_, word);
            window.close();
            std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(out, nullptr) << word << ", allocation " << n;
            std::free(out);
            EXPECT_EQ(window.live(), 0u) << word << ", allocation " << n;
            EXPECT_EQ(err, "tansy: malloc failed\n") << word << ", allocation " << n;
        }
    }
}

} // namespace
