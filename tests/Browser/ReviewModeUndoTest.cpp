// The people review's undo target: undo puts the three collections back as
// they were before a decision, redo repeats it through the browser, the
// photo's person square (grown by 7) is redrawn while the browser shows it,
// and without a browser undo and redo still alternate and change nothing.
#include "Browser/views/ReviewModeUndoTarget.h"

#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class OnePhotoLibrary : public KRLibraryStore {
public:
    KRPhotoInfo *photoForKey(uint32_t key) override { return photo && photo->key() == key ? photo : nullptr; }
    KRPhotoInfo *photo = nullptr;
};

class FakeViewer : public ReviewModeViewer {
public:
    NSMutableSet *personResetConfirmedPhotoKeys() override { return confirmed.get(); }
    NSMutableSet *personResetRejectedPhotoKeys() override { return rejected.get(); }
    NSMutableDictionary *personResetRenameQueue() override { return renames.get(); }
    // The browser's own decisions: a key is in one set at most.
    void setPersonConfirmed(bool flag, uint32_t key) override {
        log.push_back("confirm " + std::to_string(key));
        flag ? confirmed->addObject(number(key)) : confirmed->removeObject(number(key));
        if (flag) rejected->removeObject(number(key));
    }
    void setPersonRejected(bool flag, uint32_t key) override {
        log.push_back("reject " + std::to_string(key));
        flag ? rejected->addObject(number(key)) : rejected->removeObject(number(key));
        if (flag) confirmed->removeObject(number(key));
    }
    KRLibraryStore *currentLibrary() override { return library; }
    int32_t reviewIndexOfPhoto(KRPhotoInfo *photo) override { return shown ? 3 : -1; }
    NSRect personSquareRectForImageAtIndex(int32_t index) override { return NSMakeRect(10 * index, 20, 30, 40); }
    void setNeedsDisplayInRect(NSRect rect) override { redrawn.push_back(rect); }
    static id number(uint32_t key) { return NSNumber::numberWithUnsignedInt(key); }
    bool isConfirmed(uint32_t key) const { return confirmed->containsObject(number(key)); }
    bool isRejected(uint32_t key) const { return rejected->containsObject(number(key)); }
    std::string renameOf(uint32_t key) const {
        auto name = kr_cast<NSString>(renames->objectForKey(number(key)).get());
        return name ? name->UTF8String() : "none";
    }

    Ref<NSMutableSet> confirmed = NSMutableSet::set(), rejected = NSMutableSet::set();
    Ref<NSMutableDictionary> renames = NSMutableDictionary::dictionary();
    KRLibraryStore *library = nullptr;
    bool shown = true;
    std::vector<std::string> log;
    std::vector<NSRect> redrawn;
};

class ReviewModeUndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        photo = KRPhotoInfo::KRPhotoInfo_new(7, library.get(), 0);
        photo->setKey(5, false);
        library->photo = photo;
        viewer.library = library.get();
        target->setViewer(&viewer);
    }
    void TearDown() override {
        undo->removeAllActions();
        KRSelectableDelete(photo);
    }
    // The browser confirms (or rejects) photo 5 and registers the step.
    void decide(bool confirm) {
        const bool wasConfirmed = viewer.isConfirmed(5), wasRejected = viewer.isRejected(5);
        confirm ? viewer.setPersonConfirmed(true, 5) : viewer.setPersonRejected(true, 5);
        Ref<ReviewModeUndoTarget> t = target;
        NSUndoManager *u = undo.get();
        undo->registerUndo(t.get(), [=] {
            confirm ? t->undoRedoPersonConfirmed(true, 5, wasConfirmed, wasRejected, u)
                    : t->undoRedoPersonRejected(true, 5, wasConfirmed, wasRejected, u);
        });
    }
    void name(const char *newName) {
        Ref<NSString> next = NSString::stringWithUTF8String(newName);
        Ref<NSString> previous = kr_cast<NSString>(viewer.renames->objectForKey(FakeViewer::number(5)).get());
        viewer.renames->setObject(next, FakeViewer::number(5));
        Ref<ReviewModeUndoTarget> t = target;
        NSUndoManager *u = undo.get();
        undo->registerUndo(t.get(), [=] { t->undoRedoPersonNamed(next, 5, previous, u); });
    }

    Ref<OnePhotoLibrary> library = makeRef<OnePhotoLibrary>();
    KRPhotoInfo *photo = nullptr;
    FakeViewer viewer;
    Ref<ReviewModeUndoTarget> target = makeRef<ReviewModeUndoTarget>();
    Ref<NSUndoManager> undo = makeRef<NSUndoManager>();
};

}  // namespace

TEST_F(ReviewModeUndoTest, UndoingAConfirmationOfARejectedPhotoRejectsItAgain) {
    viewer.rejected->addObject(FakeViewer::number(5));
    decide(true);
    EXPECT_TRUE(viewer.isConfirmed(5));
    EXPECT_FALSE(viewer.isRejected(5));
    struct Step {
        bool undo;
        bool confirmed, rejected;
    } steps[] = {{true, false, true}, {false, true, false}, {true, false, true}, {false, true, false}};
    for (const Step &s : steps) {
        s.undo ? undo->undo() : undo->redo();
        EXPECT_EQ(viewer.isConfirmed(5), s.confirmed) << s.undo;
        EXPECT_EQ(viewer.isRejected(5), s.rejected) << s.undo;
    }
    EXPECT_EQ(viewer.log, (std::vector<std::string>{"confirm 5", "confirm 5", "confirm 5"}));
    ASSERT_EQ(viewer.redrawn.size(), 4u);
    EXPECT_EQ(viewer.redrawn[0], NSMakeRect(23, 13, 44, 54));  // (30, 20, 30, 40) grown by 7
}

TEST_F(ReviewModeUndoTest, UndoingARejectionOfANewPhotoLeavesItUndecided) {
    decide(false);
    undo->undo();
    EXPECT_FALSE(viewer.isConfirmed(5));
    EXPECT_FALSE(viewer.isRejected(5));
    undo->redo();
    EXPECT_TRUE(viewer.isRejected(5));
}

TEST_F(ReviewModeUndoTest, NamingIsUndoneToThePreviousNameOrToNone) {
    name("Ann");
    name("Bea");
    undo->undo();
    EXPECT_EQ(viewer.renameOf(5), "Ann");
    undo->undo();
    EXPECT_EQ(viewer.renameOf(5), "none");
    undo->redo();
    EXPECT_EQ(viewer.renameOf(5), "Ann");
    undo->redo();
    EXPECT_EQ(viewer.renameOf(5), "Bea");
}

TEST_F(ReviewModeUndoTest, APhotoNoLongerShownChangesTheCollectionsButIsNotRedrawn) {
    decide(true);
    viewer.shown = false;
    undo->undo();
    EXPECT_FALSE(viewer.isConfirmed(5));
    EXPECT_TRUE(viewer.redrawn.empty());
    library->photo = nullptr;  // gone from the library
    undo->redo();
    EXPECT_TRUE(viewer.isConfirmed(5));
    EXPECT_TRUE(viewer.redrawn.empty());
}

TEST_F(ReviewModeUndoTest, WithoutABrowserUndoAndRedoStillAlternateAndChangeNothing) {
    decide(true);
    name("Ann");
    target->setViewer(nullptr);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(undo->canUndo());
        undo->undo();
    }
    EXPECT_TRUE(undo->canRedo());
    undo->redo();
    undo->undo();
    EXPECT_TRUE(viewer.isConfirmed(5));
    EXPECT_EQ(viewer.renameOf(5), "Ann");
    EXPECT_EQ(viewer.log, (std::vector<std::string>{"confirm 5"}));
    EXPECT_TRUE(viewer.redrawn.empty());
}
