// Base64, 32-bit tagged values and the port setting, against hand-computed values.
#include "Sharing/Client/DMAPValues.h"

#include <gtest/gtest.h>

namespace {

TEST(DMAPValuesTest, Base64) {
    struct Case {
        std::string text, encoded;
    } cases[] = {{"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"", ""},
                 {"anyone:p@ss", "YW55b25lOnBAc3M="}, {"\xc3\xa9t\xc3\xa9", "w6l0w6k="}};
    for (const Case& c : cases) {
        EXPECT_EQ(Base64::base64ForString(c.text), c.encoded) << c.text;
        EXPECT_EQ(Base64::stringForBase64(c.encoded).value_or("<none>"), c.text) << c.encoded;
    }
    EXPECT_EQ(Base64::base64ForString(std::string("ab\0cd", 5)), "YWI=");  // up to the NUL
    EXPECT_EQ(Base64::stringForBase64("YWJj\nYWJj").value_or("<none>"), "abc");  // stops at the line break
    EXPECT_EQ(Base64::stringForBase64("YWJjZ").value_or("<none>"), "abc");  // one leftover character: nothing
    EXPECT_FALSE(Base64::stringForBase64("/w=="));  // 0xFF is not UTF-8
}

TEST(DMAPValuesTest, ReadingU32WithItsCode) {
    uint8_t bytes[] = {'m', 's', 't', 't', 0, 0, 0, 2, 0, 0, 0, 200, 'm', 's', 't', 't', 0, 0, 0, 4, 0, 0, 0, 200};
    ShContentBuffer reader(bytes, sizeof bytes, true);
    EXPECT_EQ(DMAP::readU32(reader, 0x6D737474), 4294967295u);  // length 2
    EXPECT_EQ(reader.position(), 12u);
    EXPECT_EQ(DMAP::readU32(reader, 0x6D737474), 200u);
    EXPECT_EQ(DMAP::u32Value("4294967295"), 4294967295u);
}

TEST(DMAPValuesTest, PortText) {
    EXPECT_EQ(DPAP::portNumberFromText("+3"), 8773);
    EXPECT_EQ(DPAP::portNumberFromText("9000"), 9000);
    EXPECT_EQ(DPAP::portNumberFromText(""), 8770);
    EXPECT_EQ(DPAP::portNumberFromText("70000"), 8770);
    EXPECT_EQ(DPAP::netServiceType(), "_dpap._tcp.");
    EXPECT_FALSE(DPAP::isUpdateEnabled());
}

}  // namespace

#include "Sharing/Client/DMAPClientService.h"

namespace {

TEST(DMAPValuesTest, TXTRecord) {
    DMAPClientService plain("dpap", "Service Name", nullptr);
    plain.readTXTRecord({{"txtvers", "1"}, {"Version", "65536"}, {"Machine Name", "Other"},
                         {"Machine ID", "02:12:34:56:78:9A"}, {"Password", "TRUE"}, {"Version", "131072"}});
    EXPECT_EQ(plain.netServiceInfo().protocolMajorVersion, 1);  // the first Version counts
    EXPECT_EQ(plain.netServiceInfo().protocolMinorVersion, 0);
    EXPECT_EQ(plain.name(), "Service Name");  // 1.0 without "KRSh Version": the service's name
    EXPECT_EQ(plain.getMachineID(), 0x02123456789Aull);
    EXPECT_TRUE(plain.isPasswordRequired());

    DMAPClientService ours("dpap", "Service Name", nullptr);
    ours.readTXTRecord({{"Version", "65537"}, {"KRSh Version", "131072"}, {"Machine Name", std::string(300, 'm')},
                        {"Database ID", "zz1F"}, {"Password", "false"}});
    EXPECT_EQ(ours.netServiceInfo().KRShMajorVersion, 2);
    EXPECT_EQ(ours.name(), std::string(255, 'm'));
    EXPECT_EQ(ours.netServiceInfo().databaseID, 0x1Fu);
    EXPECT_FALSE(ours.isPasswordRequired());
    EXPECT_EQ(DMAPClientService::hexValue("123456789abcdef0123"), 0x456789abcdef0123ull);  // low 64 bits
}

}  // namespace
