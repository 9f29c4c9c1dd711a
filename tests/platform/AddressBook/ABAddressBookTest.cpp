// The address book over a folder of vCards that a python script writes
// (tests/platform/AddressBook/data/write_cards.py); the expected records are
// read off the script's cards by hand.
#include "platform/AddressBook/ABAddressBook.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string text(const id &value)
{
    auto s = kr_cast<NSString>(value);
    return s ? s->UTF8String() : "<nil>";
}

class ABAddressBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/krabXXXXXX";
        ASSERT_TRUE(mkdtemp(pattern.data()));
        root = pattern;
        setenv("HOME", root.c_str(), 1);
        setenv("KR_DEFAULTS_ROOT", (root + "/defaults").c_str(), 1);
        NSUserDefaults::resetStandardUserDefaults();
        const std::string write = "python3 '" KR_TEST_DATA_DIR "/write_cards.py' '" +
                                  root + "/cards'";
        ASSERT_EQ(std::system(write.c_str()), 0);
        // A link to a card outside the folder is not followed.
        std::ofstream(root + "/outside.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:outside\r\nN:Out;Side;;;\r\nEND:VCARD\r\n";
        std::filesystem::create_symlink(root + "/outside.vcf", root + "/cards/d-link.vcf");
        defaults()->setObject(NSString::stringWithUTF8String((root + "/cards").c_str()), "AddressBookFolder"_ns);
    }
    void TearDown() override
    {
        NSUserDefaults::resetStandardUserDefaults();
        std::filesystem::remove_all(root);
    }
    static Ref<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }
    static Ref<ABPerson> personAt(const Ref<NSArray> &people, NSUInteger i) { return kr_cast<ABPerson>(people->objectAtIndex(i)); }

    std::string root;
};

TEST_F(ABAddressBookTest, CardsOfTheFolderInFileOrder)
{
    Ref<NSArray> people = ABAddressBook::sharedAddressBook()->people();
    std::vector<std::string> uids;
    for (NSUInteger i = 0; i < people->count(); ++i)
        uids.push_back(text(personAt(people, i)->valueForProperty(kABUIDProperty)));
    // Not the .txt file, the Latin-1 card or the link.
    EXPECT_EQ(uids, (std::vector<std::string>{"me-1", "hugo", "acme", "elise"}));

    Ref<ABPerson> hugo = personAt(people, 1);
    EXPECT_EQ(text(hugo->valueForProperty(kABFirstNameProperty)), "Victor");
    EXPECT_EQ(text(hugo->valueForProperty(kABLastNameProperty)), "Hugo");
    EXPECT_EQ(text(hugo->valueForProperty(kABSuffixProperty)), "Jr.");
    EXPECT_EQ(text(hugo->valueForProperty(kABNicknameProperty)), "Vic");
    EXPECT_EQ(text(hugo->valueForProperty(kABAddressProperty)), "<nil>");
    Ref<ABPerson> elise = personAt(people, 3);
    EXPECT_EQ(text(elise->valueForProperty(kABFirstNameProperty)), "\u00c9lise");
    EXPECT_EQ(text(elise->valueForProperty(kABLastNameProperty)), "\u00c9tienne");
    EXPECT_EQ(elise->valueForProperty(kABEmailProperty), nullptr);
    EXPECT_EQ(text(personAt(people, 2)->valueForProperty(kABOrganizationProperty)), "Acme; Works");
}

TEST_F(ABAddressBookTest, EmailsAndAddressesKeepTheirLabels)
{
    Ref<NSArray> people = ABAddressBook::sharedAddressBook()->people();
    auto olga = kr_cast<ABMultiValue>(personAt(people, 0)->valueForProperty(kABEmailProperty));
    ASSERT_TRUE(olga);
    ASSERT_EQ(olga->count(), 2u);
    EXPECT_EQ(text(olga->valueAtIndex(0)), "olga@work.example");
    EXPECT_EQ(text(olga->labelAtIndex(0)), text(kABEmailWorkLabel));
    EXPECT_EQ(text(olga->valueAtIndex(1)), "olga@home.example");
    EXPECT_EQ(text(olga->labelAtIndex(1)), text(kABEmailHomeLabel));
    EXPECT_EQ(olga->valueAtIndex(2), nullptr);
    EXPECT_EQ(olga->labelAtIndex(2), nullptr);

    // A 4.0 card with lower-case types: the empty home address stays, empty.
    auto acme = kr_cast<ABMultiValue>(personAt(people, 2)->valueForProperty(kABEmailProperty));
    ASSERT_EQ(acme->count(), 2u);
    EXPECT_EQ(text(acme->labelAtIndex(0)), text(kABEmailHomeLabel));
    EXPECT_EQ(text(acme->valueAtIndex(0)), "");
    EXPECT_EQ(text(acme->valueAtIndex(1)), "desk@acme.example");

    auto places = kr_cast<ABMultiValue>(personAt(people, 0)->valueForProperty(kABAddressProperty));
    ASSERT_EQ(places->count(), 1u);
    EXPECT_EQ(text(places->labelAtIndex(0)), text(kABAddressHomeLabel));
    auto home = kr_cast<NSDictionary>(places->valueAtIndex(0));
    EXPECT_EQ(text(home->objectForKey(kABAddressStreetKey)), "1 Main St");
    EXPECT_EQ(text(home->objectForKey(kABAddressCityKey)), "Springfield");
    EXPECT_EQ(text(home->objectForKey(kABAddressStateKey)), "IL");
    EXPECT_EQ(text(home->objectForKey(kABAddressZIPKey)), "62701");
    EXPECT_EQ(text(home->objectForKey(kABAddressCountryKey)), "USA");
    auto work = kr_cast<NSDictionary>(
        kr_cast<ABMultiValue>(personAt(people, 2)->valueForProperty(kABAddressProperty))->valueAtIndex(0));
    EXPECT_EQ(text(work->objectForKey(kABAddressStreetKey)), "<nil>");
    EXPECT_EQ(text(work->objectForKey(kABAddressCountryKey)), "France");
}

TEST_F(ABAddressBookTest, TheOwnCardAndTheNameOrdering)
{
    Ref<ABAddressBook> book = ABAddressBook::sharedAddressBook();
    EXPECT_EQ(book->me(), nullptr);
    EXPECT_EQ(book->defaultNameOrdering(), kABFirstNameFirst);  // absent: first name first
    defaults()->setObject("me-1"_ns, "AddressBookMeUID"_ns);
    defaults()->setInteger(kABLastNameFirst, "ABNameOrdering"_ns);
    ASSERT_TRUE(book->me());
    EXPECT_EQ(text(book->me()->valueForProperty(kABLastNameProperty)), "Owner");
    EXPECT_EQ(book->defaultNameOrdering(), kABLastNameFirst);
    defaults()->setObject("nobody"_ns, "AddressBookMeUID"_ns);
    EXPECT_EQ(book->me(), nullptr);
}

TEST_F(ABAddressBookTest, EveryReadSeesTheFolderAnew)
{
    Ref<ABAddressBook> book = ABAddressBook::sharedAddressBook();
    EXPECT_EQ(book->people()->count(), 4u);
    std::filesystem::remove(root + "/cards/a.vcf");
    EXPECT_EQ(book->people()->count(), 2u);
    defaults()->setObject(NSString::stringWithUTF8String((root + "/none").c_str()), "AddressBookFolder"_ns);
    EXPECT_EQ(book->people()->count(), 0u);
}

TEST(ABAddressBookTextTest, BrokenAndOversizedCardsAreSkipped)
{
    const std::string good = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ok\r\nN:Ok;Al;;;\r\nEND:VCARD\r\n";
    const std::string huge = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:huge\r\nNOTE:" +
                             std::string(ABAddressBook::kMaxCardBytes, 'x') + "\r\nEND:VCARD\r\n";
    const std::string unterminated = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:open\r\n";
    Ref<NSArray> people = ABAddressBook::peopleFromVCardText(huge + good + unterminated);
    ASSERT_EQ(people->count(), 1u);
    EXPECT_EQ(text(kr_cast<ABPerson>(people->objectAtIndex(0))->valueForProperty(kABUIDProperty)), "ok");
    EXPECT_EQ(ABAddressBook::addressBookWithVCardText(good)->people()->count(), 1u);
    EXPECT_EQ(ABAddressBook::peopleFromVCardText("")->count(), 0u);
}

}  // namespace

namespace {

// BDAY in its 3.0 and 4.0 forms, without a year, and days the calendar has not.
TEST(ABAddressBookBirthdays, BirthdaysAreDaysTheCalendarHas)
{
    struct Case {
        const char *bday;
        int year, month, day;  // 0: no birthday
    } cases[] = {
        {"1972-02-29", 1972, 2, 29},
        {"19800517", 1980, 5, 17},
        {"--0704", 1604, 7, 4},
        {"1971-02-29", 0, 0, 0},
        {"2001-13-01", 0, 0, 0},
    };
    for (const Case &c : cases) {
        const std::string card = std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:b\r\nN:Day;Birth;;;\r\nBDAY:") + c.bday +
                                 "\r\nEND:VCARD\r\n";
        Ref<NSArray> people = ABAddressBook::peopleFromVCardText(card);
        ASSERT_EQ(people->count(), 1u) << c.bday;
        auto person = kr_cast<ABPerson>(people->objectAtIndex(0));
        auto birthday = kr_cast<NSCalendarDate>(person->valueForProperty(kABBirthdayProperty));
        if (!c.year) {
            EXPECT_FALSE(birthday) << c.bday;
            continue;
        }
        ASSERT_TRUE(birthday) << c.bday;
        EXPECT_EQ(birthday->yearOfCommonEra(), c.year) << c.bday;
        EXPECT_EQ(birthday->monthOfYear(), c.month) << c.bday;
        EXPECT_EQ(birthday->dayOfMonth(), c.day) << c.bday;
    }
}

}  // namespace
