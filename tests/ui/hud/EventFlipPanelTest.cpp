// The event flip panel over a test-made library: the event's name, place,
// description, date and photo count; the description's lines, placeholder
// and Tab; commits of description and name; undo of name, description and
// place together; moves by the list state through the grid; read-only
// libraries; an event deleted while the panel is open.
#include "ui/hud/flip/KREventInfo.h"

#include "Canvas.h"
#include "FlipTestSupport.h"

#include "Utils/StringUtil.h"
#include "model/KRImage.h"
#include "tests/fixtures/model/ModelFixtures.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSDateFormatter.h"

using namespace fliptest;
using namespace hudtest;

namespace {

constexpr NSRect kStart{{150, 150}, {100, 100}};
constexpr NSRect kEnd{{300, 150}, {548, 275}};
constexpr NSRect kParent{{100, 100}, {800, 478}};

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }
std::string localizedText(const char *key) { return text(StringUtil::localizedString(NSString::stringWithUTF8String(key))); }

// The events grid: logs what the panel tells it.
class LoggingGrid : public NSObject, public HUDEventView {
public:
    explicit LoggingGrid(Log *log) : mLog(log) {}
    void setEventInfoActive(bool active) override { mLog->push_back(active ? "grid active" : "grid inactive"); }
    void selectPreviousEvent() override { mLog->push_back("grid previous"); }
    void selectNextEvent() override { mLog->push_back("grid next"); }
    void makePhotoEventKey(const id &sender) override {
        mLog->push_back("grid key photo");
        keySender = sender.get();
    }
    Log *mLog;
    NSObject *keySender = nullptr;
};

// Places of events kept by the fake host: a location dictionary is the
// event's latitude, and assigning one sets it.
class EventPlaces : public FakePlaces {
public:
    using FakePlaces::FakePlaces;
    void assignLocationDictToRoll(const Ref<NSDictionary> &dict, KRRoll *event) override {
        auto *latitude = kr_cast<NSNumber>(dict->objectForKey("latitude"_ns).get());
        event->setLocationLatitude(latitude ? latitude->doubleValue() : 0);
        mLog->push_back("assign event " + std::to_string(event->key()));
    }
};

class ReadOnlyStore : public fixtures::FakeLibraryStore {
public:
    using FakeLibraryStore::FakeLibraryStore;
    bool isMounted() const override { return true; }
};

class EventFlipPanelTest : public PlacesFlipTest {
protected:
    void SetUp() override {
        PlacesFlipTest::SetUp();
        HUDHost::install(&places);
        flip->setEventView(grid.get());
        // The panel's two backs: the small form and the large one with the map.
        // (Named once per process: an earlier test's art stays registered.)
        makeSolidArt("event-info-BG", 548, 275, argb(255, 30, 30, 30));
        makeSolidArt("event-info-BG-large", 548, 455, argb(255, 40, 40, 40));
        smallBack = NSImage::imageNamed("event-info-BG"_ns);
        largeBack = NSImage::imageNamed("event-info-BG-large"_ns);
    }
    void TearDown() override {
        flip = nullptr;
        HUDHost::install(nullptr);
        for (auto &made : mEvents) {
            made.first->removeRollFromDB(made.second);
            made.second->release();
        }
        mEvents.clear();
        PlacesFlipTest::TearDown();
    }
    // An event of the store with the given photos.
    KRRoll *event(fixtures::FakeLibraryStore *store, uint32_t key, const char *name, const char *comment,
                  std::initializer_list<KRPhotoInfo *> photos) {
        store->beginWriteTransaction();
        auto *roll = new KRRoll();
        roll->setKey(key);
        roll->setDatabase(store);
        if (name) roll->setName(NSString::stringWithUTF8String(name));
        if (comment) roll->setComment(NSString::stringWithUTF8String(comment));
        for (KRPhotoInfo *p : photos) roll->KRPhotoList::insertPhoto(p, false, -1, false, false);
        store->addRollToDB(roll);
        store->endTransaction();
        mEvents.emplace_back(Ref<fixtures::FakeLibraryStore>(store), roll);
        return roll;
    }
    void open(KRRoll *e, int state = KRFlipBoth) {
        flip->showForEvent(e, mStore.get(), image, kStart, kEnd, state, kParent);
        flip->setLocationMapView(map.get());
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return !flip->isAnimating(); }, 5));
    }
    // Replaces the description's text as typed keys do.
    void typeDescription(const char *typed) {
        FlippedViewTextView *description = flip->descriptionField();
        description->setSelectedRange(NSMakeRange(0, description->currentValue()->length()));
        if (*typed) description->insertText(NSString::stringWithUTF8String(typed));
        else description->deleteBackward(nullptr);
    }
    std::string comment(KRRoll *e) {
        mStore->beginTransaction();
        std::string c = text(e->comment(false));
        mStore->endTransaction();
        return c;
    }

    // Puts the mouse over the tile at x (tile points from its left edge), half way down.
    void pointAtTile(CGFloat x) {
        KREventTileView *tile = flip->backImage();
        const NSPoint inWindow = tile->convertPointToView(NSMakePoint(x, tile->frame().size.height / 2), nullptr);
        KRSetMouseLocation(tile->window()->convertBaseToScreen(inWindow));
    }
    // A photo with a square, solid thumbnail file of the store.
    KRPhotoInfo *photoWithThumbnail(uint32_t key, double latitude = 0, double longitude = 0) {
        KRPhotoInfo *p = photo(key, latitude, longitude);
        const std::string name = "thumb" + std::to_string(key) + ".jpg";
        EXPECT_TRUE(fixtures::writeTinyJPEG(mHome + "/" + name, 40, 30));
        mStore->beginWriteTransaction();
        p->setImage(kKRImageThumbnail,
                    new KRFileImage(KRFileInfo(mStore->root(), NSString::stringWithUTF8String(name), kKRFormatJPEG)),
                    false, false);
        mStore->endTransaction();
        return p;
    }

    Ref<NSImage> smallBack, largeBack;
    EventPlaces places{&log};
    Ref<LoggingGrid> grid = makeRef<LoggingGrid>(&log);
    Ref<NSImage> image = makeSolidArt("test-event-thumb", 10, 10, argb(255, 200, 10, 10));
    Ref<KREventInfo> flip = makeRef<KREventInfo>();
    std::vector<std::pair<Ref<fixtures::FakeLibraryStore>, KRRoll *>> mEvents;  // made here, let go at the end
};

}  // namespace

TEST_F(EventFlipPanelTest, WithoutAnEventOrALibraryThePanelDoesNotOpen) {
    KRRoll *e = event(mStore.get(), 7, "Trip", nullptr, {photo(1, 1, 1)});
    flip->showForEvent(nullptr, mStore.get(), image, kStart, kEnd, KRFlipBoth, kParent);
    flip->showForEvent(e, nullptr, image, kStart, kEnd, KRFlipBoth, kParent);
    EXPECT_EQ(flip->window(), nullptr);
    EXPECT_EQ(flip->size().width, 548);  // the small form before any show
    EXPECT_EQ(flip->size().height, 275);
}

TEST_F(EventFlipPanelTest, TheEventShowsItsNameDescriptionDateAndCount) {
    KRRoll *e = event(mStore.get(), 7, "Trip", "Two days by the sea", {photo(1, 1, 1, false, 400.25), photo(2, 2, 2, false, 300.5)});
    open(e);
    EXPECT_EQ(text(flip->nameField()->stringValue()), "Trip");
    EXPECT_EQ(text(flip->descriptionField()->string()), "Two days by the sea");
    EXPECT_TRUE(flip->descriptionField()->isEditable());
    EXPECT_EQ(flip->eventCount()->intValue(), 2);
    EXPECT_EQ(text(flip->photoCountField()->stringValue()), "2 photos shown");
    // the earliest photo's day in the medium style, read by the platform's own formatter
    auto formatter = makeRef<NSDateFormatter>();
    formatter->setDateStyle(NSDateFormatterMediumStyle);
    formatter->setTimeStyle(NSDateFormatterNoStyle);
    formatter->setTimeZone(PhotoDateCachedTimeZone());
    EXPECT_EQ(text(flip->dateField()->stringValue()),
              text(formatter->stringFromDate(PhotoDateToCalendarDate(300.5, PhotoDateCachedTimeZone()))));
    EXPECT_EQ(flip->eventImage()->image(), image);
    EXPECT_EQ(flip->frontImage()->image(), image);
    EXPECT_EQ(flip->currentKey(), 7u);
    EXPECT_EQ(flip->locationCompletionType(), 0);
    EXPECT_EQ(flip->parseField(), flip->nameField());
    EXPECT_EQ(flip->locationTextField(), flip->placeField());
}

TEST_F(EventFlipPanelTest, OnePhotoIsCountedInItsOwnWords) {
    open(event(mStore.get(), 7, "Trip", nullptr, {photo(1, 1, 1)}));
    EXPECT_EQ(text(flip->photoCountField()->stringValue()), localizedText("KeywordTooltip-One"));
}

TEST_F(EventFlipPanelTest, TheDescriptionHoldsLinesShowsItsPlaceholderAndTabMovesOn) {
    KRRoll *e = event(mStore.get(), 7, "Trip", nullptr, {photo(1, 1, 1)});
    open(e);
    FlippedViewTextView *description = flip->descriptionField();
    // no comment: the placeholder, which is no text; left-aligned, the panel its delegate
    EXPECT_EQ(text(description->currentValue()), localizedText("EventInfoDefaultDescription"));
    EXPECT_NE(localizedText("EventInfoDefaultDescription"), "EventInfoDefaultDescription") << "in the strings table";
    EXPECT_EQ(description->string(), nullptr);
    EXPECT_FALSE(description->center());
    EXPECT_EQ(description->delegate(), flip.get());
    // Return makes a new line, and both lines reach the event
    typeDescription("Day one");
    description->doCommandBySelector(SEL("insertNewline:"));
    description->insertText("day two"_ns);
    EXPECT_EQ(text(description->string()), "Day one\nday two");
    // Tab goes on to the next key view, the name, and types nothing
    ASSERT_TRUE(flip->window()->makeFirstResponder(description));
    description->setSelectedRange(NSMakeRange(description->currentValue()->length(), 0));
    description->doCommandBySelector(SEL("insertTab:"));
    EXPECT_NE(flip->window()->firstResponder(), description);
    EXPECT_EQ(text(description->string()), "Day one\nday two");
    EXPECT_EQ(comment(e), "(nil)") << "nothing is written before the commit";
    flip->commitChanges();
    EXPECT_EQ(comment(e), "Day one\nday two");
}

TEST_F(EventFlipPanelTest, ReturnInTheNameEndsItsEditingAndTabMovesOn) {
    open(event(mStore.get(), 7, "Trip", nullptr, {photo(1, 1, 1)}));
    NSWindow *panel = flip->window();
    HUDLocationTextField *name = flip->nameField();
    for (const char *command : {"insertNewline:", "insertNewlineIgnoringFieldEditor:"}) {
        ASSERT_TRUE(panel->makeFirstResponder(name));
        EXPECT_TRUE(flip->controlTextViewDoCommandBySelector(name, nullptr, SEL(command))) << command;
        EXPECT_EQ(panel->firstResponder(), panel) << command;
    }
    ASSERT_TRUE(panel->makeFirstResponder(name));
    EXPECT_TRUE(flip->controlTextViewDoCommandBySelector(name, nullptr, SEL("insertTab:")));
    EXPECT_NE(panel->firstResponder(), name);
    // other commands, and every command of the description, are left alone
    EXPECT_FALSE(flip->controlTextViewDoCommandBySelector(name, nullptr, SEL("moveLeft:")));
    EXPECT_FALSE(flip->textViewDoCommandBySelector(flip->descriptionField(), SEL("insertNewline:")));
}

TEST_F(EventFlipPanelTest, AnEmptiedDescriptionClearsTheCommentAndTheNameIsWritten) {
    KRRoll *e = event(mStore.get(), 7, "Trip", "Old words", {photo(1, 1, 1)});
    open(e);
    typeDescription("");
    flip->nameField()->setStringValue("Holiday"_ns);
    flip->commitChanges();
    mStore->beginTransaction();
    EXPECT_EQ(text(e->comment(true)), "");
    mStore->endTransaction();
    // a description showing its placeholder is no text: the comment stays
    typeDescription("New words");
    flip->commitChanges();
    flip->descriptionField()->setString(nullptr);
    flip->commitChanges();
    EXPECT_EQ(comment(e), "New words");
    mStore->beginTransaction();
    EXPECT_EQ(text(e->name(false, false)), "Holiday");
    mStore->endTransaction();
}

TEST_F(EventFlipPanelTest, UndoRestoresNameDescriptionAndPlaceTogether) {
    KRRoll *e = event(mStore.get(), 7, "Trip", "Before", {photo(1, 1, 1)});
    mStore->beginWriteTransaction();
    e->setLocationLatitude(12.5);
    mStore->endTransaction();
    open(e);
    Ref<NSDictionary> snapshot = flip->currentUndoDictionary();
    EXPECT_EQ(text(kr_cast<NSString>(snapshot->objectForKey("EventName"_ns).get())), "Trip");
    EXPECT_EQ(text(kr_cast<NSString>(snapshot->objectForKey("EventDescription"_ns).get())), "Before");
    ASSERT_NE(kr_cast<NSDictionary>(snapshot->objectForKey("EventLocation"_ns).get()), nullptr);
    flip->nameField()->setStringValue("Renamed"_ns);
    typeDescription("After");
    mStore->beginWriteTransaction();
    e->setLocationLatitude(40);
    mStore->endTransaction();
    log.clear();
    flip->takeUndoValuesFromDictionary(snapshot.get());
    EXPECT_EQ(text(flip->nameField()->stringValue()), "Trip");
    EXPECT_EQ(text(flip->descriptionField()->string()), "Before");
    EXPECT_EQ(log, Log({"assign event 7"}));
    EXPECT_FLOAT_EQ(e->locationLatitude(), 12.5f);
    // absent values come back empty: the description shows its placeholder
    flip->takeUndoValuesFromDictionary(NSDictionary::dictionary().get());
    EXPECT_EQ(text(flip->nameField()->stringValue()), "");
    EXPECT_EQ(flip->descriptionField()->string(), nullptr);
}

TEST_F(EventFlipPanelTest, MovesFollowTheListStateCommitAndAskTheGrid) {
    KRRoll *e = event(mStore.get(), 7, "Trip", nullptr, {photo(1, 1, 1)});
    open(e, KRFlipPreviousOnly);
    typeDescription("Moved");
    log.clear();
    flip->next(nullptr);
    EXPECT_TRUE(log.empty()) << "no next event: nothing, not even a commit";
    EXPECT_EQ(comment(e), "(nil)");
    flip->previous(nullptr);
    EXPECT_EQ(comment(e), "Moved");
    EXPECT_EQ(log.back(), "grid previous");
    // the grid answers with the neighbouring event
    KRRoll *other = event(mStore.get(), 8, "Other", "Its own words", {photo(2, 2, 2)});
    flip->updateForEvent(other, mStore.get(), image, KRFlipNextOnly);
    EXPECT_EQ(text(flip->descriptionField()->string()), "Its own words");
    EXPECT_EQ(flip->listState(), KRFlipNextOnly);
    log.clear();
    flip->next(nullptr);
    EXPECT_EQ(log.back(), "grid next");
    flip->close(nullptr);
    EXPECT_EQ(log.back(), "grid inactive");
}

TEST_F(EventFlipPanelTest, AMountedLibraryShowsTheDescriptionReadOnly) {
    auto mounted = makeRef<ReadOnlyStore>(mHome + "/ro");
    KRRoll *e = event(mounted.get(), 7, "Trip", "Words", {});
    flip->showForEvent(e, mounted.get(), image, kStart, kEnd, KRFlipBoth, kParent);
    EXPECT_EQ(text(flip->descriptionField()->string()), "Words");
    EXPECT_FALSE(flip->descriptionField()->isEditable());
    EXPECT_FALSE(flip->nameField()->isEditable());
    EXPECT_FALSE(flip->placeField()->isEditable());
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !flip->isAnimating(); }, 5));
}

TEST_F(EventFlipPanelTest, AnEventDeletedWhileOpenIsNeitherShownNorWritten) {
    KRRoll *e = event(mStore.get(), 7, "Trip", "Kept", {photo(1, 1, 1)});
    open(e);
    typeDescription("Lost");
    mStore->beginWriteTransaction();
    mStore->removeRollFromDB(e);
    mStore->endTransaction();
    flip->commitChanges();
    flip->populateUI();
    EXPECT_EQ(flip->currentEvent(), nullptr);
    EXPECT_EQ(flip->currentKey(), 0u);
    EXPECT_EQ(text(flip->descriptionField()->string()), "Lost") << "the panel keeps what it shows";
    mStore->beginTransaction();
    EXPECT_EQ(text(e->comment(false)), "Kept");
    mStore->endTransaction();
}

// ---- The tile of the event's photos

TEST_F(EventFlipPanelTest, TheTileStartsAtTheKeyPhotoSkimsByTheWidthLessTwentyFourAndLeavesBackToIt) {
    KRRoll *e = event(mStore.get(), 7, "Trip", nullptr,
                      {photo(1, 1, 1), photo(2, 2, 2), photo(3, 3, 3), photo(4, 4, 4), photo(5, 5, 5)});
    mStore->beginWriteTransaction();
    e->setKeyPhotoKey(3);
    mStore->endTransaction();
    open(e);
    KREventTileView *tile = flip->backImage();
    ASSERT_EQ(tile->frame().size.width, 142);
    EXPECT_EQ(tile->index(), 2) << "the key photo's place among the shown photos";
    EXPECT_FALSE(tile->isInside());
    pointAtTile(60);
    tile->mouseEntered(nullptr);
    EXPECT_TRUE(tile->isInside());
    EXPECT_EQ(flip->window()->firstResponder(), tile);
    // 5 photos over 142 - 24 = 118 points: index = (int)(4 x / 118), clamped
    struct Case {
        CGFloat x;
        long index;
    } cases[] = {{0, 0}, {29.4, 0}, {29.5, 1}, {88.4, 2}, {88.5, 3}, {117.9, 3}, {118, 4}, {142, 4}, {-10, 0}};
    for (const Case &c : cases) {
        pointAtTile(c.x);
        tile->mouseMoved(nullptr);
        EXPECT_EQ(tile->index(), c.index) << c.x;
    }
    pointAtTile(118);
    tile->updateSkim();
    mStore->beginTransaction();
    EXPECT_EQ(flip->currentPhoto()->key(), 5u);
    mStore->endTransaction();
    EXPECT_EQ(tile->clickText()->string()->UTF8String(), localizedText("KeyFrameName"));
    EXPECT_NE(localizedText("KeyFrameName"), "KeyFrameName") << "in the strings table";
    tile->mouseExited(nullptr);
    EXPECT_EQ(tile->index(), 2);
    EXPECT_FALSE(tile->isInside());
    EXPECT_FALSE(tile->acceptsFirstResponder());
    EXPECT_NE(flip->window()->firstResponder(), tile);
}

TEST_F(EventFlipPanelTest, AKeyPhotoOutsideTheEventStartsTheTileAtTheFirstAndOnePhotoAlwaysShows) {
    KRRoll *e = event(mStore.get(), 7, "Trip", nullptr, {photo(1, 1, 1), photo(2, 2, 2)});
    mStore->beginWriteTransaction();
    e->setKeyPhotoKey(99);
    mStore->endTransaction();
    open(e);
    EXPECT_EQ(flip->backImage()->index(), 0);
    flip->updateForEvent(event(mStore.get(), 8, "One", nullptr, {photo(3, 3, 3)}), mStore.get(), image, KRFlipNeither);
    KREventTileView *tile = flip->backImage();
    for (CGFloat x : {0.0, 70.0, 118.0, 300.0}) {
        pointAtTile(x);
        tile->updateSkim();
        EXPECT_EQ(tile->index(), 0) << x;
    }
}

TEST_F(EventFlipPanelTest, AClickOnTheTileAsksTheGridToMakeTheShownPhotoTheKeyPhoto) {
    open(event(mStore.get(), 7, "Trip", nullptr, {photo(1, 1, 1), photo(2, 2, 2)}));
    KREventTileView *tile = flip->backImage();
    pointAtTile(200);
    tile->mouseEntered(nullptr);
    log.clear();
    tile->mouseDown(nullptr);
    EXPECT_EQ(log, Log({"grid key photo"}));
    EXPECT_EQ(grid->keySender, tile);
    mStore->beginTransaction();
    EXPECT_EQ(flip->currentPhoto()->key(), 2u) << "the photo the grid reads from the panel";
    mStore->endTransaction();
}

TEST_F(EventFlipPanelTest, TheTileIgnoresThePointerWhileThePlaceListIsOpen) {
    open(event(mStore.get(), 7, "Trip", nullptr, {photo(1, 1, 1), photo(2, 2, 2)}));
    KREventTileView *tile = flip->backImage();
    flip->placeField()->setStringValue("Ly"_ns);
    flip->controlTextDidChange(
        NSNotification::notificationWithName(NSControlTextDidChangeNotification, flip->placeField()).get());
    ASSERT_TRUE(flip->busyWithCompletion());
    pointAtTile(200);
    tile->mouseEntered(nullptr);
    EXPECT_FALSE(tile->isInside());
    flip->completionMenuShouldHide(nullptr);
    tile->mouseEntered(nullptr);
    EXPECT_EQ(tile->index(), 1);
    flip->placeField()->setStringValue("Lyo"_ns);
    flip->controlTextDidChange(
        NSNotification::notificationWithName(NSControlTextDidChangeNotification, flip->placeField()).get());
    ASSERT_TRUE(flip->busyWithCompletion());
    tile->mouseExited(nullptr);
    EXPECT_TRUE(tile->isInside()) << "leaving is ignored as well";
    EXPECT_EQ(tile->index(), 1);
    flip->completionMenuShouldHide(nullptr);
}

TEST_F(EventFlipPanelTest, AnEventDeletedMeanwhileLeavesTheTileAsItIsAndItsPictureOnTheFront) {
    KRRoll *e = event(mStore.get(), 7, "Trip", nullptr, {photo(1, 1, 1), photo(2, 2, 2)});
    open(e);
    KREventTileView *tile = flip->backImage();
    pointAtTile(200);
    tile->mouseEntered(nullptr);
    mStore->beginWriteTransaction();
    mStore->removeRollFromDB(e);
    mStore->endTransaction();
    tile->mouseExited(nullptr);
    EXPECT_TRUE(tile->isInside());
    EXPECT_EQ(tile->index(), 1);
    EXPECT_EQ(tile->currentPhoto(), nullptr);
    EXPECT_EQ(tile->currentImage(), nullptr);
    flip->commitChanges();
    EXPECT_EQ(flip->frontImage()->image(), image) << "no picture to flip back onto";
}

TEST_F(EventFlipPanelTest, ThePictureFillsTheTileLessSevenAndCarriesTheHintBandWhileInside) {
    fixtures::FakeImageServices services;
    open(event(mStore.get(), 7, "Trip", nullptr, {photoWithThumbnail(1)}));
    KREventTileView *tile = flip->backImage();
    tile->setFrame(NSMakeRect(13, 290, 134, 114));
    CGImageRef outside = tile->currentImage();
    ASSERT_NE(outside, nullptr);
    ASSERT_EQ(CGImageGetWidth(outside), 134u);
    ASSERT_EQ(CGImageGetHeight(outside), 114u);
    // R = (7, 7, 120, 100): the square photo scaled to cover it, clipped to it
    const Pixel photoColour = pixelAt(outside, 60, 50);
    EXPECT_EQ(photoColour.a, 255);
    EXPECT_GT(photoColour.b, photoColour.r) << "the thumbnail's blue";
    for (auto [x, y] : {std::pair{6, 50}, {127, 50}, {60, 6}, {60, 107}}) EXPECT_EQ(pixelAt(outside, x, y).a, 0) << x << "," << y;
    for (auto [x, y] : {std::pair{7, 50}, {126, 50}, {60, 7}, {60, 106}}) EXPECT_EQ(pixelAt(outside, x, y).a, 255) << x << "," << y;
    EXPECT_EQ(pixelAt(outside, 8, 8).r, photoColour.r) << "no band while the mouse is away";
    CGImageRelease(outside);
    pointAtTile(10);
    tile->mouseEntered(nullptr);
    ASSERT_TRUE(tile->isInside());
    CGImageRef inside = tile->currentImage();
    ASSERT_NE(inside, nullptr);
    const int band = int(std::ceil(tile->clickText()->size().height));
    ASSERT_GT(band, 4);
    // 0.05 grey at 0.95 over the photo, by hand: 0.95 x 12.75 + 0.05 x photo
    const Pixel dark = pixelAt(inside, 8, 8);
    EXPECT_NEAR(dark.r, 0.95 * 12.75 + 0.05 * photoColour.r, 3);
    EXPECT_NEAR(dark.b, 0.95 * 12.75 + 0.05 * photoColour.b, 3);
    EXPECT_EQ(pixelAt(inside, 8, 7 + band + 1).b, photoColour.b) << "the band is as tall as the hint";
    CGImageRelease(inside);
    // committing flips back onto the picture last shown, at the front's size
    flip->commitChanges();
    NSImage *front = flip->frontImage()->image().get();
    ASSERT_NE(front, image.get());
    EXPECT_TRUE(front->isFlipped());
    EXPECT_EQ(front->size(), flip->frontImage()->frame().size);
}

TEST_F(EventFlipPanelTest, ASkimmedPhotoWithAPlaceMovesTheMapAndLatitude91DoesNot) {
    fixtures::FakeImageServices services;
    std::vector<std::pair<float, float>> heard;
    open(event(mStore.get(), 7, "Trip", nullptr, {photoWithThumbnail(1, 91, 10), photoWithThumbnail(2, 45.5, 4.25)}));
    KREventTileView *tile = flip->backImage();
    id observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        "SkimmingPhotoWithLocation"_ns, tile, [&](NSNotification *n) {
            auto *info = n->userInfo().get();
            heard.emplace_back(kr_cast<NSNumber>(info->objectForKey("latitude"_ns).get())->floatValue(),
                               kr_cast<NSNumber>(info->objectForKey("longitude"_ns).get())->floatValue());
        });
    CGImageRelease(tile->currentImage());  // photo 1: latitude 91
    EXPECT_TRUE(heard.empty());
    pointAtTile(200);
    tile->mouseEntered(nullptr);
    CGImageRelease(tile->currentImage());
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), std::make_pair(45.5f, 4.25f));
}

// ---- The map form

TEST_F(EventFlipPanelTest, ThePanelOpensLargeWithTheMapAndTogglesAboutItsCentre) {
    open(event(mStore.get(), 7, "Trip", nullptr, {photo(1, 1, 1)}));
    NSWindow *back = flip->window();
    // kEnd (300, 150, 548 x 275) grown to the large back: y = 150 + 275/2 - 455/2 = 60
    EXPECT_TRUE(flip->showingMap());
    EXPECT_EQ(back->frame(), NSMakeRect(300, 60, 548, 455));
    EXPECT_EQ(flip->size(), NSMakeSize(548, 455));
    EXPECT_EQ(flip->backgroundView()->image(), largeBack);
    NSView *map = flip->mapContainerView();
    EXPECT_EQ(map->superview(), flip->infoView());
    EXPECT_EQ(map->frame(), NSMakeRect(20, 63, 508, 170)) << "floor(548 / 2 - 508 / 2) across, 63 up";
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("PKShowEventFlipMap"_ns));
    EXPECT_EQ(flip->showHideButton()->superview(), nullptr) << "the map button never shows";
    EXPECT_GT(flip->nameField()->frame().origin.y, NSMaxY(map->frame())) << "the fields stay above the map";
    // to the small form at once
    NSUserDefaults::standardUserDefaults()->setBool(false, "PKShowEventFlipMap"_ns);
    flip->toggleMapViewWithAnimation(false);
    EXPECT_FALSE(flip->showingMap());
    EXPECT_EQ(back->frame(), NSMakeRect(300, 150, 548, 275));
    EXPECT_EQ(map->superview(), nullptr);
    EXPECT_EQ(flip->backgroundView()->image(), smallBack);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("PKShowEventFlipMap"_ns)) << "YES both ways";
    // and back, animated on the run loop's clock for the panel window's own
    // resize time, 0.1 s: 6 steps 1/60 s apart
    std::vector<NSRect> frames;
    id observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSWindowDidResizeNotification, back, [&](NSNotification *) { frames.push_back(back->frame()); });
    const NSTimeInterval before = clock.now();
    flip->toggleMapView(nullptr);
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    EXPECT_NEAR(clock.now() - before, 0.1, 1e-9);
    ASSERT_EQ(frames.size(), 6u);
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        EXPECT_EQ(frames[i].origin.x, 300);
        EXPECT_GT(frames[i].size.height, 275) << i;
        EXPECT_LT(frames[i].size.height, 455) << i;
        EXPECT_NEAR(NSMidY(frames[i]), 287.5, 1) << "about the centre, step " << i;
    }
    EXPECT_EQ(frames.back(), NSMakeRect(300, 60, 548, 455));
    EXPECT_TRUE(flip->showingMap());
    EXPECT_EQ(map->superview(), flip->infoView());
}

TEST_F(EventFlipPanelTest, TheBackgroundFrameDrawsTheSmallImageForATallerViewElseTheLarge) {
    makeSolidArt("event-info-BG.tiff", 4, 10, argb(255, 200, 0, 0));
    makeSolidArt("event-info-BG-large.tiff", 4, 20, argb(255, 0, 0, 200));
    struct Case {
        CGFloat height;
        bool small;
    } cases[] = {{11, true}, {30, true}, {10, false}, {5, false}};
    for (const Case &c : cases) {
        auto frame = makeRef<FlippedViewFrame>(NSMakeRect(0, 0, 30, c.height));
        EXPECT_FALSE(frame->isFlipped());
        Canvas canvas(30, 40);
        frame->drawRect(frame->bounds());
        ASSERT_NE(frame->smallBG(), nullptr);
        ASSERT_NE(frame->largeBG(), nullptr);
        EXPECT_EQ(canvas.red(29, 0), c.small ? 200 : 0) << c.height << ": scaled over the whole bounds";
        EXPECT_EQ(canvas.alpha(29, int(c.height) - 1), 255) << c.height;
        EXPECT_EQ(canvas.alpha(0, int(c.height)), 0) << c.height << ": nothing above the bounds";
    }
}

// The frame box lies under the fields and the close button at the top left;
// the first show keeps both frames, and the button closes the panel saving.
TEST_F(EventFlipPanelTest, TheCloseButtonClosesSavingAndTheFramesAreKept) {
    KRRoll *e = event(mStore.get(), 7, "Trip", nullptr, {photo(1, 1, 1)});
    EXPECT_TRUE(NSEqualRects(flip->infoViewBoxRect(), NSZeroRect)) << "nothing kept before the first show";
    open(e);
    ASSERT_TRUE(flip->infoViewBox() && flip->closeButton());
    EXPECT_TRUE(NSEqualRects(flip->infoViewBoxRect(), NSMakeRect(8, 96, 532, 172)));
    EXPECT_TRUE(NSEqualRects(flip->closeButtonRect(), NSMakeRect(8, 249, 18, 18)));
    EXPECT_EQ(flip->infoViewBox()->superview(), flip->infoView());
    EXPECT_EQ(flip->infoView()->subviewList().front(), flip->infoViewBox()) << "under every field";
    EXPECT_FALSE(flip->infoViewBox()->acceptsFirstResponder()) << "not in the key loop";
    typeDescription("Closed by the button");
    log.clear();
    flip->closeButton()->performClick(nullptr);
    EXPECT_EQ(comment(e), "Closed by the button");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "grid inactive");
}
