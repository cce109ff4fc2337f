// The shared library as a host loads it: by path with dlopen, exporting exactly the eight
// functions of its header.
#include "cellgate/cellgate.h"

#include <array>
#include <cstdio>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

namespace {

// The complete export list: NothingElseIsExported compares the library's defined dynamic symbols
// with exactly these.
const std::array<const char*, 8> kExports = {
    "DSStartService", "DSStopService",   "DSGetNextData",        "DSSendData",
    "DSSendControl",  "DSGetModemCount", "DSGetModemByPosition", "DSGetLastError"};

TEST(CellgateExports, DlopenFindsAllEightAndTheyWork) {
    // CELLGATE_LIBRARY is the library path given at build time. RTLD_NOW resolves every symbol at
    // load, so an unresolved dependency fails here.
    void* lib = ::dlopen(CELLGATE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    for (const char* name : kExports)
        EXPECT_NE(::dlsym(lib, name), nullptr) << name;
    auto start = reinterpret_cast<decltype(&DSStartService)>(::dlsym(lib, "DSStartService"));
    auto lastError = reinterpret_cast<decltype(&DSGetLastError)>(::dlsym(lib, "DSGetLastError"));
    auto count = reinterpret_cast<decltype(&DSGetModemCount)>(::dlsym(lib, "DSGetModemCount"));
    ASSERT_TRUE(start && lastError && count);
    // Port 0 is refused, and that sets the last error that the next calls read.
    EXPECT_EQ(start(0), 0);
    char text[100] = {};
    // DSGetLastError returns its buffer. Passing one less than the size keeps the zeroed last byte
    // as the terminator.
    EXPECT_EQ(lastError(text, sizeof text - 1), text);
    EXPECT_STREQ(text, "侦听端口不能为0。");
    EXPECT_EQ(count(), 0);
    // A C++ mangled symbol must not resolve, so C++ names stay hidden from dlsym.
    EXPECT_EQ(::dlsym(lib, "_ZN6lumivo8cellgate12escapeAppendESt4spanIKhLm18446744073709551615EERSt"
                           "6vectorIhSaIhEE"),
              nullptr);
    ::dlclose(lib);
}

TEST(CellgateExports, NothingElseIsExported) {
    // nm prints each defined dynamic symbol as address, type and name, and lines without three
    // fields are skipped.
    std::string cmd = std::string("nm -D --defined-only ") + CELLGATE_LIBRARY;
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::istringstream in(line);
        std::string addr, type, name;
        if (in >> addr >> type >> name) names.insert(name);
    }
    // A nonzero status means nm failed, and the set comparison below would then prove nothing.
    ASSERT_EQ(::pclose(p), 0);
    EXPECT_EQ(names, std::set<std::string>(kExports.begin(), kExports.end()));
}

} // namespace
