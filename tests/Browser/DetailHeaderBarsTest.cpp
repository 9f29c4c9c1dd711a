// The event detail header over the 12-photo sample library (events 13 and
// 14 of six photos each): its layout for one and for several events, and
// the title edited in place with undo and redo.
#include "tests/Browser/GridEventsTestSupport.h"

#include "Browser/KRInlineEditorTextField.h"
#include "Browser/views/KRDetailHeaderView.h"
#include "model/KRRoll.h"
#include "Utils/StringUtil.h"

#include "platform/Foundation/NSUndoManager.h"

using namespace gridevents;

namespace {

class DetailHeaderBarsTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1280, 800), 1));
        NSApplication::sharedApplication();
        openLibrary(12);
        if (HasFatalFailure()) return;
        controller = std::make_unique<RecordingController>(&log);
        ArchiveControllerSetApplication(controller.get());
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 1000, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        header = makeRef<KRDetailHeaderView>(NSMakeRect(0, 550, 1000, 50));
        window->contentView()->addSubview(header);
        db->beginTransaction();
        roll13 = db->rollForKey(13);
        db->endTransaction();
        ASSERT_TRUE(roll13);
    }
    void TearDown() override {
        header = nullptr;
        if (window) window->close();
        window = nullptr;
        album = nullptr;
        KRVirtualScreen::drain();
        ArchiveControllerSetApplication(nullptr);
        controller.reset();
        AlbumSampleLibraryTest::TearDown();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(nullptr);
    }
    // An event detail album of the photos of the given events.
    void showEvents(std::initializer_list<uint32_t> events) {
        std::vector<Key> keys;
        db->beginWriteTransaction();
        for (Key k : photos)
            if (KRPhotoInfo *p = db->photoForKey(k))
                for (uint32_t e : events)
                    if (p->eventKey() == e) keys.push_back(k);
        album = Album::initWithDB(db, 999040, false);
        album->addWithArray(keys);
        db->endTransaction();
        header->setAlbum(album.get());
    }
    std::string name() { return roll13->displayName(true, false)->UTF8String(); }
    // Types into the editor and commits as the editor's own action.
    void type(const Ref<NSString> &text) {
        ASSERT_TRUE(header->inlineEditor());
        header->inlineEditor()->setStringValue(text);
        header->inlineEditorAction(id(header->inlineEditor()));
    }

    Log log;
    std::unique_ptr<RecordingController> controller;
    Ref<NSWindow> window;
    Ref<KRDetailHeaderView> header;
    Ref<Album> album;
    KRRoll *roll13 = nullptr;
};

}  // namespace

TEST_F(DetailHeaderBarsTest, OneEventShowsArrowsSeveralShowOneLine) {
    showEvents({13});
    EXPECT_TRUE(header->showNextPrev());
    EXPECT_EQ(header->singleEventKey(), 13u);
    showEvents({13, 14});
    EXPECT_FALSE(header->showNextPrev());
    EXPECT_EQ(header->singleEventKey(), KRDetailHeaderView::kNoEvent);
    const std::string expected =
        NSString::localizedStringWithFormat(StringUtil::localizedString("EventDetailHeader_MultipleEvents"_ns), 2L)->UTF8String();
    ASSERT_TRUE(header->mainString());
    EXPECT_EQ(std::string(header->mainString()->UTF8String()), expected);
    EXPECT_EQ(header->subString(), nullptr);
}

TEST_F(DetailHeaderBarsTest, CentredBlockLeavesRoomForBackButtonAndArrows) {
    showEvents({13});
    const NSRect c = header->maxCenterRect();
    // Symmetric about the centre, clear of the back button and the arrows by 8.
    EXPECT_EQ(c.origin.x + c.size.width / 2, 500);
    EXPECT_GE(c.origin.x, std::ceil(NSMaxX(header->backRect())) + 8);
    EXPECT_LE(NSMaxX(c), std::floor(header->prevRect().origin.x) - 8 + 1);
    EXPECT_EQ(c.size.height, 50);
}

TEST_F(DetailHeaderBarsTest, TitleEditCutsAtLineBreakAndNeverInsideACharacter) {
    showEvents({13});
    header->setTitleRect(NSMakeRect(300, 25, 200, 18));
    const std::string before = name();
    header->updateInlineCaptionEditor(roll13);
    type("Harbour\nsecond line"_ns);
    EXPECT_EQ(name(), "Harbour");
    EXPECT_EQ(header->inlineEditor(), nullptr) << "the editor's own action ends editing";

    // 149 letters then a character outside the basic plane (two code units
    // at 149 and 150): the cut at 150 would split it, so 149 are kept.
    std::u16string text(149, u'a');
    text += u"\U0001F600";
    text += std::u16string(50, u'b');
    header->updateInlineCaptionEditor(roll13);
    type(NSString::stringWithCharacters(text.data(), text.size()));
    Ref<NSString> stored = roll13->displayName(true, false);
    EXPECT_EQ(stored->length(), 149u);
    EXPECT_EQ(std::string(stored->UTF8String()), std::string(149, 'a'));

    // Plain text of 200 characters keeps 150.
    header->updateInlineCaptionEditor(roll13);
    type(NSString::stringWithUTF8String(std::string(200, 'c')));
    EXPECT_EQ(roll13->displayName(true, false)->length(), 150u);
    (void)before;
}

TEST_F(DetailHeaderBarsTest, TitleEditUndoesAndRedoes) {
    showEvents({13});
    header->setTitleRect(NSMakeRect(300, 25, 200, 18));
    const std::string before = name();
    NSUndoManager *undo = window->undoManager();
    ASSERT_TRUE(undo);
    header->updateInlineCaptionEditor(roll13);
    type("Lighthouse"_ns);
    EXPECT_EQ(name(), "Lighthouse");
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(name(), before);
    ASSERT_TRUE(undo->canRedo());
    undo->redo();
    EXPECT_EQ(name(), "Lighthouse");
    undo->undo();
    EXPECT_EQ(name(), before);
}

TEST_F(DetailHeaderBarsTest, EscapeLeavesTheNameAndNoUndoEntry) {
    showEvents({13});
    header->setTitleRect(NSMakeRect(300, 25, 200, 18));
    const std::string before = name();
    header->updateInlineCaptionEditor(roll13);
    ASSERT_TRUE(header->inlineEditor());
    header->inlineEditor()->setStringValue("Discarded"_ns);
    EXPECT_TRUE(header->controlTextViewDoCommandBySelector(header->inlineEditor(), nullptr, SEL("cancelOperation:")));
    EXPECT_EQ(header->inlineEditor(), nullptr);
    EXPECT_EQ(name(), before);
    EXPECT_FALSE(window->undoManager()->canUndo());
    EXPECT_EQ(controller->selectionChanges, 1);
}

// ---- The instruction strip and the web album header

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Browser/views/KRInstructionDetailHeaderView.h"
#include "Browser/views/KRNimboHeaderView.h"
#include "SqDB/SqDB.h"

namespace {

class ActionTarget : public NSObject {
    KR_DECLARE_CLASS(ActionTarget, NSObject)
public:
    void proceed(const id &sender) { log.push_back(sender.get()); }
    std::vector<NSObject *> log;
};

}  // namespace

KR_DEFINE_CLASS(ActionTarget, NSObject)
KR_METHODS(ActionTarget) { cls.addMethod("proceed:", &ActionTarget::proceed); }

TEST_F(DetailHeaderBarsTest, InstructionStripPlacesItsButtonsFromTheRightEdge) {
    auto strip = makeRef<KRInstructionDetailHeaderView>(NSMakeRect(0, 0, 1000, 36));
    // Button art 20 x 24: Continue 15 from the right edge, Cancel 15 left of it,
    // both centred in the 36-point height.
    strip->tile();
    EXPECT_TRUE(NSEqualRects(strip->continueRect(), NSMakeRect(895, 6, 90, 24)));
    EXPECT_TRUE(NSEqualRects(strip->cancelRect(), NSMakeRect(790, 6, 90, 24)));
    EXPECT_FALSE(strip->needTile());
    strip->setText("Click the faces that are not this person"_ns);
    EXPECT_TRUE(strip->needTile());
    strip->setFrame(NSMakeRect(0, 0, 600, 36));
    strip->tile();
    EXPECT_TRUE(NSEqualRects(strip->continueRect(), NSMakeRect(495, 6, 90, 24)));
    EXPECT_EQ(strip->artSize().height, 36);
}

TEST_F(DetailHeaderBarsTest, InstructionStripSendsOnlyActionsItsTargetAnswers) {
    auto strip = makeRef<KRInstructionDetailHeaderView>(NSMakeRect(0, 0, 1000, 36));
    auto target = makeRef<ActionTarget>();
    strip->setContinueAction(SEL("proceed:"));
    strip->sendAction(strip->continueAction());  // no target
    strip->setTarget(target.get());
    strip->setCancelAction(SEL("notAnswered:"));
    strip->sendAction(strip->cancelAction());
    EXPECT_TRUE(target->log.empty());
    strip->sendAction(strip->continueAction());
    ASSERT_EQ(target->log.size(), 1u);
    EXPECT_EQ(target->log[0], static_cast<NSObject *>(strip.get()));
}

TEST_F(DetailHeaderBarsTest, WebAlbumHeaderLaysOutItsLinesBesideTheKeyFrame) {
    db->beginWriteTransaction();
    Ref<PublishedAlbum> published = PublishedAlbum::initWithDB(db, 500004, false);
    db->endTransaction();
    ASSERT_TRUE(published && published->sqPublishedAlbum());
    published->sqPublishedAlbum()->publishedURL = "https://gallery.example/x"_ns;
    published->sqPublishedAlbum()->isLive = true;
    published->setName("Summer"_ns);
    auto bar = makeRef<KRNimboHeaderView>(NSMakeRect(0, 0, 1000, 50));
    bar->setAlbum(published.get());
    // The key frame art is 44 x 44 at (11, 4); the lines start 6 to its right.
    EXPECT_TRUE(NSEqualRects(bar->keyRect(), NSMakeRect(11, 4, 44, 44)));
    EXPECT_EQ(bar->infoRect().origin.x, 61);
    EXPECT_EQ(bar->infoRect().origin.y, 4);
    EXPECT_EQ(bar->titleRect().origin.x, 61);
    EXPECT_EQ(bar->linkRect().origin.x, NSMaxX(bar->infoRect()) + 3);
    EXPECT_EQ(bar->artSize().height, 50);

    published->sqPublishedAlbum()->publishedURL = "file:///etc/passwd"_ns;
    EXPECT_FALSE(bar->_link()) << "only web addresses are opened";
    bar->setAlbum(nullptr);
    EXPECT_FALSE(bar->_link());
    EXPECT_TRUE(NSEqualRects(bar->infoRect(), NSZeroRect));
}

// ---- The web album header's upload progress

#include "model/AlbumInterface.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/DravikCore/DVMessage.h"

#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"

#include <cmath>
#include <limits>

namespace {

// What the album's queue tells the album about an upload.
void reportUpload(Album *album, bool wanted, double value) {
    Ref<DVMessage> m = DVMessage::messageWithTarget(id(album), Album::kAlbumProgressUpdateTask);
    m->setValue(NSNumber::numberWithBool(wanted), kAlbumProgressWantedKey);
    m->setValue(NSNumber::numberWithDouble(value), kAlbumProgressValueKey);
    album->_updateProgressMsg(m);
}

std::string textOf(const Ref<NSString> &text) { return text ? text->UTF8String() : "(none)"; }

Ref<PublishedAlbum> liveWebAlbum(ImageDB *db, Key key) {
    db->beginWriteTransaction();
    Ref<PublishedAlbum> album = PublishedAlbum::initWithDB(db, key, false);
    db->endTransaction();
    if (!album || !album->sqPublishedAlbum()) return nullptr;
    album->sqPublishedAlbum()->publishedURL = "https://gallery.example/x"_ns;
    album->sqPublishedAlbum()->isLive = true;
    album->setName("Summer"_ns);
    return album;
}

}  // namespace

// The status texts are those of the English string table.
TEST_F(DetailHeaderBarsTest, WebAlbumHeaderShowsTheUploadStateOfItsAlbum) {
    Ref<PublishedAlbum> published = liveWebAlbum(db, 500005);
    ASSERT_TRUE(published);
    auto bar = makeRef<KRNimboHeaderView>(NSMakeRect(0, 0, 1000, 50));
    window->contentView()->addSubview(bar);
    bar->setAlbum(published.get());
    NSProgressIndicator *progress = bar->progress();
    ASSERT_TRUE(progress) << "the bar is made by the first layout";
    EXPECT_TRUE(progress->isHidden());
    EXPECT_EQ(progress->superview(), static_cast<NSView *>(bar.get()));
    // The bar stands 9 points from the right edge and 5 from the top, 12 high.
    const NSRect f = progress->frame();
    EXPECT_EQ(f.size.height, 12);
    EXPECT_NEAR(NSMaxX(f), 1000 - 9, 1);
    EXPECT_EQ(f.origin.x, std::floor(f.origin.x));
    EXPECT_EQ(f.origin.y, 50 - 12 - 5);
    // Wide enough for every status text in the 11-point line font, plus 4.
    auto status = NSDictionary::dictionaryWithObjectsAndKeys(
        id(NSFont::fontWithName("Helvetica Neue Bold"_ns, 11)), id("NSFont"_ns));
    for (const char *text : {"Uploading…", "Finishing…", "Waiting to upload"}) {
        const CGFloat w = NSAttributedString::attributedStringWithString(NSString::stringWithUTF8String(text), status)
                              ->size().width;
        EXPECT_GT(w, 0) << text;
        EXPECT_GE(f.size.width, std::ceil(w) + 4) << text;
    }

    struct Case {
        const char *name;
        bool wanted;
        double value;
        bool shown;
        bool indeterminate;
        const char *text;
    } cases[] = {
        {"half way, no estimate yet", true, 0.5, true, false, "Uploading…"},
        {"all sent", true, 1.0, true, true, "Finishing…"},
        {"not started", true, 0.0, true, true, "Waiting to upload"},
        {"just above nothing", true, 1e-6, true, false, "Uploading…"},
        {"no value", true, -1.0, false, false, "(none)"},
        {"not wanted", false, 0.5, false, false, "(none)"},
        {"not a number", true, std::numeric_limits<double>::quiet_NaN(), false, false, "(none)"},
        {"far too large", true, 1e30, true, true, "Finishing…"},
    };
    for (const Case &c : cases) {
        bar->hideAlbumProgress();
        reportUpload(published.get(), c.wanted, c.value);
        bar->updateAlbumProgress();
        EXPECT_EQ(!progress->isHidden(), c.shown) << c.name;
        EXPECT_EQ(textOf(bar->progressText()), c.text) << c.name;
        if (!c.shown) continue;
        EXPECT_EQ(progress->isIndeterminate(), c.indeterminate) << c.name;
        EXPECT_TRUE(progress->isAnimating()) << c.name;
        EXPECT_EQ(progress->minValue(), 0) << c.name;
        EXPECT_EQ(progress->maxValue(), 1) << c.name;
        // The status stands in the third line, 11 points from the right edge.
        ASSERT_TRUE(bar->addressStr()) << c.name;
        EXPECT_EQ(textOf(bar->addressStr()->string()), c.text) << c.name;
    }
    bar->hideAlbumProgress();
    EXPECT_TRUE(progress->isHidden());
    EXPECT_FALSE(progress->isAnimating());
    EXPECT_FALSE(bar->progressText());
    bar->removeFromSuperview();
}

// Once shown, the bar moves only for a change of more than two of its points.
TEST_F(DetailHeaderBarsTest, WebAlbumHeaderMovesItsBarByMoreThanTwoPointsOnly) {
    Ref<PublishedAlbum> published = liveWebAlbum(db, 500006);
    ASSERT_TRUE(published);
    auto bar = makeRef<KRNimboHeaderView>(NSMakeRect(0, 0, 1000, 50));
    bar->setAlbum(published.get());
    reportUpload(published.get(), true, 0.5);
    bar->updateAlbumProgress();
    NSProgressIndicator *progress = bar->progress();
    ASSERT_TRUE(progress && !progress->isHidden());
    EXPECT_DOUBLE_EQ(progress->doubleValue(), 0.5) << "set at once when shown";
    const double w = progress->frame().size.width;
    ASSERT_GT(w, 0);
    struct Step {
        double value;
        double shown;
    } steps[] = {
        {0.5 + 1.5 / w, 0.5},              // one and a half points: kept
        {0.5 + 3.0 / w, 0.5 + 3.0 / w},    // three points: moved
        {0.5 + 2.0 / w, 0.5 + 3.0 / w},    // one point back: kept
        {0.2, 0.2},
    };
    for (const Step &s : steps) {
        reportUpload(published.get(), true, s.value);
        bar->updateAlbumProgress();
        EXPECT_NEAR(progress->doubleValue(), s.shown, 1e-6) << s.value * w;
    }
}

// An album that is not published has no upload to show; a published one
// without a status shows its contribution address line only when it has one.
TEST_F(DetailHeaderBarsTest, WebAlbumHeaderShowsNoProgressForOtherAlbums) {
    db->beginWriteTransaction();
    Ref<Album> plainAlbum = Album::initWithDB(db, 500007, false);
    db->endTransaction();
    auto bar = makeRef<KRNimboHeaderView>(NSMakeRect(0, 0, 1000, 50));
    bar->setAlbum(plainAlbum.get());
    reportUpload(plainAlbum.get(), true, 0.5);
    bar->updateAlbumProgress();
    ASSERT_TRUE(bar->progress());
    EXPECT_TRUE(bar->progress()->isHidden());
    EXPECT_FALSE(bar->progressText());
    EXPECT_FALSE(bar->addressStr());
    bar->setAlbum(nullptr);
    bar->updateAlbumProgress();
    EXPECT_TRUE(bar->progress()->isHidden());
}
