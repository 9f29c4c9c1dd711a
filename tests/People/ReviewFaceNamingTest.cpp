// The photo browser's review mode names a face through the people views,
// driven by the virtual screen's events: a control-click on a section face
// shows the tile menu, its "Name Face" item (picked by keyboard) opens the
// completion menu over the bottom of the tile with the naming settings and
// the "click to name" placeholder; a typed name and Return queue the name
// and reject the face in one undo step, Continue gives the face to that
// person in face.db (python3's sqlite3), and Escape stores nothing. A name
// queued for one face is offered again while another is named.
#include "tests/Browser/GridFacesTestSupport.h"
#include "tests/People/PeopleTestSupport.h"

#include "Browser/PeopleViewHost.h"
#include "People/completion/KRCompletionMenu.h"
#include "People/overlay/KRDefinePeopleView.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/NSFont.h"

#include <string>
#include <vector>

using namespace facestest;
using peopletest::pythonRows;

namespace {

std::string utf8(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("(nil)"); }

// What the name menu was like when it had opened, before any key.
struct OpenedMenu {
    bool opened = false;
    std::string text, placeholder, original;
    float width = 0, fontSize = 0, cellHeight = 0;
    int rows = 0;
    NSTextAlignment alignment = NSTextAlignment(0);
    std::vector<std::string> completions;  // after the keys but the last
};

class ReviewFaceNamingTest : public PersonPageTest {
protected:
    void SetUp() override {
        PersonPageTest::SetUp();
        if (HasFatalFailure()) return;
        PeopleViewHost::setShared(PeopleOverlayHost::shared());
        window->makeKeyAndOrderFront(nullptr);
        grid->resetAlbum();
        ASSERT_EQ(grid->cellCount(), 9u);
        grid->togglePeopleReviewMode();
        ASSERT_TRUE(grid->personResetModeActive());
        KRVirtualScreen::drain();
        // The tiles swap in under an animation; the grid takes clicks again once it is over.
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return !grid->doingAnimationCover() && !grid->animationEngine(); }, 10));
        undo()->removeAllActions();
    }
    void TearDown() override {
        PeopleViewHost::setShared(nullptr);
        PersonPageTest::TearDown();
    }
    KRVirtualScreen *screen() { return KRVirtualScreen::current(); }
    static KRCompletionMenu *openMenu() {
        NSWindow *key = NSApplication::sharedApplication()->keyWindow();
        auto *content = key ? dynamic_cast<KRCompletionMenuContentView *>(key->contentView()) : nullptr;
        return content ? content->menu() : nullptr;
    }
    // Control-clicks the tile, picks the menu's "Name Face" by keyboard and,
    // once the name menu runs, types `text` and presses `last`. Whatever
    // happens, everything is dismissed after 5 s.
    OpenedMenu nameTile(uint32_t index, const std::string &text, const std::string &last, unsigned short code) {
        OpenedMenu seen;
        int step = 0;
        Ref<NSTimer> keys = NSTimer::timerWithTimeInterval(0.05, true, [&](NSTimer *timer) {
            KRCompletionMenu *menu = openMenu();
            if (!menu) return;
            if (step++ == 0) {
                seen.opened = true;
                seen.text = utf8(menu->stringValue());
                seen.placeholder = utf8(menu->placeholderStringValue());
                seen.original = utf8(menu->originalStringValue());
                seen.width = menu->menuWidth();
                seen.fontSize = menu->editorFont() ? float(menu->editorFont()->pointSize()) : 0;
                seen.cellHeight = menu->cellHeight();
                seen.rows = menu->rowsToShow();
                seen.alignment = menu->editorAlignment();
                screen()->type(text);
                return;
            }
            // The typed keys have been handled: the list, then the last key.
            timer->invalidate();
            for (NSUInteger i = 0; menu->completions() && i < menu->completions()->count(); ++i)
                seen.completions.push_back(utf8(
                    kr_cast<PersonCompletionItem>(menu->completions()->objectAtIndex(i).get())->description()));
            screen()->key(last, code);
        });
        Ref<NSTimer> deadline = NSTimer::timerWithTimeInterval(5, false, [](NSTimer *) {
            if (KRCompletionMenu *menu = openMenu()) menu->cancel();
            else KRVirtualScreen::current()->key("\x1b", KRKeyCodeEscape);
        });
        NSRunLoop::mainRunLoop()->addTimer(keys.get(), NSRunLoopCommonModes);
        NSRunLoop::mainRunLoop()->addTimer(deadline.get(), NSRunLoopCommonModes);
        const NSRect square = grid->personSquareRectForImageAtIndex(int32_t(index));
        const NSPoint at = window->convertBaseToScreen(
            grid->convertPointToView(NSMakePoint(NSMidX(square), NSMidY(square)), nullptr));
        screen()->click(at, NSControlKeyMask);
        screen()->key("n");
        screen()->key("\r", KRKeyCodeReturn);
        KRVirtualScreen::drain();
        keys->invalidate();
        deadline->invalidate();
        return seen;
    }
    std::string pending(Key photo) {
        NSMutableDictionary *queue = grid->personResetRenameQueue();
        auto *name = queue ? kr_cast<NSString>(queue->objectForKey(NSNumber::numberWithUnsignedInt(photo)).get())
                           : nullptr;
        return name ? name->UTF8String() : "none";
    }
    std::string mark(Key photo) {
        const bool c = grid->isPersonConfirmedForPhotoKey(photo), r = grid->isPersonRejectedForPhotoKey(photo);
        return c && r ? "both" : c ? "confirmed" : r ? "rejected" : "-";
    }
    std::string faceDB() { return store->databaseRoot()->UTF8String() + "/face.db"; }
    std::string faceKeyInFaceDB(Key photo) {
        return pythonRows(faceDB(), "select face_key from detected_face where image_key = " + std::to_string(photo) +
                                        " and face_index = 1");
    }
    // The name of the person of the photo's face, as face.db holds it.
    std::string personInFaceDB(Key photo) {
        return pythonRows(faceDB(), "select n.name from detected_face d join face_name n on n.face_key = d.face_key "
                          "where d.image_key = " + std::to_string(photo) + " and d.face_index = 1");
    }
};

}  // namespace

TEST_F(ReviewFaceNamingTest, NameTypeReturnQueuesTheNameAndContinueGivesTheFaceToThatPerson) {
    const std::string before = faceKeyInFaceDB(7);
    ASSERT_EQ(before, std::to_string(ownKeys[7]));
    const OpenedMenu seen = nameTile(7, "Bea", "\r", KRKeyCodeReturn);
    ASSERT_TRUE(seen.opened) << "the tile menu's name item opens the name menu";
    EXPECT_EQ(seen.text, "click to name");
    EXPECT_EQ(seen.placeholder, "click to name");
    EXPECT_EQ(seen.original, "");
    EXPECT_EQ(seen.width, 200);
    EXPECT_EQ(seen.fontSize, 12);
    EXPECT_EQ(seen.cellHeight, 34);
    EXPECT_EQ(seen.rows, 5);
    EXPECT_EQ(seen.alignment, NSTextAlignment(2));
    EXPECT_FALSE(KRCompletionMenu::isMenuOpen());
    EXPECT_EQ(pending(7), "Bea");
    EXPECT_EQ(mark(7), "rejected");
    ASSERT_TRUE(undo()->canUndo());
    EXPECT_EQ(utf8(undo()->undoActionName()), "Name Face");
    // One step takes back both the name and the rejection.
    undo()->undo();
    EXPECT_EQ(pending(7), "none");
    EXPECT_EQ(mark(7), "-");
    EXPECT_FALSE(undo()->canUndo());
    undo()->redo();
    EXPECT_EQ(pending(7), "Bea");
    EXPECT_EQ(mark(7), "rejected");
    EXPECT_EQ(faceKeyInFaceDB(7), before) << "nothing is written before Continue";

    grid->finalizePeopleReviewMode();
    EXPECT_EQ(personInFaceDB(7), "Bea");
}

TEST_F(ReviewFaceNamingTest, EscapeStoresNothing) {
    const std::string before = faceKeyInFaceDB(6);
    ASSERT_EQ(before, std::to_string(ownKeys[6]));
    const OpenedMenu seen = nameTile(6, "Cy", "\x1b", KRKeyCodeEscape);
    ASSERT_TRUE(seen.opened);
    EXPECT_FALSE(KRCompletionMenu::isMenuOpen());
    EXPECT_EQ(pending(6), "none");
    EXPECT_EQ(mark(6), "-");
    EXPECT_FALSE(undo()->canUndo());
    grid->finalizePeopleReviewMode();
    EXPECT_EQ(faceKeyInFaceDB(6), before);
}

// The second face: "B" lists the name queued for the first (the library has
// no Bea), Return takes it inline; Continue makes one person of both.
TEST_F(ReviewFaceNamingTest, AQueuedNameIsOfferedForTheNextFace) {
    ASSERT_TRUE(nameTile(7, "Bea", "\r", KRKeyCodeReturn).opened);
    ASSERT_EQ(pending(7), "Bea");
    const OpenedMenu seen = nameTile(8, "B", "\r", KRKeyCodeReturn);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.completions, std::vector<std::string>{"Bea"});
    EXPECT_EQ(pending(8), "Bea");
    grid->finalizePeopleReviewMode();
    EXPECT_EQ(personInFaceDB(7), "Bea");
    EXPECT_EQ(personInFaceDB(8), "Bea");
    EXPECT_EQ(pythonRows(faceDB(), "select count(*) from face_name where name = 'Bea'"), "1");
}
