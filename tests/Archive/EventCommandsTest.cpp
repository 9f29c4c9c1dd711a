// The library window's new events: the confirmation outside the events and
// its box, events named after a single photo, undo and redo of events made
// of photos (an emptied event comes back) and of empty events, and the
// commands that do nothing.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/AlbumMgr.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/AppKit/NSButton.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSUndoManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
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

class EventCommandsTest : public ArchiveWindowTest {
protected:
    void TearDown() override
    {
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        defaults->removeObjectForKey("DontAskAboutCreateEvent"_ns);
        defaults->removeObjectForKey("DontAskAboutCreateEventFlagged"_ns);
        ArchiveWindowTest::TearDown();
    }
    void show(Album *album, std::vector<NSUInteger> rows)
    {
        doc->setCurrentAlbum(album);
        c->selectAlbum(album);
        auto chosen = NSMutableIndexSet::indexSet();
        for (NSUInteger row : rows)
            chosen->addIndex(row);
        c->photoView()->selectRowIndexes(chosen.get(), false);
    }
    uint32_t eventOf(Key photo)
    {
        db->beginTransaction();
        const uint32_t key = db->photoForKey(photo)->eventKey();
        db->endTransaction();
        return key;
    }
    std::string eventName(uint32_t key)
    {
        db->beginTransaction();
        KRRoll *roll = db->rollForKey(key);
        Ref<NSString> name = roll ? roll->name(true, false) : nullptr;
        db->endTransaction();
        return roll ? (name ? name->UTF8String() : "") : "(no event)";
    }
    bool eventExists(uint32_t key)
    {
        db->beginTransaction();
        const bool exists = db->rollForKey(key) != nullptr;
        db->endTransaction();
        return exists;
    }
    void caption(Key photo, const char *text)
    {
        db->beginWriteTransaction();
        db->photoForKey(photo)->setCaption(NSString::stringWithUTF8String(text), false, true);
        db->endTransaction();
    }
    // The chosen photos of the shown album, as keys.
    std::vector<Key> chosenKeys()
    {
        std::vector<Key> keys;
        for (KRPhotoInfo *p : c->selectedPhotos())
            keys.push_back(p->key());
        return keys;
    }
    Album *eventsAlbum() { return dynamic_cast<Album *>(db->albumForKey(kEventsAlbumKey)); }
    // The key the library hands out next.
    uint32_t nextKey()
    {
        db->beginTransaction();
        const uint32_t key = db->nextKey();
        db->endTransaction();
        return key;
    }
};

TEST_F(EventCommandsTest, OutsideTheEventsTheCommandAsksAndTheBoxStopsTheAsking)
{
    show(mgr->archiveAlbum(), {0, 1});
    const std::vector<Key> chosen = chosenKeys();
    ASSERT_EQ(chosen.size(), 2u);
    const uint32_t before = eventOf(chosen[0]);
    NSWindow *window = c->documentWindow();

    // Cancel: nothing is made and the box's state is not kept.
    c->createRollFromSelection(nullptr);
    NSWindow *sheet = window->attachedSheet();
    ASSERT_NE(sheet, nullptr) << "the confirmation is a sheet on the window";
    ASSERT_NE(buttonIn(sheet, "Do not ask again"), nullptr);
    mScreen->clickView(buttonIn(sheet, "Do not ask again"));
    mScreen->clickView(buttonIn(sheet, "Cancel"));
    KRVirtualScreen::drain();
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_EQ(eventOf(chosen[0]), before);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("DontAskAboutCreateEvent"_ns), nullptr);

    // OK with the box ticked: the event is made under the library's next
    // key and the answer kept.
    const uint32_t next = nextKey();
    c->createRollFromSelection(nullptr);
    sheet = window->attachedSheet();
    ASSERT_NE(sheet, nullptr);
    mScreen->clickView(buttonIn(sheet, "Do not ask again"));
    mScreen->clickView(buttonIn(sheet, "Create"));
    KRVirtualScreen::drain();
    const uint32_t made = eventOf(chosen[0]);
    EXPECT_NE(made, before);
    EXPECT_EQ(made, next);
    EXPECT_EQ(eventOf(chosen[1]), made);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("DontAskAboutCreateEvent"_ns));

    // Asked no more.
    show(mgr->archiveAlbum(), {2});
    const Key third = chosenKeys().at(0);
    const uint32_t after = nextKey();
    c->createRollFromSelection(nullptr);
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_NE(eventOf(third), made);
    EXPECT_EQ(eventOf(third), after) << "made at once under the next key";
}

TEST_F(EventCommandsTest, AnEventOfOnePhotoTakesItsCaptionAndOneOfTwoKeepsTheDefaultName)
{
    show(mgr->archiveAlbum(), {0});
    const Key one = chosenKeys().at(0);
    caption(one, "Lighthouse");
    c->createRollFromSelection(NSNumber::numberWithBool(true));  // confirmed already
    EXPECT_EQ(eventName(eventOf(one)), "Lighthouse");

    show(mgr->archiveAlbum(), {1, 2});
    const std::vector<Key> two = chosenKeys();
    ASSERT_EQ(two.size(), 2u);
    caption(two[0], "Dune");
    c->createRollFromSelection(NSNumber::numberWithBool(true));
    EXPECT_EQ(eventOf(two[0]), eventOf(two[1]));
    const std::string name = eventName(eventOf(two[0]));
    EXPECT_NE(name, "Dune") << "the library's own name for a new event stays";
    EXPECT_NE(name, "(no event)");
    EXPECT_EQ(std::string(c->documentUndoManager()->undoActionName()->UTF8String()), "Create Event");
}

TEST_F(EventCommandsTest, UndoPutsThePhotosBackBringingBackAnEmptiedEventAndRedoMovesThemAgain)
{
    // Every photo of the library: their events all empty into the new one.
    show(mgr->archiveAlbum(), {0, 1, 2, 3});
    const std::vector<Key> chosen = chosenKeys();
    ASSERT_EQ(chosen.size(), 4u);
    std::vector<uint32_t> before;
    std::set<uint32_t> oldEvents;
    for (Key k : chosen) {
        before.push_back(eventOf(k));
        oldEvents.insert(eventOf(k));
    }
    NSUndoManager *undo = c->documentUndoManager();
    undo->removeAllActions();
    c->createRollFromSelection(NSNumber::numberWithBool(true));
    const uint32_t made = eventOf(chosen[0]);
    for (uint32_t old : oldEvents)
        EXPECT_FALSE(eventExists(old)) << "emptied by the move: " << old;
    for (int round = 0; round < 2; ++round) {
        undo->undo();
        for (size_t i = 0; i < chosen.size(); ++i)
            EXPECT_EQ(eventOf(chosen[i]), before[i]) << "undo round " << round << ", photo " << i;
        for (uint32_t old : oldEvents)
            EXPECT_TRUE(eventExists(old)) << old;
        ASSERT_TRUE(undo->canRedo());
        undo->redo();
        for (Key k : chosen)
            EXPECT_EQ(eventOf(k), eventOf(chosen[0])) << "redo round " << round;
        EXPECT_NE(eventOf(chosen[0]), before[0]);
        EXPECT_EQ(eventOf(chosen[0]), made) << "redo round " << round << ": back in the event made";
    }
}

TEST_F(EventCommandsTest, AnEmptyEventIsMadeOnlyInTheEventsAndItsUndoAndRedoKeepItsKey)
{
    Album *events = eventsAlbum();
    ASSERT_NE(events, nullptr);
    NSUndoManager *undo = c->documentUndoManager();

    // Elsewhere nothing is made.
    show(mgr->archiveAlbum(), {});
    const uint32_t lastBefore = db->lastEmptyEventKey();
    c->createEmptyRoll(nullptr);
    EXPECT_EQ(db->lastEmptyEventKey(), lastBefore);

    show(events, {});
    undo->removeAllActions();
    c->createRollFromSelection(nullptr);  // nothing chosen in the events: an empty event
    const uint32_t key = db->lastEmptyEventKey();
    ASSERT_NE(key, lastBefore);
    ASSERT_TRUE(eventExists(key));
    db->beginTransaction();
    EXPECT_TRUE(db->rollForKey(key)->isEmptyRoll());
    db->endTransaction();
    EXPECT_EQ(std::string(undo->undoActionName()->UTF8String()), "Create Event");
    EXPECT_EQ(c->documentWindow()->attachedSheet(), nullptr) << "nothing is asked";

    undo->undo();
    EXPECT_FALSE(eventExists(key));
    undo->redo();
    EXPECT_TRUE(eventExists(key)) << "back under the same key";
    db->beginTransaction();
    EXPECT_TRUE(db->rollForKey(key)->isEmptyRoll());
    db->endTransaction();
}

TEST_F(EventCommandsTest, NoFlaggedPhotosAndNoChosenPhotosDoNothing)
{
    show(mgr->archiveAlbum(), {});
    const uint32_t last = db->lastEmptyEventKey();
    c->createRollFromFlaggedPhotos(nullptr);
    c->createRollFromSelection(nullptr);
    c->createAlbumFromSelection(nullptr);
    EXPECT_EQ(c->documentWindow()->attachedSheet(), nullptr);
    EXPECT_EQ(db->lastEmptyEventKey(), last);
    EXPECT_FALSE(c->documentUndoManager()->canUndo());
}

}  // namespace
