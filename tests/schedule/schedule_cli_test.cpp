// The schedule commands through the real lumivo-cli.
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lumivo {
namespace {

using test::readFile;
using test::runCli;
using test::TempDir;
using test::writeFile;

std::vector<std::string> addArgs(const TempDir& dir, std::vector<std::string> extra) {
    std::vector<std::string> args{"--data",    dir.path().string(),      "schedule",
                                  "add",       (dir / "a.rsh").string(), "--today",
                                  "2024-01-01"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(ScheduleCli, AddDumpAndControllerFile) {
    TempDir dir;
    auto r = runCli(addArgs(dir, {"--program-count", "4", "--grade", "2", "--days", "12345",
                                  "--from", "2024-01-01", "--time-from", "08:00", "--time-to",
                                  "18:00", "--programs", "1,3"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = runCli(addArgs(dir, {"--relation", "or", "--days", "1", "--programs", "4"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;

    r = runCli({"schedule", "dump", (dir / "a.rsh").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["PRGCNT"], 4);
    ASSERT_EQ(j["SCHCNT"], 2);
    EXPECT_EQ(j["entries"][0]["ITEM"], "1200+_12345_20240101209912310800001800001010");
    EXPECT_EQ(j["entries"][1]["week"], "^_1_____");
    EXPECT_EQ(j["entries"][1]["programs"], nlohmann::json::array({4}));

    r = runCli({"schedule", "rsf", (dir / "a.rsh").string(), (dir / "0001.rsf").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string rsf = readFile(dir / "0001.rsf");
    ASSERT_EQ(rsf.size(), 16u + 2 * 15u);
    EXPECT_EQ(rsf.substr(0, 8), std::string("RS\x01\x00\x00\x04\x00\x02", 8));
    EXPECT_EQ(rsf.substr(16, 15),
              std::string("\x21\x3E\x18\x01\x01\x63\x0C\x1F\x08\x00\x00\x12\x00\x00\xA0", 15));
}

TEST(ScheduleCli, RunschBlankDecidesTheDefaultPrograms) {
    TempDir dir;
    writeFile(dir / "Lumivox.ini", "[CUSTOM]\r\nRunsch Blank=1\r\n");
    auto r = runCli(addArgs(dir, {"--program-count", "3"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["entries"][0]["programs"], nlohmann::json::array());
    // "Select All" stores 0, so the next item defaults to every program.
    r = runCli(addArgs(dir, {"--programs", "all"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(readFile(dir / "Lumivox.ini").find("Runsch Blank=0"), std::string::npos);
    r = runCli(addArgs(dir, {}));
    EXPECT_EQ(nlohmann::json::parse(r.out)["entries"][2]["programs"],
              nlohmann::json::array({1, 2, 3}));
}

TEST(ScheduleCli, RefusesInvalidItemsAndKeepsTheFile) {
    TempDir dir;
    ASSERT_EQ(runCli(addArgs(dir, {"--program-count", "2"})).exitCode, 0);
    const std::string before = readFile(dir / "a.rsh");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"--from", "2024-05-01", "--to", "2024-04-30"},
         1,
         "The end date less than the begin date"},
        {{"--to", "2023-06-30", "--from", "2023-01-01"}, 1, "The end date less than today"},
        {{"--days", "none"}, 1, "not valid"},
        {{"--to", "2100-01-01"}, 1, "not valid"},
        {{"--time-to", "24:00"}, 1, "not valid"},
        {{"--from", "2024-13-01"}, 1, "not valid"},
        {{"--from", "yesterday"}, 2, "YYYY-MM-DD"},
        {{"--grade", "10"}, 2, "--grade"},
        {{"--days", "7"}, 2, "--days"},
        {{"--relation", "xor"}, 2, "--relation"},
        {{"--programs", "1;2"}, 2, "--programs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const auto r = runCli(addArgs(dir, c.args));
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(readFile(dir / "a.rsh"), before);
    }
    EXPECT_EQ(runCli({"schedule", "dump", (dir / "missing.rsh").string()}).exitCode, 1);
}

TEST(ScheduleCli, TooManyColumnsForTheControllerFile) {
    TempDir dir;
    std::string entry = "1000+0123456" + std::string(28, '0') + std::string(1025, '1');
    writeFile(dir / "big.rsh", "[RUNSCH]\r\nVERSION=1\r\nPRGCNT=1025\r\nSCHCNT=1\r\nATTRIB=1\r\n"
                               "ITEM0=" +
                                   entry + "\r\n");
    writeFile(dir / "big.rsf", "old");
    const auto r =
        runCli({"schedule", "rsf", (dir / "big.rsh").string(), (dir / "big.rsf").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("at most 1024"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir / "big.rsf"), "old"); // refused before anything is touched
}

TEST(ScheduleCli, WhatPlaysAtAMoment) {
    TempDir dir;
    const std::string data = dir.path().string();
    ASSERT_EQ(runCli({"--data", data, "screens", "default"}).exitCode, 0);
    ASSERT_EQ(
        runCli({"--data", data, "doc", "--screen", "1", "add", "program", "--ref", "0"}).exitCode,
        0);
    const std::string ldt = (dir / "work" / "av0001.ldt").string();
    const std::string rsh = (dir / "work" / "av0001.rsh").string();
    // Workdays 08:00 to 18:00 the second program; a grade 3 OR entry for Sundays the first.
    ASSERT_EQ(runCli({"--data", data, "schedule", "add", rsh, "--program-count", "2", "--days",
                      "12345", "--time-from", "08:00", "--time-to", "18:00", "--programs", "2",
                      "--today", "2024-01-01", "--no-play-all"})
                  .exitCode,
              0);
    ASSERT_EQ(runCli({"--data", data, "schedule", "add", rsh, "--grade", "3", "--relation", "or",
                      "--days", "0", "--from", "2030-01-01", "--to", "2030-01-01", "--programs",
                      "1", "--today", "2024-01-01"})
                  .exitCode,
              0);
    struct Case {
        const char* time;
        std::vector<int> programs;
        const char* source;
    } cases[] = {
        {"2024-01-01 09:00:00", {2}, "entries"},                   // a Monday
        {"2024-01-01 18:00:00", {}, "undefined time, no program"}, // the end is not included
        {"2024-01-07 12:00:00", {1}, "entries"},                   // a Sunday
        {"2030-01-01 12:00", {1}, "entries"},                      // the date, a Tuesday
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const auto r = runCli({"schedule", "at", rsh, "--playbill", ldt, "--time", c.time});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto j = nlohmann::json::parse(r.out);
        std::vector<int> got;
        for (const auto& p : j["programs"])
            got.push_back(p["program"]);
        EXPECT_EQ(got, c.programs);
        EXPECT_EQ(j["source"], c.source);
    }
    EXPECT_EQ(runCli({"schedule", "at", rsh, "--playbill", ldt, "--time", "2024-02-30"}).exitCode,
              2);
    EXPECT_EQ(
        runCli({"schedule", "at", rsh, "--playbill", ldt, "--time", "2024-01-01 25:00"}).exitCode,
        2);
    EXPECT_EQ(
        runCli({"schedule", "at", rsh, "--playbill", rsh, "--time", "2024-01-01 10:00"}).exitCode,
        1);
}

} // namespace
} // namespace lumivo
