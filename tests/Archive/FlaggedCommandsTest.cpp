// The library window's commands on the flagged photos: hiding and showing
// exactly those that change, with undo and redo and the names by count; the
// move to the trash with its confirmation, its box and its undo.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSButton.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace archive_test;

NSButton *buttonIn(NSWindow *window, const std::string &title)
{
    std::function<NSButton *(NSView *)> search = [&](NSView *v) -> NSButton * {
        if (auto *b = kr_cast<NSButton>(v); b && !v->isHiddenOrHasHiddenAncestor() && b->title()->UTF8String() == title)
            return b;
        for (auto &sub : v->subviewList())
            if (NSButton *found = search(sub.get()))
                return found;
        return nullptr;
    };
    return window ? search(window->frameView()) : nullptr;
}

class FlaggedCommandsTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        flagged = dynamic_cast<Album *>(db->albumForKey(kShelfAlbumKey));
        ASSERT_NE(flagged, nullptr);
        token = NSNotificationCenter::defaultCenter()->addObserverForName(
            nullptr, nullptr, [this](NSNotification *n) {
                const std::string name = n->name()->UTF8String();
                if (name == "ACMovedImagesToTrash" || name == "ACMovedImagesFromTrash")
                    posted.push_back(name);
            });
    }
    void TearDown() override
    {
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("DontAskAboutMoveFlaggedToTrash"_ns);
        ArchiveWindowTest::TearDown();
    }
    void flag(std::initializer_list<size_t> which)
    {
        db->beginWriteTransaction();
        for (size_t i : which)
            flagged->addPhoto(photos[i], true);
        db->endTransaction();
    }
    void setHidden(size_t i, bool hidden)
    {
        db->beginWriteTransaction();
        db->photoForKey(photos[i])->setUserHidden(hidden, true);
        db->endTransaction();
    }
    std::string hiddenMarks()
    {
        std::string marks;
        db->beginTransaction();
        for (Key k : photos)
            marks += db->photoForKey(k)->isUserHidden() ? 'H' : '-';
        db->endTransaction();
        return marks;
    }
    size_t inTrash()
    {
        db->beginTransaction();
        const size_t n = mgr->trashAlbum()->photoKeys().size();
        db->endTransaction();
        return n;
    }
    std::string actionName()
    {
        Ref<NSString> name = c->documentUndoManager()->undoActionName();
        return name ? name->UTF8String() : "";
    }

    Album *flagged = nullptr;
    id token;
    std::vector<std::string> posted;
};

TEST_F(FlaggedCommandsTest, HidingChangesOnlyTheFlaggedPhotosNotHiddenYetAndUndoRestoresExactlyThose)
{
    flag({0, 1, 2});
    setHidden(1, true);
    setHidden(3, true);  // hidden, not flagged
    NSUndoManager *undo = c->documentUndoManager();
    ASSERT_EQ(hiddenMarks(), "-H-H");

    c->hideFlaggedPhotos(nullptr);
    EXPECT_EQ(hiddenMarks(), "HHHH");
    EXPECT_EQ(actionName(), "Hide Flagged Photos");
    undo->undo();
    EXPECT_EQ(hiddenMarks(), "-H-H") << "the photo hidden before stays hidden";
    undo->redo();
    EXPECT_EQ(hiddenMarks(), "HHHH");
    undo->undo();

    c->showFlaggedPhotos(nullptr);
    EXPECT_EQ(hiddenMarks(), "---H") << "the photo not flagged stays hidden";
    EXPECT_EQ(actionName(), "Show Flagged Photos");
    undo->undo();
    EXPECT_EQ(hiddenMarks(), "-H-H");
}

TEST_F(FlaggedCommandsTest, NothingToHideStillRegistersAStepNamedByTheFlaggedCount)
{
    flag({2});
    setHidden(2, true);
    c->documentUndoManager()->removeAllActions();
    c->hideFlaggedPhotos(nullptr);
    EXPECT_EQ(hiddenMarks(), "--H-");
    EXPECT_TRUE(c->documentUndoManager()->canUndo());
    EXPECT_EQ(actionName(), "Hide Flagged Photo");
}

TEST_F(FlaggedCommandsTest, TheMoveToTheTrashAsksUntilTheBoxSaysNotToAndUndoTakesThemBack)
{
    flag({0, 1});
    NSWindow *window = c->documentWindow();
    NSUndoManager *undo = c->documentUndoManager();

    c->moveFlaggedPhotosToTrash(nullptr);
    NSWindow *sheet = window->attachedSheet();
    ASSERT_NE(sheet, nullptr);
    mScreen->clickView(buttonIn(sheet, "Cancel"));
    KRVirtualScreen::drain();
    EXPECT_EQ(inTrash(), 0u);
    EXPECT_TRUE(posted.empty());

    c->moveFlaggedPhotosToTrash(nullptr);
    sheet = window->attachedSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(buttonIn(sheet, "Do not ask again"), nullptr);
    mScreen->clickView(buttonIn(sheet, "Do not ask again"));
    mScreen->clickView(buttonIn(sheet, "Move to Trash"));
    KRVirtualScreen::drain();
    EXPECT_EQ(inTrash(), 2u);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("DontAskAboutMoveFlaggedToTrash"_ns));
    EXPECT_EQ(actionName(), "Move Photos to Trash");
    EXPECT_EQ(posted, std::vector<std::string>{"ACMovedImagesToTrash"});

    undo->undo();
    EXPECT_EQ(inTrash(), 0u);
    undo->redo();
    EXPECT_EQ(inTrash(), 2u);
    EXPECT_EQ(posted, (std::vector<std::string>{"ACMovedImagesToTrash", "ACMovedImagesFromTrash",
                                                "ACMovedImagesToTrash"}));
    undo->undo();

    // Asked no more.
    c->moveFlaggedPhotosToTrash(nullptr);
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_EQ(inTrash(), 2u);
}

}  // namespace
