// The photo flip panel over a test-made library: one photo or several (the
// date range, the check boxes), commits of title, rating and description to
// one or all photos, undo snapshots with the photos' place keys, moves by
// the list state through the browser, read-only libraries, the skimming
// strip, and lists and libraries gone while the panel is open.
#include "ui/hud/flip/KRVezuzUzuz.h"

#include "Canvas.h"
#include "FlipTestSupport.h"

#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSDateFormatter.h"
#include "platform/Foundation/NSUndoManager.h"
#include "Utils/StringUtil.h"
#include "model/KRImage.h"
#include "tests/fixtures/model/ModelFixtures.h"

using namespace fliptest;
using namespace hudtest;

namespace {

constexpr NSRect kStart{{150, 150}, {100, 100}};
constexpr NSRect kEnd{{400, 150}, {300, 380}};
constexpr NSRect kParent{{100, 100}, {800, 478}};

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

// The platform's formatter, as an independent reader of the dates.
std::string styled(PhotoDate date, NSDateFormatterStyle dateStyle, NSDateFormatterStyle timeStyle) {
    auto f = makeRef<NSDateFormatter>();
    f->setDateStyle(dateStyle);
    f->setTimeStyle(timeStyle);
    f->setTimeZone(PhotoDateCachedTimeZone());
    return text(f->stringFromDate(PhotoDateToCalendarDate(date, PhotoDateCachedTimeZone())));
}

class ReadOnlyStore : public fixtures::FakeLibraryStore {
public:
    using FakeLibraryStore::FakeLibraryStore;
    bool isMounted() const override { return true; }
};

class PhotoFlipPanelTest : public PlacesFlipTest {
protected:
    void SetUp() override {
        PlacesFlipTest::SetUp();
        flip->setPhotoViewer(browser.get());
    }
    void TearDown() override {
        flip = nullptr;
        PlacesFlipTest::TearDown();
    }
    void open(KRPhotoList *photos, int state = KRFlipBoth) {
        flip->showForPhotoList(photos, mStore.get(), image, kStart, kEnd, state, kParent);
        flip->setLocationMapView(map.get());
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return !flip->isAnimating(); }, 5));
    }
    // Replaces the description's text as typed keys do.
    static void typeDescription(KRVezuzUzuz *panel, const char *typed) {
        FlippedViewTextView *description = panel->descriptionField();
        description->setSelectedRange(NSMakeRange(0, description->currentValue()->length()));
        if (*typed) description->insertText(NSString::stringWithUTF8String(typed));
        else description->deleteBackward(nullptr);
    }
    void edit(NSTextField *field, const char *value) {
        flip->controlTextShouldBeginEditing(field, nullptr);
        field->setStringValue(NSString::stringWithUTF8String(value));
    }

    Ref<LoggingBrowser> browser = makeRef<LoggingBrowser>(&log);
    Ref<NSImage> image = makeSolidArt("test-thumb", 10, 10, argb(255, 200, 10, 10));
    Ref<KRVezuzUzuz> flip = makeRef<KRVezuzUzuz>();
};

TEST_F(PhotoFlipPanelTest, WithoutALibraryThePanelDoesNotOpen) {
    flip->showForPhotoList(list({photo(1, 45, 4)}), nullptr, image, kStart, kEnd, KRFlipBoth, kParent);
    EXPECT_EQ(flip->window(), nullptr);
}

TEST_F(PhotoFlipPanelTest, OnePhotoShowsItsValuesAndTheLongDate) {
    KRPhotoInfo *p = photo(1, 45.7, 4.8, false, 500.5);
    mStore->beginWriteTransaction();
    p->setCaption("Lake"_ns, false, true);
    p->setComments("Cold morning"_ns, false, true);
    p->setRating(4, false, true);
    mStore->endTransaction();
    open(list({p}));
    EXPECT_EQ(text(flip->titleField()->stringValue()), "Lake");
    EXPECT_EQ(text(flip->descriptionField()->string()), "Cold morning");
    EXPECT_EQ(flip->starRating()->rankingValue(), 4);
    EXPECT_EQ(text(flip->dateField()->stringValue()), styled(500.5, NSDateFormatterLongStyle, NSDateFormatterMediumStyle));
    EXPECT_EQ(flip->checkboxBox()->superview(), nullptr);
    EXPECT_EQ(flip->magicLine()->superview(), flip->infoView());
    EXPECT_EQ(flip->magicLine()->frame().size.width, 1);
    EXPECT_TRUE(flip->titleField()->isEditable());
    EXPECT_EQ(flip->frontImage()->image(), image);
    EXPECT_EQ(flip->frontImage()->superview(), flip->frontWindow()->contentView());
    EXPECT_EQ(map->markers->count(), 1u) << "the photo's place on the map";
}

TEST_F(PhotoFlipPanelTest, SeveralPhotosShowTheirDateRange) {
    struct Case {
        const char *what;
        PhotoDate first, second;
        bool oneDay;
    } cases[] = {{"same day", 500.25, 500.75, true}, {"two days", 500.75, 502.25, false}};
    uint32_t key = 1;
    for (const Case &c : cases) {
        auto panel = makeRef<KRVezuzUzuz>();
        panel->showForPhotoList(list({photo(key, 1, 1, false, c.second), photo(key + 1, 1, 1, false, c.first)}),
                                mStore.get(), image, kStart, kEnd, KRFlipBoth, kParent);
        key += 2;
        std::string want = c.oneDay ? styled(c.first, NSDateFormatterShortStyle, NSDateFormatterShortStyle) + " - " +
                                          styled(c.second, NSDateFormatterNoStyle, NSDateFormatterShortStyle)
                                    : styled(c.first, NSDateFormatterShortStyle, NSDateFormatterNoStyle) + " - " +
                                          styled(c.second, NSDateFormatterShortStyle, NSDateFormatterNoStyle);
        EXPECT_EQ(text(panel->dateField()->stringValue()), want) << c.what;
        EXPECT_EQ(panel->checkboxBox()->superview(), panel->infoView());
        EXPECT_EQ(panel->magicLine()->superview(), nullptr);
        EXPECT_EQ(panel->nameCheckbox()->state(), NSOffState);
        EXPECT_EQ(panel->starRating()->rankingValue(), 0);
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return !panel->isAnimating(); }, 5));
    }
}

TEST_F(PhotoFlipPanelTest, EditingAFieldOfSeveralPhotosTurnsItsCheckBoxOn) {
    open(list({photo(1, 1, 1), photo(2, 2, 2)}));
    struct Case {
        NSTextField *field;
        NSButton *box;
    } cases[] = {{flip->titleField(), flip->nameCheckbox()},
                 {flip->locationTextField(), flip->locationCheckbox()}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.box->state(), NSOffState);
        EXPECT_TRUE(flip->controlTextShouldBeginEditing(c.field, nullptr));
        EXPECT_EQ(c.box->state(), NSOnState);
    }
    // the description starts editing with the first key typed into it
    NSUndoManager *undo = flip->window()->undoManager();
    undo->removeAllActions();
    EXPECT_EQ(flip->descriptionCheckbox()->state(), NSOffState);
    flip->descriptionField()->insertText("x"_ns);
    EXPECT_EQ(flip->descriptionCheckbox()->state(), NSOnState);
    EXPECT_TRUE(undo->canUndo()) << "a snapshot before the edit";
    undo->removeAllActions();
    flip->ratingChanged(nullptr);
    EXPECT_EQ(flip->ratingCheckbox()->state(), NSOnState);
    EXPECT_TRUE(flip->window()->undoManager()->canUndo());
}

TEST_F(PhotoFlipPanelTest, ARatingEditedForThreePhotosChangesOnlyTheirRatings) {
    KRPhotoInfo *a = photo(1, 1, 1), *b = photo(2, 2, 2), *c = photo(3, 3, 3);
    mStore->beginWriteTransaction();
    a->setCaption("A"_ns, false, true);
    mStore->endTransaction();
    open(list({a, b, c}));
    flip->ratingChanged(nullptr);
    flip->starRating()->setRankingValue(3);
    flip->titleField()->setStringValue("ignored"_ns);  // its check box stays off
    flip->commitChanges();
    for (KRPhotoInfo *p : {a, b, c}) EXPECT_EQ(p->rating(), 3) << p->key();
    EXPECT_EQ(text(a->caption()), "A");
    EXPECT_EQ(text(b->caption()), "(nil)");
}

TEST_F(PhotoFlipPanelTest, ADescriptionForSeveralPhotosIsAddedToTheirComments) {
    struct Case {
        const char *typed;
        const char *own[2];
        const char *want[2];
    } cases[] = {
        {"New", {"Old", ""}, {"Old New", "New"}},
        {"", {"Old", "Other"}, {"", ""}},
    };
    uint32_t key = 1;
    for (const Case &c : cases) {
        KRPhotoInfo *p[2] = {photo(key, 1, 1), photo(key + 1, 2, 2)};
        key += 2;
        mStore->beginWriteTransaction();
        for (int i = 0; i < 2; ++i) p[i]->setComments(NSString::stringWithUTF8String(c.own[i]), false, true);
        mStore->endTransaction();
        auto panel = makeRef<KRVezuzUzuz>();
        panel->showForPhotoList(list({p[0], p[1]}), mStore.get(), image, kStart, kEnd, KRFlipBoth, kParent);
        typeDescription(panel.get(), c.typed);
        panel->commitChanges();
        for (int i = 0; i < 2; ++i) EXPECT_EQ(text(p[i]->comments()), c.want[i]) << c.typed << " " << i;
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return !panel->isAnimating(); }, 5));
    }
}

TEST_F(PhotoFlipPanelTest, TheDescriptionHoldsLinesShowsItsPlaceholderAndTabMovesOn) {
    KRPhotoInfo *p = photo(1, 1, 1);
    open(list({p}));
    FlippedViewTextView *description = flip->descriptionField();
    // no comments: the placeholder, which is no text
    EXPECT_EQ(text(description->currentValue()),
              text(StringUtil::localizedString("VezuzUzuzDefaultDescription"_ns)));
    EXPECT_EQ(description->string(), nullptr);
    EXPECT_EQ(description->delegate(), flip.get());
    // Return makes a new line, and both lines reach the photo
    typeDescription(flip.get(), "First line");
    description->doCommandBySelector(SEL("insertNewline:"));
    description->insertText("second"_ns);
    EXPECT_EQ(text(description->string()), "First line\nsecond");
    // Tab goes on to the next key view and types nothing
    ASSERT_TRUE(flip->window()->makeFirstResponder(description));
    description->setSelectedRange(NSMakeRange(description->currentValue()->length(), 0));
    description->doCommandBySelector(SEL("insertTab:"));
    EXPECT_NE(flip->window()->firstResponder(), description);
    EXPECT_EQ(text(description->string()), "First line\nsecond");
    flip->commitChanges();
    EXPECT_EQ(text(p->comments()), "First line\nsecond");
}

TEST_F(PhotoFlipPanelTest, AnUnchangedOrEmptyTitleIsNotWritten) {
    KRPhotoInfo *p = photo(1, 1, 1);
    mStore->beginWriteTransaction();
    p->setCaption("Lake"_ns, false, true);
    mStore->endTransaction();
    open(list({p}));
    const double stamp = p->metaModDate();
    flip->commitChanges();
    EXPECT_EQ(p->metaModDate(), stamp) << "an equal title is not written";
    flip->titleField()->setStringValue(nullptr);
    flip->commitChanges();
    EXPECT_EQ(text(p->caption()), "Lake") << "a field showing its placeholder";
    flip->titleField()->setStringValue("Pond"_ns);
    flip->commitChanges();
    EXPECT_EQ(text(p->caption()), "Pond");
}

TEST_F(PhotoFlipPanelTest, MovesFollowTheListStateAndAskTheBrowser) {
    KRPhotoInfo *p = photo(1, 1, 1);
    open(list({p}), KRFlipPreviousOnly);
    flip->titleField()->setStringValue("Moved"_ns);
    log.clear();
    flip->next(nullptr);
    EXPECT_TRUE(log.empty()) << "no next photo: nothing, not even a commit";
    EXPECT_EQ(text(p->caption()), "(nil)");
    flip->previous(nullptr);
    EXPECT_EQ(text(p->caption()), "Moved");
    EXPECT_EQ(log.back(), "browser previous");
    flip->setListState(KRFlipNeither);
    log.clear();
    flip->previous(nullptr);
    flip->next(nullptr);
    EXPECT_TRUE(log.empty());
    flip->close(nullptr);
    EXPECT_EQ(log.front(), "browser closing");
}

TEST_F(PhotoFlipPanelTest, AnUpdateReplacesThePhotosInPlace) {
    open(list({photo(1, 1, 1)}));
    NSRect panel = flip->window()->frame();
    KRPhotoInfo *other = photo(2, 2, 2);
    mStore->beginWriteTransaction();
    other->setCaption("Second"_ns, false, true);
    mStore->endTransaction();
    Ref<NSImage> second = makeSolidArt("test-thumb-2", 10, 10, argb(255, 10, 200, 10));
    flip->updateForPhotoList(list({other}), mStore.get(), second, NSMakeRect(300, 300, 90, 90), kEnd, KRFlipNextOnly);
    EXPECT_EQ(text(flip->titleField()->stringValue()), "Second");
    EXPECT_TRUE(sameRect(flip->frontWindow()->frame(), NSMakeRect(300, 300, 90, 90)));
    EXPECT_TRUE(sameRect(flip->window()->frame(), panel));
    EXPECT_EQ(flip->frontImage()->image(), second);
    EXPECT_EQ(flip->listState(), KRFlipNextOnly);
    std::unique_ptr<KRPhotoList> chosen(flip->photosForLocationCompletion());
    ASSERT_NE(chosen, nullptr);
    EXPECT_NE(chosen.get(), flip->photoList()) << "a copy the caller owns";
    EXPECT_EQ(chosen->photoAtIndex(0), other);
    EXPECT_EQ(flip->locationCompletionType(), 1);
    EXPECT_EQ(flip->parseField(), flip->titleField());
}

TEST_F(PhotoFlipPanelTest, UndoRestoresTheFieldsAndThePhotosPlaces) {
    open(list({photo(1, 1, 1), photo(2, 2, 2)}));
    flip->titleField()->setStringValue("Before"_ns);
    flip->starRating()->setRankingValue(2);
    Ref<NSDictionary> snapshot = flip->currentUndoDictionary();
    EXPECT_EQ(text(kr_cast<NSString>(snapshot->objectForKey("PhotoTtle"_ns).get())), "Before");
    EXPECT_EQ(snapshot->objectForKey("PhotoDescription"_ns), nullptr) << "nil description, no key";
    EXPECT_EQ(kr_cast<NSNumber>(snapshot->objectForKey("PhotoRating"_ns).get())->intValue(), 2);
    flip->titleField()->setStringValue("After"_ns);
    flip->starRating()->setRankingValue(5);
    log.clear();
    flip->takeUndoValuesFromDictionary(snapshot.get());
    EXPECT_EQ(text(flip->titleField()->stringValue()), "Before");
    EXPECT_EQ(flip->starRating()->rankingValue(), 2);
    EXPECT_EQ(log, Log({"assign 1001 to 1", "assign 1002 to 2"}));
}

TEST_F(PhotoFlipPanelTest, AMountedLibraryShowsItsValuesReadOnly) {
    auto mounted = makeRef<ReadOnlyStore>(mHome + "/ro");
    std::string folder = mHome + "/ro";
    flip->showForPhotoList(list({photo(1, 1, 1), photo(2, 2, 2)}), mounted.get(), image, kStart, kEnd, KRFlipBoth,
                           kParent);
    EXPECT_FALSE(flip->titleField()->isEditable());
    EXPECT_FALSE(flip->descriptionField()->isEditable());
    EXPECT_FALSE(flip->nameCheckbox()->isEnabled());
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !flip->isAnimating(); }, 5));
}

TEST_F(PhotoFlipPanelTest, TheCallersListAndLibraryMayGoWhileThePanelIsOpen) {
    auto own = std::make_unique<KRPhotoList>();
    own->insertPhoto(photo(1, 1, 1), false, 0, false, false);
    own->insertPhoto(photo(2, 2, 2), false, 1, false, false);
    flip->showForPhotoList(own.get(), mStore.get(), image, kStart, kEnd, KRFlipBoth, kParent);
    own.reset();  // the panel keeps a copy
    EXPECT_EQ(flip->photoList()->count(), 2);
    mPhotos.clear();
    mStore = nullptr;  // the panel's copy of the list keeps its library
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !flip->isAnimating(); }, 5));
    flip->commitChanges();
    flip->populateUI();
    flip->flipPhotoView()->display();
    EXPECT_NE(flip->currentDB(), nullptr);
    EXPECT_NE(flip->flipPhotoView()->currentPhoto(), nullptr);
    flip->close(nullptr);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !flip->window()->isVisible(); }, 5));
}

TEST_F(PhotoFlipPanelTest, TheStripIgnoresTheMouseWhileThePlaceListIsOpen) {
    open(list({photo(1, 1, 1), photo(2, 2, 2)}));
    flip->locationTextField()->setStringValue("Ly"_ns);
    flip->controlTextDidChange(
        NSNotification::notificationWithName(NSControlTextDidChangeNotification, flip->locationTextField()).get());
    ASSERT_TRUE(flip->busyWithCompletion());
    flip->flipPhotoView()->mouseEntered(nullptr);
    EXPECT_FALSE(flip->flipPhotoView()->acceptsFirstResponder());
    flip->completionMenuShouldHide(nullptr);
    flip->flipPhotoView()->mouseEntered(nullptr);
    EXPECT_TRUE(flip->flipPhotoView()->acceptsFirstResponder());
}

TEST_F(PhotoFlipPanelTest, ABrowserGoneMidFlipIsToldNothing) {
    open(list({photo(1, 1, 1)}));
    browser = nullptr;
    log.clear();
    flip->previous(nullptr);
    flip->close(nullptr);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !flip->window()->isVisible(); }, 5));
    EXPECT_FALSE(logged("browser previous"));
    EXPECT_FALSE(logged("browser closing"));
}

// ---- The skimming strip

class StripTest : public PlacesFlipTest {
protected:
    void SetUp() override {
        PlacesFlipTest::SetUp();
        window = makeRef<NSWindow>(NSMakeRect(200, 200, 300, 100), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        window->contentView()->addSubview(strip);
        window->orderFront(nullptr);
    }
    void mouseAt(CGFloat x) { KRSetMouseLocation(NSMakePoint(200 + x, 220)); }
    Ref<NSWindow> window;
    Ref<KRFlipPhotoView> strip = makeRef<KRFlipPhotoView>(NSMakeRect(0, 0, 100, 50));
};

TEST_F(StripTest, TheMouseChoosesThePhotoByItsShareOfTheWidth) {
    mouseAt(-50);
    strip->setPhotoList(list({photo(1, 1, 1), photo(2, 2, 2), photo(3, 3, 3), photo(4, 4, 4)}), mStore.get(), nullptr);
    struct Case {
        CGFloat x;
        int index;
    } cases[] = {{0, 0}, {24.9, 0}, {25, 1}, {49.9, 1}, {50, 2}, {99, 3}, {100, 3}, {180, 3}, {-20, 0}};
    for (const Case &c : cases) {
        mouseAt(c.x);
        strip->updateSkim();
        EXPECT_EQ(strip->index(), c.index) << c.x;
    }
    mouseAt(80);
    strip->mouseMoved(nullptr);
    strip->mouseExited(nullptr);
    EXPECT_EQ(strip->index(), 0) << "back to the first photo";
    EXPECT_FALSE(strip->acceptsFirstResponder());
}

TEST_F(StripTest, OnePhotoKeepsItsImageWhenTheMouseLeavesAndEmptyListsAreIgnored) {
    KRPhotoList *one = list({photo(1, 1, 1)});
    strip->setPhotoList(one, mStore.get(), nullptr);
    strip->setPhotoList(list({}), mStore.get(), nullptr);
    strip->setPhotoList(nullptr, mStore.get(), nullptr);
    EXPECT_EQ(strip->currentPhoto(), one->photoAtIndex(0));
    mouseAt(50);
    strip->mouseEntered(nullptr);
    EXPECT_TRUE(strip->acceptsFirstResponder());
    strip->mouseExited(nullptr);
    EXPECT_EQ(strip->index(), 0);
}

TEST_F(StripTest, ARenderedPhotoWithAPlaceAnnouncesIt) {
    std::vector<std::pair<float, float>> heard;
    id observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        "SkimmingPhotoWithLocation"_ns, strip.get(), [&](NSNotification *n) {
            auto *info = n->userInfo().get();
            heard.emplace_back(kr_cast<NSNumber>(info->objectForKey("latitude"_ns).get())->floatValue(),
                               kr_cast<NSNumber>(info->objectForKey("longitude"_ns).get())->floatValue());
        });
    mouseAt(-50);
    strip->setPhotoList(list({photo(1, 45.5, 4.25), photo(2, 200, 200)}), mStore.get(), nullptr);
    CGImageRef image = strip->currentImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CGImageGetWidth(image), 100u);
    EXPECT_EQ(CGImageGetHeight(image), 50u);
    CGImageRelease(image);
    mouseAt(75);
    strip->updateSkim();  // draws photo 1, which has no place
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], std::make_pair(45.5f, 4.25f));
}

TEST_F(StripTest, TheThumbnailIsFittedInsideAOnePixelBlackFrame) {
    fixtures::FakeImageServices services;
    ASSERT_TRUE(fixtures::writeTinyJPEG(mHome + "/thumb.jpg", 40, 30));
    KRPhotoInfo *p = photo(1, 1, 1);
    mStore->beginWriteTransaction();
    p->setImage(kKRImageThumbnail, new KRFileImage(KRFileInfo(mStore->root(), "thumb.jpg"_ns, kKRFormatJPEG)), false,
                false);
    mStore->endTransaction();
    mStore->beginTransaction();
    ASSERT_EQ(p->aspectRatio(kKRImageThumbnail, false), 1.0f) << "the model's ratio of this thumbnail";
    mStore->endTransaction();
    strip->setPhotoList(list({p}), mStore.get(), nullptr);
    CGImageRef image = strip->currentImage();
    ASSERT_NE(image, nullptr);
    // 100 × 50, inset by 1: (1, 1, 98, 48); ratio 1 gives 48 × 48 at
    // x = floor(1 + (98 - 48) / 2) = 26, y = 1: the frame on columns 26 and
    // 73, rows 1 and 48.
    struct Case {
        int x, y, alpha;
        bool black;
    } cases[] = {{26, 25, 255, true}, {73, 25, 255, true}, {50, 1, 255, true}, {50, 48, 255, true},
                 {25, 25, 0, false},  {74, 25, 0, false},  {50, 0, 0, false},  {50, 49, 0, false},
                 {50, 25, 255, false}};
    for (const Case &c : cases) {
        Pixel px = pixelAt(image, c.x, c.y);
        EXPECT_EQ(px.a, c.alpha) << c.x << "," << c.y;
        if (c.black) {
            EXPECT_EQ(px.r + px.g + px.b, 0) << c.x << "," << c.y;
        }
    }
    CGImageRelease(image);
}

TEST_F(StripTest, AStripOfNoWidthRendersNoImage) {
    strip->setFrame(NSMakeRect(0, 0, 0, 50));
    strip->setPhotoList(list({photo(1, 1, 1)}), mStore.get(), nullptr);
    EXPECT_EQ(strip->currentImage(), nullptr);
    strip->setFrame(NSMakeRect(0, 0, 40000, 50));
    EXPECT_EQ(strip->currentImage(), nullptr) << "above 2^15 pixels";
}

}  // namespace
