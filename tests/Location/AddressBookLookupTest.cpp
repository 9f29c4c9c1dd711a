// The address book as places: vCards written here as plain text, read into
// address dictionaries named after their cards, queried by name.
#include "Location/AddressBookLookup.h"
#include "Location/LocationCommon.h"

#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/model/ModelFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char *kCards =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:me-1\r\nN:Owner;Olga;;;\r\nFN:Olga Owner\r\n"
    "ADR;TYPE=HOME:;;1 Main St;Springfield;IL;62701;USA\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:john\r\nN:Smith;John;;;\r\nFN:John Smith\r\nNICKNAME:Jack\r\n"
    "ADR;TYPE=HOME:;;;Boston;MA;;USA\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:joan\r\nN:;Joan;;;\r\nFN:Joan\r\nADR:;;;;;;France\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:acme\r\nFN:Acme\r\nORG:Acme Works\r\nADR:;;;Lyon;;;\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:noaddress\r\nN:Nobody;Ned;;;\r\nFN:Ned\r\nEND:VCARD\r\n";

class AddressBookLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fixtures::makeTempFolder("kraddresses");
        setenv("HOME", root.c_str(), 1);
        setenv("KR_DEFAULTS_ROOT", (root + "/defaults").c_str(), 1);
        NSUserDefaults::resetStandardUserDefaults();
        std::filesystem::create_directories(root + "/cards");
        std::ofstream(root + "/cards/all.vcf", std::ios::binary) << kCards;
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject(NSString::stringWithUTF8String((root + "/cards").c_str()), "AddressBookFolder"_ns);
        defaults->setObject("me-1"_ns, "AddressBookMeUID"_ns);
    }
    void TearDown() override {
        NSUserDefaults::resetStandardUserDefaults();
        fixtures::removeTree(root);
    }
    std::vector<std::string> names(const Ref<NSArray> &found) {
        std::vector<std::string> out;
        for (const id &d : *found) out.push_back(kr_cast<NSString>(kr_cast<NSDictionary>(d)->objectForKey("Person"_ns))->UTF8String());
        return out;
    }
    int accuracy(const Ref<NSArray> &found) {
        return kr_cast<NSNumber>(kr_cast<NSDictionary>(found->objectAtIndex(0))->objectForKey("Accuracy"_ns))->intValue();
    }

    std::string root;
    Ref<AddressBookLookup> lookup = makeRef<AddressBookLookup>();
};

TEST_F(AddressBookLookupTest, NamesMatchByPrefixOrExactlyIgnoringCase) {
    EXPECT_EQ(names(lookup->addressBookLookup("jo"_ns, false)), (std::vector<std::string>{"John Smith ", "Joan "}));
    EXPECT_TRUE(names(lookup->addressBookLookup("jo"_ns, true)).empty());
    EXPECT_TRUE(names(lookup->addressBookLookup("John Smith"_ns, true)).empty());  // stored with a trailing space
    EXPECT_EQ(names(lookup->addressBookLookup("JACK"_ns, true)), std::vector<std::string>{"Jack"});  // the nickname's entry
    EXPECT_EQ(names(lookup->addressBookLookup("Ned"_ns, false)), std::vector<std::string>{});     // no address
}

TEST_F(AddressBookLookupTest, AccuracyFollowsTheMostPreciseFieldAndOrganisationsAreNamedAsSuch) {
    Ref<NSArray> acme = lookup->addressBookLookup("Acme Works"_ns, true);
    ASSERT_EQ(acme->count(), 1u);
    EXPECT_EQ(accuracy(acme), 4);
    Ref<NSArray> joan = lookup->addressBookLookup("Joan"_ns, false);
    EXPECT_EQ(accuracy(joan), 1);
    EXPECT_EQ(std::string(AddressBookLookup::_addressEntryString(kr_cast<NSDictionary>(joan->objectAtIndex(0)), "USA"_ns)->UTF8String()),
              "France");
    Ref<NSArray> john = lookup->addressBookLookup("John"_ns, false);
    EXPECT_EQ(std::string(AddressBookLookup::_addressEntryString(kr_cast<NSDictionary>(john->objectAtIndex(0)), "USA"_ns)->UTF8String()),
              "Boston, MA");  // the home country is left out
}

TEST_F(AddressBookLookupTest, TheOwnCardIsHome) {
    Ref<NSDictionary> home = lookup->homeAddress();
    ASSERT_TRUE(home);
    EXPECT_EQ(std::string(kr_cast<NSString>(home->objectForKey("Person"_ns))->UTF8String()), "Home");
    EXPECT_EQ(std::string(kr_cast<NSString>(home->objectForKey("LocalityName"_ns))->UTF8String()), "Springfield");
    EXPECT_EQ(kr_cast<NSNumber>(home->objectForKey("Accuracy"_ns))->intValue(), 8);
    EXPECT_TRUE(home->objectForKey("SearchString"_ns));
}

TEST(AddressTexts, TitleAndSubtitleOfAnAddress) {
    auto text = [](const Ref<NSDictionary> &d, const char *key) {
        auto s = kr_cast<NSString>(d->objectForKey(NSString::stringWithUTF8String(key)));
        return s ? std::string(s->UTF8String()) : std::string("<nil>");
    };
    auto d = NSMutableDictionary::dictionary();
    d->setObject("Lyon"_ns, "LocalityName"_ns);
    d->setObject("Rhone"_ns, "AdministrativeAreaName"_ns);
    LocationCommon::addFormattedStringsForAddress(d, false);
    EXPECT_EQ(text(d, "Person"), "Lyon, Rhone");
    EXPECT_EQ(text(d, "DisplayString"), "");
    EXPECT_EQ(text(d, "SearchString"), "Lyon, Rhone");
    auto street = NSMutableDictionary::dictionary();
    street->setObject("1 Rue X"_ns, "ThoroughfareName"_ns);
    street->setObject("Lyon"_ns, "LocalityName"_ns);
    LocationCommon::addFormattedStringsForAddress(street, false);
    EXPECT_EQ(text(street, "Person"), "1 Rue X");
    EXPECT_EQ(text(street, "DisplayString"), "Lyon");  // the street is not repeated
    EXPECT_EQ(std::string(LocationCommon::descriptionForPlace(street)->UTF8String()), "1 Rue X, Lyon");
}

}  // namespace
