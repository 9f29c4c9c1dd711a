#include "Utils/ICUWrapper.h"
#include "Utils/VistroAdditions.h"
#include "UtilsTestSupport.h"

#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSNumber.h"

#include <regex>

namespace {

std::string s(const Ref<NSString> &text) { return text ? text->UTF8String() : "(nil)"; }

class VistroAdditionsTest : public kr_test::DefaultsFixture {
protected:
    void SetUp() override {
        DefaultsFixture::SetUp();
        resetObjectLog();
    }
    void TearDown() override {
        resetObjectLog();
        DefaultsFixture::TearDown();
    }
    void withArguments(const std::vector<std::string> &arguments) {
        NSUserDefaults::setArguments(arguments);
        NSUserDefaults::resetStandardUserDefaults();
    }
};

}  // namespace

TEST_F(VistroAdditionsTest, SilentUntilAPrefixIsSetWithTheSwitchOn) {
    auto object = "receiver"_ns;
    testing::internal::CaptureStdout();
    logWithFormat(object.get(), "hidden %d"_ns, 1);
    errorInMethod(object.get(), SEL("save:"), "failed"_ns);
    setObjectLogProcessPrefix("P"_ns);  // the switch is off: still silent
    logWithFormat(object.get(), "hidden %d"_ns, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    resetObjectLog();
    withArguments({"test", "-NSObjectLog", "YES"});
    testing::internal::CaptureStdout();
    setObjectLogProcessPrefix("P"_ns);
    logWithFormat(object.get(), "value %d"_ns, 5);
    logWithFormat(object.get(), "%@"_ns, "100%d literal"_ns);
    logAtLevel(object.get(), 2, nullptr);
    logInvocationOfMethodWithFormat(NSString::classObject(), SEL("assureDefaults"), "%@"_ns, "YES"_ns);
    errorInMethod(object.get(), SEL("save:"), "failed"_ns);
    const std::string out = testing::internal::GetCapturedStdout();

    const std::string id = s(logId(object.get()));
    const std::string classId = s(logId(NSString::classObject()));
    EXPECT_TRUE(std::regex_match(classId, std::regex("[0-9a-f]{8}\\.00000000 NSString"))) << classId;
    const std::string expected = "P00000000.00000000 NSObjectLog YES\n"
                                 "P" + id + " value 5\n"
                                 "P" + id + " 100%d literal\n"
                                 "P" + id + "         nil\n"
                                 "P" + classId + " assureDefaults YES\n"
                                 "P" + id + " error save: failed\n";
    EXPECT_EQ(out, expected);
}

TEST_F(VistroAdditionsTest, DefaultsLookupPrefersTheCommandLine) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject("YES"_ns, "Upper"_ns);
    defaults->setObject("yes"_ns, "Lower"_ns);
    defaults->setObject(NSNumber::numberWithBool(true), "Number"_ns);
    defaults->setObject("stored"_ns, "Both"_ns);
    defaults->synchronize();
    EXPECT_TRUE(boolForDefaultsKey("Upper"_ns));
    EXPECT_FALSE(boolForDefaultsKey("Lower"_ns));
    EXPECT_FALSE(boolForDefaultsKey("Number"_ns));
    EXPECT_FALSE(boolForDefaultsKey("Missing"_ns));
    EXPECT_EQ(s(kr_cast<NSString>(objectForKestroDefaultsKey("Both"_ns))), "stored");

    withArguments({"test", "-Both", "given"});
    EXPECT_EQ(s(kr_cast<NSString>(objectForDefaultsKey("Both"_ns, "vnd.zenta.Kestro"_ns))), "given");
    setDefaultsDomainName("vnd.zenta.Kestro"_ns);
    EXPECT_EQ(s(kr_cast<NSString>(objectForDefaultsKey("Both"_ns))), "given");
    EXPECT_EQ(s(kr_cast<NSString>(objectForDefaultsKey("Upper"_ns))), "YES");
    setDefaultsDomainName(nullptr);
}

TEST_F(VistroAdditionsTest, ExceptionsClocksAndHosts) {
    try {
        raiseExceptionInMethod(NSString::classObject(), SEL("bar:"), "X"_ns);
        FAIL() << "no exception";
    } catch (const NSExceptionError &e) {
        EXPECT_EQ(s(e.name()), "X");
        EXPECT_EQ(s(e.exception()->reason()), "X NSString.bar:");
    }
    EXPECT_TRUE(std::regex_match(s(objectLogTimeString()), std::regex("[01][0-9]:[0-5][0-9]:[0-5][0-9]\\.[0-9]{3}")));
    EXPECT_GT(objectLogHostName()->length(), 0u);
    EXPECT_TRUE(isRunningInMainThread());
}

TEST(ICUWrapperTest, CalendarNamesFromTheResources) {
    auto german = CopyCalendarNamesFromICU("de_DE"_ns, "monthNames", "wide", "narrow");
    ASSERT_TRUE(german);
    ASSERT_GE(german->count(), 12u);
    EXPECT_EQ(s(kr_cast<NSString>(german->objectAtIndex(2))), "März");
    auto narrow = CopyCalendarNamesFromICU("ja_JP"_ns, "dayNames", "narrow", "wide");
    ASSERT_TRUE(narrow);
    EXPECT_EQ(s(kr_cast<NSString>(narrow->objectAtIndex(0))), "日");
    // Another calendar named in the locale: its own month names.
    auto hebrew = CopyCalendarNamesFromICU("en_US@calendar=hebrew"_ns, "monthNames", "wide", nullptr);
    ASSERT_TRUE(hebrew);
    EXPECT_EQ(s(kr_cast<NSString>(hebrew->objectAtIndex(0))), "Tishri");
    EXPECT_EQ(s(kr_cast<NSString>(CopyWideMonthNames("en_US"_ns)->objectAtIndex(11))), "December");
    EXPECT_FALSE(CopyCalendarNamesFromICU("en_US"_ns, "noSuchTable", "wide", nullptr));
    EXPECT_TRUE(ICUWrapper::sharedICUWrapper());
}
