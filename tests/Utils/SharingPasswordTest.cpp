// The sharing password: the old Base64 value of the defaults moves into the
// keychain on first read, and its key goes only once the keychain holds it.
#include "Utils/SharingPassword.h"
#include "UtilsTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

class SharingPasswordTest : public kr_test::DefaultsFixture {
protected:
    Ref<NSString> key() { return NSString::stringWithUTF8String(kSharingPasswordDefaultsKey); }
    void setLegacy(const char *base64) {
        auto d = NSUserDefaults::standardUserDefaults();
        d->setObject(NSString::stringWithUTF8String(base64), key());
        d->synchronize();
    }
    std::string domainText() {
        std::ifstream in(domainFile()->UTF8String());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    MemoryGenericKeychain keychain;
};

TEST_F(SharingPasswordTest, OldBase64PasswordMovesToTheKeychain) {
    setLegacy("cEBzcw==");  // "p@ss"
    EXPECT_EQ(SharingPasswordRead(keychain).value_or(""), "p@ss");
    EXPECT_EQ(keychain.findGenericPassword(kSharingPasswordService, kSharingPasswordAccount).value_or(""), "p@ss");
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->stringForKey(key()));
    EXPECT_EQ(domainText().find("cEBzcw=="), std::string::npos);
    EXPECT_EQ(domainText().find("p@ss"), std::string::npos);
}

TEST_F(SharingPasswordTest, RefusingKeychainKeepsTheOldKey) {
    setLegacy("cEBzcw==");
    keychain.refuseWrites = true;
    EXPECT_EQ(SharingPasswordRead(keychain).value_or(""), "p@ss");
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->stringForKey(key()));
    EXPECT_FALSE(SharingPasswordWrite(keychain, "new"));
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->stringForKey(key()));
}

TEST_F(SharingPasswordTest, WriteAndClear) {
    EXPECT_FALSE(SharingPasswordRead(keychain));
    EXPECT_TRUE(SharingPasswordWrite(keychain, "secret"));
    EXPECT_EQ(SharingPasswordRead(keychain).value_or(""), "secret");
    EXPECT_EQ(domainText().find("secret"), std::string::npos);
    EXPECT_TRUE(SharingPasswordWrite(keychain, ""));
    EXPECT_FALSE(SharingPasswordRead(keychain));
}

}  // namespace
