// The records the commands exchange: version bytes, clock, temperature, file information block.
#include "comm/channel/records.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace lumivo;

TEST(Records, VersionLayouts) {
    const std::uint8_t current[8] = {0, 0x62, 0x01, 0x02, 0x02, 0x01, 0x01, 0x03};
    VersionInfo v = DecodeVersion(current, 8);
    EXPECT_TRUE(v.current);
    EXPECT_EQ(v.bios, 102);
    EXPECT_EQ(v.logic, 201);
    EXPECT_EQ(v.app, 103);
    // In both layouts appWord is bytes 6 and 7 read high byte first: 0x01,0x03 gives 0x0103 and
    // 0x05,0x16 gives 0x0516.
    EXPECT_EQ(v.appWord, 0x0103);
    const std::uint8_t old[8] = {0, 0, 0x31, 0x22, 0x03, 0x04, 0x05, 0x16};
    v = DecodeVersion(old, 8);
    EXPECT_FALSE(v.current);
    EXPECT_EQ(VersionText(v), "1.2.3.4.5.6");
    EXPECT_EQ(v.appWord, 0x0516);
    EXPECT_EQ(DecodeVersion(old, 7).appWord, 0); // too short: nothing read
}

TEST(Records, ClockText) {
    const auto c = ParseClockText("2026-12-13 02:30:59");
    ASSERT_TRUE(c);
    // ClockRecord holds second, minute, hour, weekday, day, month and two-digit year, in that
    // order.
    EXPECT_EQ(*c, (ClockRecord{59, 30, 2, 0, 13, 12, 26})); // a Sunday
    EXPECT_EQ(ClockText(*c), "2026-12-13 02:30:59");
    // Each of these must be refused: 30 February, month 13, a year before the accepted range,
    // unpadded fields, a T separator and empty text.
    for (const char* bad : {"2026-02-30 00:00:00", "2026-13-01 00:00:00", "1999-01-01 00:00:00",
                            "2026-1-1 0:0:0", "2026-12-13T02:30:59", ""})
        EXPECT_FALSE(ParseClockText(bad)) << bad;
}

TEST(Records, TemperatureCoding) {
    struct {
        double value;
        std::uint8_t a, b;
    } table[] = {{25.0, 0x01, 0x90}, {-3.5, 0x80, 0x35}, {0.0, 0, 0}, {100.9, 0x06, 0x49}};
    for (const auto& t : table) {
        std::uint8_t enc[2];
        EncodeTemperatureValue(t.value, enc);
        EXPECT_EQ(enc[0], t.a) << t.value;
        EXPECT_EQ(enc[1], t.b) << t.value;
        EXPECT_DOUBLE_EQ(DecodeTemperatureValue(enc), t.value);
    }
    // A present flag, the 25.0 bytes, a Fahrenheit value of 77.0, then one byte combining 0x40,
    // 0x80 and the amount 5, read as -5 in Fahrenheit; TemperatureAdjustItem writes that same 0xC5
    // at index 4.
    const std::uint8_t rec[6] = {1, 0x01, 0x90, 0x04, 0xD0, 0x40 | 0x80 | 5};
    const TemperatureInfo info = DecodeTemperature(rec, 6);
    EXPECT_TRUE(info.present);
    EXPECT_DOUBLE_EQ(info.celsius, 25.0);
    EXPECT_DOUBLE_EQ(info.fahrenheit, 77.0);
    EXPECT_EQ(info.adjustAmount, -5);
    EXPECT_TRUE(info.adjustFahrenheit);
    EXPECT_EQ(TemperatureAdjustItem(-5, true), (std::array<std::uint8_t, 6>{0, 4, 0, 0, 0xC5, 0}));
}

TEST(Records, FileInformationBlock) {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 13;
    t.tm_hour = 2;
    t.tm_min = 3;
    t.tm_sec = 4;
    t.tm_isdst = -1;
    // mktime reads tm as local time: tm_year 126 and tm_mon 11 mean December 2026, which the block
    // stores as 26, 12 and 13, with second 4 at byte 5.
    const std::time_t when = std::mktime(&t);
    std::uint8_t digest[16];
    for (int i = 0; i < 16; ++i)
        digest[i] = static_cast<std::uint8_t>(i + 1);
    const auto b = MakeFileInfoBlock(when, digest);
    EXPECT_EQ(b[0], 26);
    EXPECT_EQ(b[1], 12);
    EXPECT_EQ(b[2], 13);
    EXPECT_EQ(b[5], 4);
    // With a digest, bytes 6 to 9 hold the text md5:, byte 25 holds 16 and bytes 26 to 29 stay
    // zero; without one, bytes 6 to 29 are all zero.
    EXPECT_EQ(std::memcmp(b.data() + 6, "md5:", 4), 0);
    EXPECT_EQ(b[25], 16);
    for (std::size_t i = 26; i < 30; ++i)
        EXPECT_EQ(b[i], 0);
    EXPECT_TRUE(FileInfoHasDigest(b.data()));
    const auto plain = MakeFileInfoBlock(when, nullptr);
    EXPECT_FALSE(FileInfoHasDigest(plain.data()));
    for (std::size_t i = 6; i < 30; ++i)
        EXPECT_EQ(plain[i], 0);
    std::tm old{};
    old.tm_year = 99;
    old.tm_mday = 1;
    old.tm_isdst = -1;
    EXPECT_EQ(MakeFileInfoBlock(std::mktime(&old), nullptr)[0], 0); // years up to 2000 give 0
}

TEST(Records, ListingRecordAndItsTimeText) {
    std::uint8_t rec[200] = {};
    std::memcpy(rec, "a.lpb", 5);
    rec[45] = 20;
    rec[46] = 26;
    rec[47] = 12;
    rec[48] = 13;
    rec[49] = 2;
    rec[50] = 3;
    rec[51] = 4;
    // The size 0x2710, stored low byte first, is 10000.
    rec[52] = 0x10;
    rec[53] = 0x27;
    const CFileInfo f = FileInfoFromRecord(rec, 200);
    EXPECT_EQ(f.name, "a.lpb");
    EXPECT_EQ(f.size, 10000u);
    // date packs the fields as year × 65536 + month × 256 + day.
    EXPECT_EQ(f.date, 2026u * 65536 + 12 * 256 + 13);
    EXPECT_EQ(FileInfoTimeText(f), "2026.12.13 02:03:04");
}
