// Address book completions over a folder of vCards that python writes here:
// the display name by the book's name ordering, the home address first,
// prefix matching without case and accents on the name or the address, and
// the people never offered (no name; no address for an address search).
#include "People/completion/AddressBookCompletion.h"

#include "platform/AddressBook/ABAddressBook.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char *kWriter = R"PY(
import os, sys
folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
def card(lines):
    return ''.join(l + '\r\n' for l in ['BEGIN:VCARD', 'VERSION:3.0'] + lines + ['END:VCARD'])
cards = [
    card(['UID:ann', 'N:Lee;Ann;;;III', 'EMAIL;TYPE=WORK:ann@work.example', 'EMAIL;TYPE=HOME:ann@home.example']),
    card(['UID:acme', 'FN:Acme', 'ORG:Acme', 'EMAIL;TYPE=WORK:desk@acme.example']),
    card(['UID:elise', 'N:;\u00c9lise;;;', 'EMAIL;TYPE=WORK:elise@work.example', 'EMAIL;TYPE=HOME:']),
    card(['UID:bert', 'N:Nomail;Bert;;;']),
]
with open(os.path.join(folder, 'a.vcf'), 'wb') as f:
    f.write(''.join(cards).encode('utf-8'))
)PY";

std::string utf8(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("(nil)"); }

class AddressBookCompletionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/krabcXXXXXX";
        ASSERT_TRUE(mkdtemp(pattern.data()));
        root = pattern;
        setenv("HOME", root.c_str(), 1);
        setenv("KR_DEFAULTS_ROOT", (root + "/defaults").c_str(), 1);
        NSUserDefaults::resetStandardUserDefaults();
        const std::string script = root + "/write.py";
        FILE *f = fopen(script.c_str(), "w");
        ASSERT_TRUE(f);
        fputs(kWriter, f);
        fclose(f);
        ASSERT_EQ(std::system(("python3 '" + script + "' '" + root + "/cards'").c_str()), 0);
        NSUserDefaults::standardUserDefaults()->setObject(NSString::stringWithUTF8String((root + "/cards").c_str()),
                                                          "AddressBookFolder"_ns);
    }
    void TearDown() override {
        // The defaults folder may be the process's own (the grid tests pin
        // one, and it wins over KR_DEFAULTS_ROOT): the keys set here go.
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        defaults->removeObjectForKey("AddressBookFolder"_ns);
        defaults->removeObjectForKey("ABNameOrdering"_ns);
        NSUserDefaults::resetStandardUserDefaults();
        std::filesystem::remove_all(root);
    }
    // "name <email>" of each item, in order.
    std::vector<std::string> offered(const char *typed, bool testEmail) {
        Ref<NSMutableArray> items =
            AddressBookCompletion::completionsForString(NSString::stringWithUTF8String(typed), testEmail);
        std::vector<std::string> out;
        for (NSUInteger i = 0; items && i < items->count(); ++i) {
            auto *item = kr_cast<PersonCompletionItem>(items->objectAtIndex(i).get());
            EXPECT_EQ(item->itemType(), 3);
            EXPECT_EQ(utf8(item->fullname()), utf8(item->name()));
            out.push_back(utf8(item->name()) + " <" + utf8(item->email()) + ">");
        }
        return out;
    }
    std::string root;
};

}  // namespace

TEST_F(AddressBookCompletionTest, NamesMatchByPrefixWithoutCaseOrAccents) {
    EXPECT_EQ(offered("a", false), std::vector<std::string>{"Ann Lee III <ann@home.example>"})
        << "a card with only a company name is never offered";
    EXPECT_EQ(offered("e", false), std::vector<std::string>{"\xC3\x89lise <elise@work.example>"})
        << "an empty home address gives the first address";
    EXPECT_EQ(offered("", false), std::vector<std::string>{});
    EXPECT_EQ(offered("z", false), std::vector<std::string>{});
}

TEST_F(AddressBookCompletionTest, LastNameFirstOrderingPutsTheLastNameAhead) {
    NSUserDefaults::standardUserDefaults()->setInteger(kABLastNameFirst, "ABNameOrdering"_ns);
    EXPECT_EQ(offered("l", false), std::vector<std::string>{"Lee Ann III <ann@home.example>"});
    EXPECT_EQ(offered("nomail", false), std::vector<std::string>{"Nomail Bert <(nil)>"});
}

TEST_F(AddressBookCompletionTest, AddressSearchesOfferPeopleUnderTheirNames) {
    EXPECT_EQ(offered("ANN@H", true), std::vector<std::string>{"Ann Lee III <ann@home.example>"});
    EXPECT_EQ(offered("ann@w", true), std::vector<std::string>{}) << "the home address is the one tested";
    EXPECT_EQ(offered("b", true), std::vector<std::string>{}) << "no address: never offered";
    EXPECT_EQ(offered("elise@", true), std::vector<std::string>{"\xC3\x89lise <elise@work.example>"});
}
