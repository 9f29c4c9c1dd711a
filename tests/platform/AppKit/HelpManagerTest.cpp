// The help manager: a book is a folder of the help books, an anchor an id or
// name in one of its pages; the page is opened through the workspace's
// opener as a file URL with the anchor as its fragment.
#include "KitTestSupport.h"

#include "platform/AppKit/NSHelpManager.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/KRFileSystem.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

using namespace krtest;

class HelpManagerTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        mBooks = mHome + "/help";
        mCalls = mHome + "/calls";
        const std::string book = mBooks + "/Guide Book";
        kr::fs::createDirectory(book, true);
        kr::fs::createDirectory(mCalls, true);
        page(book + "/a.html", "<p>No anchor here, not even id=keys.</p>");
        page(book + "/b.html", "<h2 id=\"keys\">Keys</h2>");
        page(book + "/c.html", "<p id=\"keys\">The same anchor, later in name order.</p>");
        page(book + "/d.htm", "<a name='old'></a>");
        page(book + "/e.txt", "<p id=\"text\">not a page</p>");
        page(book + "/g.html", "<p id=\"two words\"></p>");
        page(mHome + "/outside.html", "<p id=\"linked\"></p>");
        symlink((mHome + "/outside.html").c_str(), (book + "/f.html").c_str());
        setenv("KR_HELP_DIR", mBooks.c_str(), 1);
        writeExecutable(mHome + "/opener", recorderScript(mCalls));
        NSWorkspace::setOpenCommand(mHome + "/opener");
    }
    void TearDown() override {
        unsetenv("KR_HELP_DIR");
        NSWorkspace::setOpenCommand("xdg-open");
        KitTest::TearDown();
    }
    static void page(const std::string &path, const std::string &body) {
        const std::string html = "<!DOCTYPE html>\n<html><body>\n" + body + "\n</body></html>\n";
        kr::fs::writeFile(path, html.data(), html.size());
    }
    static std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }
    std::string mBooks, mCalls;
};

TEST_F(HelpManagerTest, TheAnchorIsFoundInTheFirstPageOfTheBookThatHoldsIt) {
    const struct {
        const char *anchor, *book, *page;
    } cases[] = {
        {"keys", "Guide Book", "b.html"},      // c.html holds it too, later in name order
        {"old", "Guide Book", "d.htm"},        // a name, in single quotes
        {"two words", "Guide Book", "g.html"},
        {"key", "Guide Book", nullptr},        // only a longer anchor is there
        {"text", "Guide Book", nullptr},       // not in a page
        {"linked", "Guide Book", nullptr},     // a link out of the book is no page of it
        {"missing", "Guide Book", nullptr},
        {"keys", "Missing Book", nullptr},
        {"keys", "../help/Guide Book", nullptr},  // a book is one folder, never a path
        {"keys", "..", nullptr},
        {"keys", "", nullptr},
        {"", "Guide Book", nullptr},
    };
    for (const auto &c : cases) {
        Ref<NSString> found = NSHelpManager::pathOfHelpAnchor(NSSTR(c.anchor), NSSTR(c.book));
        EXPECT_EQ(text(found), c.page ? mBooks + "/Guide Book/" + c.page : "(nil)") << c.anchor << " in " << c.book;
    }
    EXPECT_FALSE(NSHelpManager::pathOfHelpAnchor(nullptr, "Guide Book"_ns));
    EXPECT_FALSE(NSHelpManager::pathOfHelpAnchor("keys"_ns, nullptr));
}

// A missing book or anchor answers NO and starts nothing; a found one opens
// its page's file URL with the anchor, escaped, as the fragment.
TEST_F(HelpManagerTest, OpeningStartsTheOpenerWithTheAnchorsFileURL) {
    NSHelpManager *help = NSHelpManager::sharedHelpManager();
    EXPECT_FALSE(help->openHelpAnchor("keys"_ns, "Missing Book"_ns));
    EXPECT_FALSE(help->openHelpAnchor("missing"_ns, "Guide Book"_ns));
    EXPECT_TRUE(help->openHelpAnchor("two words"_ns, "Guide Book"_ns));
    // The last start marks the end: a start for a refused one came before.
    EXPECT_TRUE(help->openHelpAnchor("keys"_ns, "Guide Book"_ns));
    std::vector<std::string> calls = waitForCalls(mCalls, 2);
    std::sort(calls.begin(), calls.end());
    const std::string book = "file://" + mBooks + "/Guide%20Book/";
    EXPECT_EQ(calls, (std::vector<std::string>{"1|" + book + "b.html#keys|", "1|" + book + "g.html#two%20words|"}));
}
