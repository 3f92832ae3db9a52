// env_fixture.h - a test fixture that holds an environment store as start-up leaves it.
//
// A derived fixture's SetUp calls build_env with the process variables it wants; the store
// then also holds the shell's own entries, "" with "$" (so that a lone dollar stays) and "?"
// with "0". A failure on the way ends the test before its body runs.
#ifndef TANSY_TESTS_ENV_FIXTURE_H
#define TANSY_TESTS_ENV_FIXTURE_H

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tansy.h"

class EnvFixture : public testing::Test {
  protected:
    // vars are NAME=VALUE texts, as the process environment gives them.
    void build_env(std::vector<std::string> vars) {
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
        if (env_ == nullptr)
            return;
        ox_lstclear(env_, env_del);
        std::free(env_);
    }

    t_list **env_ = nullptr;
};

#endif
