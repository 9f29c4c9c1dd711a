// The event flip panel over a test-made library: the event's name, place,
// description, date and photo count; the description's lines, placeholder
// and Tab; commits of description and name; undo of name, description and
// place together; moves by the list state through the grid; read-only
// libraries; an event deleted while the panel is open.
#include "ui/hud/flip/KREventInfo.h"

#include "Canvas.h"
#include "FlipTestSupport.h"

#include "Utils/StringUtil.h"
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
    Log *mLog;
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
    EXPECT_EQ(flip->size().width, 0);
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
