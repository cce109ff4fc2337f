/*
 * Checks lumivo-cli exit codes: 2 for a missing or unknown command, 0 for --help.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

using lumivo::test::runCli;

TEST(CliBasics, UsageMistakesExitWithTwo) {
    EXPECT_EQ(runCli({}).exitCode, 2);
    EXPECT_EQ(runCli({"no-such-command"}).exitCode, 2);
}

TEST(CliBasics, HelpExitsWithZero) { EXPECT_EQ(runCli({"--help"}).exitCode, 0); }
