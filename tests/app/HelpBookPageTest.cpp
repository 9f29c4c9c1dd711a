// The help book the build generates: its page of keyboard shortcuts, read by
// python's html.parser, lists every key equivalent of the program's main
// menu, and its heading carries the anchor the keyboard shortcuts command
// opens.
#include "app/MainMenu.h"
#include "tests/app/AppTestSupport.h"
#include "tests/fixtures/CommandOutput.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace app_test;

const char *const kPage = KR_BINARY_DIR "/resources-generated/Help/Kestro Help/KeyboardShortcuts.html";

// Prints the ids of the page, then one line per table row with a data-key:
// the key (code points in hex), the modifier mask, the command's title and
// the keys joined with "+".
const char *const kReader = R"(import sys
from html.parser import HTMLParser

class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids, self.rows, self.row, self.cell, self.kbd = [], [], None, None, None
    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if 'id' in attrs:
            self.ids.append(attrs['id'])
        if tag == 'tr' and 'data-key' in attrs:
            self.row = {'key': attrs['data-key'], 'mods': attrs['data-modifiers'], 'cells': [], 'kbd': []}
        elif tag == 'td' and self.row is not None:
            self.cell = ''
        elif tag == 'kbd' and self.row is not None:
            self.kbd = ''
    def handle_endtag(self, tag):
        if tag == 'td' and self.cell is not None:
            self.row['cells'].append(self.cell)
            self.cell = None
        elif tag == 'kbd' and self.kbd is not None:
            self.row['kbd'].append(self.kbd)
            self.kbd = None
        elif tag == 'tr' and self.row is not None:
            self.rows.append(self.row)
            self.row = None
    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
        if self.kbd is not None:
            self.kbd += data

page = Page()
page.feed(open(sys.argv[1], encoding='utf-8').read())
print('ids', ' '.join(page.ids))
for row in page.rows:
    key = ','.join('%x' % ord(c) for c in row['key'])
    print('\t'.join([key, row['mods'], row['cells'][1], '+'.join(row['kbd'])]))
)";

std::string CodePoints(const Ref<NSString> &key)
{
    std::string out;
    for (char16_t c : key->utf16()) {
        std::ostringstream hex;
        hex << std::hex << unsigned(c);
        out += (out.empty() ? "" : ",") + hex.str();
    }
    return out;
}

// Every item of the menu and its submenus with a key equivalent, as the
// reader prints it without the keys.
void CollectKeyEquivalents(NSMenu *menu, std::multiset<std::string> &out)
{
    Ref<NSArray> items = menu->itemArray();
    for (NSUInteger i = 0; i < items->count(); ++i) {
        auto *item = kr_cast<NSMenuItem>(items->objectAtIndex(i).get());
        if (item->keyEquivalent()->length() > 0)
            out.insert(CodePoints(item->keyEquivalent()) + "\t" + std::to_string(item->keyEquivalentModifierMask()) +
                       "\t" + item->title()->UTF8String());
        if (item->submenu())
            CollectKeyEquivalents(item->submenu(), out);
    }
}

class HelpBookPageTest : public AppTest {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        setUpApp(false);
    }
};

TEST_F(HelpBookPageTest, TheShortcutsPageListsEveryKeyEquivalentOfTheMainMenu)
{
    ASSERT_TRUE(std::ifstream(kPage).good()) << kPage;
    const std::string script = mHome + "/read_page.py";
    std::ofstream(script) << kReader;
    std::istringstream lines(krtest::commandOutput("python3 '" + script + "' '" + kPage + "'"));

    std::string ids;
    std::getline(lines, ids);
    EXPECT_NE((ids + " ").find(" KeyboardShortcuts "), std::string::npos) << ids;
    std::multiset<std::string> listed;
    std::string preferencesKeys, line;
    while (std::getline(lines, line)) {
        const size_t keys = line.rfind('\t');
        listed.insert(line.substr(0, keys));
        if (line.find("\tPreferences…\t") != std::string::npos)
            preferencesKeys = line.substr(keys + 1);
    }
    std::multiset<std::string> expected;
    Ref<NSMenu> menu = KRMakeMainMenu();
    CollectKeyEquivalents(menu.get(), expected);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(listed, expected);
    // Command-comma, typed on the real display with its Ctrl key.
    EXPECT_EQ(preferencesKeys, "Ctrl+,");
}

}  // namespace
