// The pure parts of the device search: answer lines, IPv4 texts, address lists, the wire
// format, the sort key and what the screen editor takes from a chosen row.
#include "comm/finder/device_search.h"
#include "comm/finder/finder_dialog_rules.h"
#include "comm/finder/finder_info.h"
#include "comm/finder/finder_wire.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace lumivo;
using Bytes = std::vector<std::uint8_t>;

TEST(FinderLine, FieldsByTabsAndMissingOnesEmpty) {
    struct Case {
        std::string line;
        CFinderInfo want;
    };
    // The NUL case gives the length 13 explicitly because a string built from a plain literal
    // would stop at the NUL, and the byte would never reach the parser.
    const Case cases[] = {
        {"192.168.1.50\t00-11-22-33-44-55\tLED01", {"192.168.1.50", "00-11-22-33-44-55", "LED01"}},
        {"192.168.1.50\t00-11-22-33-44-55", {"192.168.1.50", "00-11-22-33-44-55", ""}},
        {"192.168.1.50", {"192.168.1.50", "", ""}},
        {"", {"", "", ""}},
        {"1.2.3.4\t\tID", {"1.2.3.4", "", "ID"}},
        {"1.2.3.4\tM\tID\textra\tmore", {"1.2.3.4", "M", "ID"}},
        {"1.2.3.4\tM\tID\r\n", {"1.2.3.4", "M", "ID"}},
        {"1.2.3.4\tM\tID\nsecond line", {"1.2.3.4", "M", "ID"}},
        {std::string("1.2.3.4\tM\0\tID", 13), {"1.2.3.4", "M", ""}},
        {"\t\t", {"", "", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseFinderLine(c.line), c.want) << c.line;
}

// FormatFinderLine joins the fields with tabs and turns each tab, CR or LF inside a field into a
// space. So "00\t11" becomes "00 11" and "\r\n" becomes two spaces, and parsing the result gives
// the same three fields back instead of more or fewer.
TEST(FinderLine, FormattingKeepsTheFieldsApart) {
    const CFinderInfo odd{"127.0.0.2", "00\t11", "id\r\nwith breaks"};
    EXPECT_EQ(FormatFinderLine(odd), "127.0.0.2\t00 11\tid  with breaks");
    EXPECT_EQ(ParseFinderLine(FormatFinderLine(odd)).deviceId, "id  with breaks");
    const CFinderInfo plain{"10.0.0.1", "AA", ""};
    EXPECT_EQ(ParseFinderLine(FormatFinderLine(plain)), plain);
}

TEST(FinderIpv4, OnlyExactDottedQuads) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"192.168.1.50", true, 0xC0A80132},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"127.0.0.200", true, 0x7F0000C8},
        {"1.2.3", false, 0},
        {"1.2.3.4.", false, 0},
        {"256.1.1.1", false, 0},
        {"1.2.3.4444", false, 0},
        {" 1.2.3.4", false, 0},
        {"1..3.4", false, 0},
        {"", false, 0},
        {"a.b.c.d", false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t v = 0;
        EXPECT_EQ(ReadIpv4(c.text, v), c.ok) << c.text;
        // The value is compared only for accepted texts. What a rejected text leaves in v is not
        // part of the rule.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(FinderAddresses, ListsAndRanges) {
    std::vector<std::uint32_t> a;
    ASSERT_TRUE(ParseSearchAddresses("127.0.0.1-127.0.0.200", a));
    ASSERT_EQ(a.size(), 200u);
    EXPECT_EQ(a.front(), 0x7F000001u);
    EXPECT_EQ(a.back(), 0x7F0000C8u);
    // Blanks around items; an address named twice is searched once, in first-named order.
    ASSERT_TRUE(ParseSearchAddresses(" 127.0.0.3 - 127.0.0.4 ,127.0.0.9, 127.0.0.4", a));
    EXPECT_EQ(a, (std::vector<std::uint32_t>{0x7F000003, 0x7F000004, 0x7F000009}));
    // A range counts through the address as one number, so .0.255, .1.0 and .1.1 make three
    // entries.
    ASSERT_TRUE(ParseSearchAddresses("127.0.0.255-127.0.1.1", a));
    EXPECT_EQ(a.size(), 3u);
    EXPECT_TRUE(IsLoopbackOnly(a));
    // The broadcast search text becomes the single entry 0xFFFFFFFF, which is not loopback.
    ASSERT_TRUE(ParseSearchAddresses(std::string(kBroadcastSearchAddress), a));
    EXPECT_EQ(a, std::vector<std::uint32_t>{0xFFFFFFFF});
    EXPECT_FALSE(IsLoopbackOnly(a));

    // The bad texts are: empty, a trailing comma, a reversed range, an open range, a host name,
    // the whole address space and a semicolon separator. Each one must fail with a message and
    // leave the list as it was.
    const std::vector<std::uint32_t> before = a;
    for (const char* bad : {"", "127.0.0.1,", "127.0.0.9-127.0.0.1", "127.0.0.1-", "localhost",
                            "0.0.0.0-255.255.255.255", "127.0.0.1;127.0.0.2"}) {
        const Status s = ParseSearchAddresses(bad, a);
        EXPECT_FALSE(s) << bad;
        EXPECT_FALSE(s.error.empty()) << bad;
        EXPECT_EQ(a, before) << "a failed parse leaves the list alone: " << bad;
    }
}

TEST(FinderWire, RequestAndAnswerBytes) {
    // The request is 12 bytes: four magic bytes, a version byte, kind byte 1, two zero bytes and
    // the nonce in little-endian order.
    const auto request = finder::MakeRequest(0x11223344);
    EXPECT_EQ(Bytes(request.begin(), request.end()),
              (Bytes{'L', 'V', 'F', 'D', 1, 1, 0, 0, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(finder::ParseRequest(request), 0x11223344u);

    const Bytes answer = finder::AnswerDatagram(request, "127.0.0.2\tM\tID");
    ASSERT_EQ(answer.size(), 12u + 14u);
    EXPECT_EQ(answer[5], 2);
    EXPECT_EQ(finder::ParseAnswer(answer, 0x11223344), std::string_view("127.0.0.2\tM\tID"));
    // A stale answer (another nonce) and a request are not answers to this search.
    EXPECT_FALSE(finder::ParseAnswer(answer, 0x11223345));
    EXPECT_FALSE(finder::ParseAnswer(request, 0x11223344));
    // An answer is not a request, so controllers never answer each other.
    EXPECT_TRUE(finder::AnswerDatagram(answer, "x").empty());

    // The line is cut so an answer stays one small datagram.
    const std::string longLine(2000, 'x');
    // The 2000-character line is cut to kMaxLineSize, so the answer is the 12-byte header plus
    // that many bytes.
    EXPECT_EQ(finder::MakeAnswer(1, longLine).size(), 12u + finder::kMaxLineSize);

    // Damaged headers: short, other magic, other version, other kind.
    for (std::size_t i : {0u, 3u, 4u, 5u}) {
        Bytes bad(request.begin(), request.end());
        bad[i] ^= 0x40;
        EXPECT_FALSE(finder::ParseRequest(bad)) << i;
    }
    EXPECT_FALSE(finder::ParseRequest(Bytes(request.begin(), request.begin() + 11)));
    EXPECT_FALSE(finder::ParseAnswer(Bytes{}, 0));
}

// The ip comes from reading the row's address text and is 0 when the text is not an address.
// idText is the device id, or the MAC when the id is empty, cut to 30 characters, so 40 'd's
// become 30.
TEST(FinderChoice, WhatTheScreenEditorTakes) {
    struct Case {
        CFinderInfo row;
        std::uint32_t ip;
        std::string idText;
    };
    const Case cases[] = {
        {{"192.168.1.50", "00-11-22-33-44-55", "LED01"}, 0xC0A80132, "LED01"},
        {{"192.168.1.51", "00-11-22-33-44-56", ""}, 0xC0A80133, "00-11-22-33-44-56"},
        {{"10.0.0.1", "M", std::string(40, 'd')}, 0x0A000001, std::string(30, 'd')},
        {{"not an address", "", ""}, 0, ""},
    };
    for (const Case& c : cases) {
        const FinderChoice got = ChoiceForRoute(c.row);
        EXPECT_EQ(got.ip, c.ip) << c.row.ip;
        EXPECT_EQ(got.idText, c.idText) << c.row.ip;
    }
}

TEST(FinderSortKey, TheAddressAsAHostOrderNumber) {
    // As text "10..." < "192..." < "9..."; as numbers 9 < 10 < 192.
    EXPECT_LT(FinderSortKey("9.255.255.255"), FinderSortKey("10.0.0.0"));
    EXPECT_LT(FinderSortKey("10.0.0.2"), FinderSortKey("10.0.0.10"));
    EXPECT_LT(FinderSortKey("10.0.0.10"), FinderSortKey("192.168.1.50"));
    // Text that is not an address gets key 0, so such rows sort before every real address.
    EXPECT_EQ(FinderSortKey("garbage"), 0u);
}
