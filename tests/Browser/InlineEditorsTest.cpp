// Titles edited in place over the grid's cells: what a stored title keeps of
// the typed text, when an editor opens, the commit with its undo and redo
// (the window state comes back first), Escape, and the keys that move the
// editor from cell to cell.
#include "tests/Browser/GridEditTestSupport.h"

#include "Browser/KRInlineEditorTextField.h"
#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Utils/StringUtil.h"
#include "model/KRHolders.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSTextField.h"

using namespace gridedit;

namespace {

std::u16string repeat(char16_t c, size_t n) { return std::u16string(n, c); }
Ref<NSString> ns16(const std::u16string &s) { return NSString::stringWithCharacters(s.data(), s.size()); }

class InlineEditorsTest : public GridEditTest {
protected:
    void SetUp() override {
        GridEditTest::SetUp();
        if (HasFatalFailure()) return;
        grid->setCaptionsVisible(true, true);
        window->makeKeyAndOrderFront(nullptr);
    }
    void open(uint32_t cell) {
        id proxy = grid->msPhotos.at(cell).photo
                       ? id(KRPhotoObjCProxy::proxyWithPhotoInfo(grid->msPhotos.at(cell).photo))
                       : id(RollHolder::hold(db->rollForKey(grid->msPhotos.at(cell).key)));
        grid->updateInlineCaptionEditor(proxy);
    }
    KRInlineEditorTextField *editor() { return grid->inlineEditor(); }
    // A command of the field editor's keys, as the field hands it to its delegate.
    bool command(const char *selector) {
        auto *d = dynamic_cast<NSTextFieldDelegate *>(editor()->delegate());
        return d && d->controlTextViewDoCommandBySelector(editor(), nullptr, SEL(selector));
    }
    std::string caption(Key key) {
        Ref<NSString> c = photo(key)->caption(true);
        return c ? c->UTF8String() : "";
    }
    void setCaption(Key key, const char *text) {
        db->beginWriteTransaction();
        photo(key)->setCaption(NSString::stringWithUTF8String(text), false, true);
        db->endTransaction();
    }
    KRRoll *roll(Key key) { return db->rollForKey(key); }
    // The edited photo's key, or 0.
    Key editedPhoto() { return grid->mInlineEditPhoto ? grid->mInlineEditPhoto->key() : 0; }
};

}  // namespace

TEST(InlineTitleText, StoredTitleCases) {
    const std::u16string pair = u"\U0001F600";  // two code units
    struct Case {
        std::u16string typed, stored;
    } cases[] = {
        {u"Beach", u"Beach"},
        {u"Beach\nsecond line", u"Beach"},
        {u"Beach\rsecond line", u"Beach"},
        {u"a\r\nb", u"a"},
        {u"\nall gone", u""},
        {repeat(u'x', 150), repeat(u'x', 150)},
        {repeat(u'x', 200), repeat(u'x', 150)},
        // A character of two code units across the cut is left out whole.
        {repeat(u'x', 149) + pair + u"tail", repeat(u'x', 149)},
        // One that ends at the cut is kept.
        {repeat(u'x', 148) + pair + u"tail", repeat(u'x', 148) + pair},
        // A letter with its combining accent is one character.
        {repeat(u'x', 149) + u"e\u0301", repeat(u'x', 149)},
    };
    for (const Case &c : cases) {
        Ref<NSString> got = PhotoViewer::inlineTitleFromText(ns16(c.typed));
        EXPECT_EQ(got->utf16(), c.stored) << c.typed.size();
    }
}

TEST_F(InlineEditorsTest, PhotoTitleCommitUndoAndRedo) {
    setCaption(2, "Old title");
    select({5});
    open(2);
    ASSERT_TRUE(editor());
    EXPECT_EQ(std::string(editor()->stringValue()->UTF8String()), "Old title");
    const ViewStruct &cell = grid->msPhotos[2];
    EXPECT_TRUE(NSEqualRects(editor()->frame(), NSInsetRect(cell.captionRect, -2, -2)));
    EXPECT_EQ(grid->currentSelection()->values(), (std::set<uint32_t>{2}));
    EXPECT_EQ(window->firstResponder() != nullptr, true);

    editor()->setStringValue("Beach\nsecond line"_ns);
    EXPECT_TRUE(command("insertNewline:"));
    EXPECT_FALSE(editor());
    EXPECT_EQ(caption(2), "Beach");
    EXPECT_TRUE(undo()->undoActionName()->isEqualToString(StringUtil::localizedString("CommandChangeCaption"_ns)));

    std::string atReset;
    host.onReset = [&] { atReset = caption(2); };
    host.stateKey = 777;  // the window has moved on meanwhile
    undo()->undo();
    ASSERT_EQ(host.resets.size(), 1u);
    EXPECT_EQ(host.resets[0], 500001u);  // the album the change was made in
    EXPECT_EQ(atReset, "Beach");        // brought back before the title
    EXPECT_EQ(caption(2), "Old title");
    undo()->redo();
    EXPECT_EQ(caption(2), "Beach");
    EXPECT_EQ(host.resets.back(), 777u);
    undo()->undo();
    EXPECT_EQ(caption(2), "Old title");
}

TEST_F(InlineEditorsTest, TypedOnTheKeyboardAndCommittedByReturn) {
    setCaption(3, "");
    open(3);
    ASSERT_TRUE(editor());
    session.screen->type("Dunes");
    session.screen->key("\r", KRKeyCodeReturn);
    KRVirtualScreen::drain();
    EXPECT_EQ(caption(3), "Dunes");
    EXPECT_FALSE(editor());
}

TEST_F(InlineEditorsTest, ALongTitleIsStoredAsItsFirst150Characters) {
    open(2);
    ASSERT_TRUE(editor());
    editor()->setStringValue(ns16(repeat(u'y', 200)));
    command("insertNewline:");
    EXPECT_EQ(caption(2), std::string(150, 'y'));
}

TEST_F(InlineEditorsTest, TheSameTextWritesNothing) {
    setCaption(4, "Same");
    open(4);
    ASSERT_TRUE(editor());
    editor()->setStringValue("Same"_ns);
    command("insertNewline:");
    EXPECT_FALSE(editor());
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(InlineEditorsTest, AClickElsewhereCommits) {
    setCaption(4, "Before");
    open(4);
    editor()->setStringValue("After"_ns);
    grid->updateInlineCaptionEditor(nullptr);
    EXPECT_FALSE(editor());
    EXPECT_EQ(caption(4), "After");
    undo()->undo();
    EXPECT_EQ(caption(4), "Before");
    EXPECT_FALSE(undo()->canUndo());  // one change, one undo
}

TEST_F(InlineEditorsTest, EscapeWritesNothing) {
    setCaption(4, "Kept");
    open(4);
    editor()->setStringValue("Typed"_ns);
    EXPECT_TRUE(command("cancelOperation:"));
    EXPECT_FALSE(editor());
    EXPECT_EQ(caption(4), "Kept");
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(InlineEditorsTest, ADefaultNamedEventOpensEmptyAndWritesNothingUnchanged) {
    db->beginWriteTransaction();
    roll(13)->setName(""_ns);
    db->endTransaction();
    ASSERT_TRUE(roll(13)->hasDefaultName());
    open(0);
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->stringValue()->length(), 0u);
    EXPECT_EQ(grid->mInlineEditRoll, roll(13));
    // The frame reaches to 50 points before the grid's right edge.
    const float x = grid->msPhotos[0].captionRect.origin.x;
    EXPECT_FLOAT_EQ(editor()->frame().origin.x, x - 2);
    EXPECT_FLOAT_EQ(editor()->frame().size.width, std::floor(grid->bounds().size.width - 50 - x) + 4);
    command("insertNewline:");
    EXPECT_FALSE(undo()->canUndo());
    EXPECT_TRUE(roll(13)->hasDefaultName());

    open(0);
    editor()->setStringValue("Trip"_ns);
    command("cancelOperation:");
    EXPECT_TRUE(roll(13)->hasDefaultName());
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(InlineEditorsTest, EventTitleUndoAndRedo) {
    db->beginWriteTransaction();
    roll(14)->setName("Holidays"_ns);
    db->endTransaction();
    open(7);
    ASSERT_TRUE(editor());
    EXPECT_EQ(std::string(editor()->stringValue()->UTF8String()), "Holidays");
    editor()->setStringValue("Summer"_ns);
    command("insertNewline:");
    EXPECT_EQ(std::string(roll(14)->name(true, false)->UTF8String()), "Summer");
    undo()->undo();
    EXPECT_EQ(std::string(roll(14)->name(true, false)->UTF8String()), "Holidays");
    undo()->redo();
    EXPECT_EQ(std::string(roll(14)->name(true, false)->UTF8String()), "Summer");
}

TEST_F(InlineEditorsTest, NarrowThumbnailsTakeNoPhotoEditorButEventEditors) {
    grid->mThumbWidth = 63;
    open(2);
    EXPECT_FALSE(editor());
    open(0);
    EXPECT_TRUE(editor());
    grid->updateInlineCaptionEditor(nullptr);
    grid->mThumbWidth = 64;
    open(2);
    EXPECT_TRUE(editor());
}

TEST_F(InlineEditorsTest, NoEditorWhereTheAlbumMayNotChange) {
    album->setAllowsModification(false);
    open(2);
    EXPECT_FALSE(editor());
    open(0);
    EXPECT_FALSE(editor());
}

TEST_F(InlineEditorsTest, TabMovesOnAndClosesAfterTheLastCell) {
    open(2);
    EXPECT_TRUE(command("insertTab:"));
    ASSERT_TRUE(editor());
    EXPECT_EQ(editedPhoto(), 3u);
    EXPECT_EQ(grid->currentSelection()->values(), (std::set<uint32_t>{3}));
    open(13);  // the last cell
    EXPECT_TRUE(command("insertTab:"));
    EXPECT_FALSE(editor());
}

TEST_F(InlineEditorsTest, TabFromAPhotoWhileRatingsShowEndsEditing) {
    grid->mgViewState |= kPVShowRatings;
    open(2);
    EXPECT_TRUE(command("insertTab:"));
    EXPECT_FALSE(editor());
}

TEST_F(InlineEditorsTest, RecordKeysStepOverTheCellsIncludingEventHeaders) {
    open(2);
    EXPECT_TRUE(command("previousRecord:"));
    EXPECT_EQ(editedPhoto(), 1u);
    EXPECT_TRUE(command("previousRecord:"));  // the header of event 13
    ASSERT_TRUE(editor());
    EXPECT_EQ(grid->mInlineEditRoll, roll(13));
    EXPECT_TRUE(command("previousRecord:"));  // nothing before it
    EXPECT_FALSE(editor());
    open(6);
    EXPECT_TRUE(command("nextRecord:"));  // the header of event 14
    EXPECT_EQ(grid->mInlineEditRoll, roll(14));
    EXPECT_TRUE(command("nextRecord:"));
    EXPECT_EQ(editedPhoto(), 7u);
    EXPECT_FALSE(command("moveLeft:"));  // left to the field editor
}

TEST_F(InlineEditorsTest, CommandBracketReachesTheGridThroughTheField) {
    open(4);
    ASSERT_TRUE(editor());
    auto event = NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, NSCommandKeyMask, 0, 0, nullptr, "]"_ns, "]"_ns,
                                           false, 0);
    EXPECT_TRUE(editor()->performKeyEquivalent(event.get()));
    EXPECT_EQ(editedPhoto(), 5u);
}

TEST_F(InlineEditorsTest, NoEditorInASubscribedAlbum) {
    auto sub = makeRef<SubscribedAlbum>();
    db->beginWriteTransaction();
    sub->setKey(500003);
    sub->setDB(db);
    db->endTransaction();
    ASSERT_TRUE(sub->allowsModification());  // refused for its class alone
    grid->mCurrentAlbum = sub;
    open(2);
    EXPECT_FALSE(editor());
    open(0);
    EXPECT_FALSE(editor());
    grid->mCurrentAlbum = album;
    open(2);
    EXPECT_TRUE(editor());
}

TEST_F(InlineEditorsTest, TabAndBacktabFromAnEventsTitleByTheTextLinesShown) {
    struct Case {
        uint32_t from;
        const char *command;
        uint32_t lines;  // view-state text line bits
        Key photo;       // the photo edited next (0: none)
        Key event;       // the event edited next (0: none)
    } cases[] = {
        {0, "insertTab:", kPVShowCaptions, 1, 0},
        {0, "insertTab:", kPVShowRatings, 0, 0},                    // ends editing
        {0, "insertTab:", kPVShowCaptions | kPVShowRatings, 1, 0},  // titles first going forward
        {0, "insertTab:", 0, 0, 14},                                // photos are passed over
        {7, "insertBacktab:", kPVShowCaptions, 6, 0},
        {7, "insertBacktab:", kPVShowKeywords, 0, 0},
        {7, "insertBacktab:", kPVShowCaptions | kPVShowRatings, 0, 0},  // ratings first going back
        {7, "insertBacktab:", 0, 0, 13},
    };
    for (const Case &c : cases) {
        grid->mgViewState &= ~(kPVShowCaptions | kPVShowRatings | kPVShowKeywords);
        grid->mgViewState |= c.lines;
        open(c.from);
        ASSERT_TRUE(editor()) << c.from;
        EXPECT_TRUE(command(c.command));
        EXPECT_EQ(editedPhoto(), c.photo) << c.command << " " << c.lines;
        EXPECT_EQ(grid->mInlineEditRoll ? grid->mInlineEditRoll->key() : 0u, c.event) << c.command << " " << c.lines;
        EXPECT_EQ(editor() != nullptr, c.photo || c.event);
        grid->updateInlineCaptionEditor(nullptr);
    }
}

TEST_F(InlineEditorsTest, BacktabFromAPhotoWhileKeywordsShowEndsEditing) {
    grid->mgViewState |= kPVShowKeywords;
    open(3);
    EXPECT_TRUE(command("insertBacktab:"));
    EXPECT_FALSE(editor());
    grid->mgViewState &= ~kPVShowKeywords;
    open(3);
    EXPECT_TRUE(command("insertBacktab:"));
    EXPECT_EQ(editedPhoto(), 2u);
}
