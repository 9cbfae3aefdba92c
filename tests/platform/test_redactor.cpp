#include <gtest/gtest.h>

#include <regex>

#include "platform/Secrets.h"

using namespace platform;

TEST(Redactor, ShapesOfEachKind)
{
    const TRedactor r({1, 2});
    const std::string serial = r.token(pkSerial, "S3Z9NB0K");
    EXPECT_TRUE(std::regex_match(serial, std::regex("serial-[0-9a-f]{8}"))) << serial;
    const std::string ip = r.token(pkIpAddress, "192.168.1.7"), ip6 = r.token(pkIpAddress, "fe80::1");
    const std::string mac1 = r.token(pkMacAddress, "aa:bb:cc:dd:ee:ff"), mac2 = r.token(pkMacAddress, "11:22:33:44:55:66");
    const struct {
        TPersonalKind kind;
        std::string in, out;
    } rows[] = {
        {pkSerial, "S3Z9NB0K", serial},
        {pkSerial, "  S3Z9NB0K \n", serial},  // blanks are no part of the value
        {pkSerial, "", ""},
        {pkSerial, serial, serial},  // a token stays itself: a redacted recording hidden again
        {pkIpAddress, ip + "/24", ip + "/24"},
        {pkSerial, "   ", "   "},
        {pkNone, "S3Z9NB0K", "S3Z9NB0K"},
        {pkIpAddress, "192.168.1.7/24", ip + "/24"},  // the prefix length stays
        {pkIpAddress, "192.168.1.7, fe80::1%eth0/64", ip + ", " + ip6 + "%eth0/64"},
        {pkMacAddress, "aa:bb:cc:dd:ee:ff\r\n11:22:33:44:55:66", mac1 + "\r\n" + mac2},
        {pkIpAddress, "192.168.1.7:443", ip + ":443"},  // endpoints keep their port
        {pkIpAddress, "[fe80::1%eth0]:22", "[" + ip6 + "%eth0]:22"},
        {pkIpAddress, "127.0.0.1:631, [::1]:53, 0.0.0.0, ::", "127.0.0.1:631, [::1]:53, 0.0.0.0, ::"},
        {pkPrinterUri, "ipp://alice:secret@10.0.0.5/printers/x", "ipp://" + r.token(pkPrinterUri, "alice:secret@10.0.0.5/printers/x")},
        {pkPrinterUri, "usb:/Vendor/Model?serial=123", "usb:" + r.token(pkPrinterUri, "/Vendor/Model?serial=123")},
    };
    for (const auto& row : rows)
        EXPECT_EQ(r.redact(row.kind, row.in), row.out) << row.in;

    // Equal values are equal within a key, and tell nothing across keys or kinds.
    EXPECT_EQ(TRedactor({1, 2}).redact(pkSerial, "S3Z9NB0K"), serial);
    EXPECT_NE(TRedactor({1, 3}).redact(pkSerial, "S3Z9NB0K"), serial);
    EXPECT_NE(TRedactor().redact(pkSerial, "S3Z9NB0K"), TRedactor().redact(pkSerial, "S3Z9NB0K"));
    EXPECT_NE(r.token(pkUserName, "x").substr(5), r.token(pkHostName, "x").substr(5));
    EXPECT_NE(r.token(pkSerial, "A"), r.token(pkSerial, "B"));
    for (const auto& k : kPersonalKinds)
        EXPECT_EQ(static_cast<int>(k.kind), static_cast<int>(&k - kPersonalKinds));
}

// The published test vector of SipHash-2-4 (key 00..0f, message 00..0e).
TEST(Redactor, SipHashVector)
{
    std::string msg;
    for (int i = 0; i < 15; ++i)
        msg += static_cast<char>(i);
    EXPECT_EQ(sipHash24({0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL}, msg), 0xa129ca6149be45e5ULL);
    EXPECT_EQ(sipHash24({0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL}, ""), 0x726fdb47dd0e0e31ULL);
}
