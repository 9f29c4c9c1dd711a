// Elements copied in the print project editor on the real display (SDL2
// under xvfb-run) are the X clipboard's text: xclip reads it out and
// python's plistlib finds one dictionary per selected element, in selection
// order.
#include "tests/Book/BookElementFakes.h"
#include "tests/fixtures/RealDisplayDesktop.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/AppKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The command's output, read while the program answers the X server's
// requests for its clipboard; finished is NO when it did not end in time.
std::string outputWhileAnswering(const std::string &command, bool *finished)
{
    std::string out;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        if (FILE *p = popen(("timeout 10 sh -c \"" + command + "\"").c_str(), "r")) {
            char buf[256];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            pclose(p);
        }
        done = true;
    });
    *finished = fixtures::runEventsUntil([&] { return done.load(); }, 12);
    worker.join();
    return out;
}

class ClipboardDisplayTest : public fixtures::RealDisplayDesktopTest {
protected:
    ClipboardDisplayTest() : RealDisplayDesktopTest("clipboard-display") {}
};

TEST_F(ClipboardDisplayTest, CopiedElementsAreTheXClipboardsPropertyList)
{
    ASSERT_EQ(std::system("command -v xclip > /dev/null"), 0) << "xclip is missing (tools/install-deps)";
    auto photo = makeRef<KRImageElement>();
    photo->setSizeAndLocation(NSMakeRect(10, 20, 100, 80));
    auto words = makeRef<KRTextElement>();
    words->setSizeAndLocation(NSMakeRect(150, 20, 60, 30));
    Ref<KRBook> project = KRBook::init();
    project->addPage(KRPage::initWithBook(project.get(), {photo, words}));
    auto editor = makeRef<KRBookController>();
    editor->setBook(project.get());
    KRPage *page = project->pageAtIndex(0);
    editor->setCurrentPage(page, true, false);
    page->addToSelection(words);
    page->addToSelection(photo);
    editor->copy(nullptr);

    bool finished = false;
    const std::string read = outputWhileAnswering(
        "xclip -o -selection clipboard | python3 -c 'import plistlib, sys; "
        "a = plistlib.loads(sys.stdin.buffer.read()); print(len(a), *[d[\\\"Class\\\"] for d in a])'",
        &finished);
    ASSERT_TRUE(finished) << "xclip did not answer in time";
    EXPECT_EQ(read, "2 KRTextElement KRImageElement\n");
}

}  // namespace
