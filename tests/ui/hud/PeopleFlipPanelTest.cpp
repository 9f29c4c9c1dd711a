// The people flip panel over a test-made library and a fake people view:
// the person's names, the face count, the date range of the person's photos
// in the user's short format, renames on commit, moves by the list state,
// and the key-photo tile skimming the faces and taking a click as the key
// photo.
#include "ui/hud/flip/KRPeopleFlipInfo.h"

#include "Canvas.h"
#include "FlipTestSupport.h"

#include "model/KRImage.h"
#include "tests/fixtures/model/ModelFixtures.h"

#include "platform/Foundation/NSBundle.h"

#include <fstream>
#include <map>

using namespace fliptest;
using namespace hudtest;

namespace {

constexpr NSRect kStart{{150, 150}, {100, 100}};
constexpr NSRect kEnd{{400, 200}, {300, 260}};
constexpr NSRect kParent{{100, 100}, {800, 478}};

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

class FakePeople : public NSObject, public HUDPeopleView {
public:
    explicit FakePeople(Log *log) : mLog(log) {}
    const HUDPersonRecord *personWithFaceKey(int faceKey) override {
        auto it = people.find(faceKey);
        return it == people.end() ? nullptr : &it->second;
    }
    void renamePersonInfo(int faceKey, const Ref<NSString> &fromName, const Ref<NSString> &toName,
                          const Ref<NSString> &, const Ref<NSString> &toFullName, const Ref<NSString> &,
                          const Ref<NSString> &toEmail, NSUndoManager *undo) override {
        mLog->push_back("rename " + std::to_string(faceKey) + " " + text(fromName) + " to " + text(toName) + " / " +
                        text(toFullName) + " / " + text(toEmail) + (undo ? " with undo" : ""));
    }
    void moveSelection(int offset, bool shift) override {
        mLog->push_back("move " + std::to_string(offset) + (shift ? " shift" : ""));
    }
    void setFlipInfoActive(bool active) override { mLog->push_back(active ? "active" : "inactive"); }
    void setKeyImageKey(uint32_t photoKey, int faceKey) override {
        mLog->push_back("key photo " + std::to_string(photoKey) + " of " + std::to_string(faceKey));
        people[faceKey].keyPhotoKey = photoKey;
    }
    int faceThumbnailPosition(uint32_t, int) override { return 0; }
    std::map<int, HUDPersonRecord> people;
    Log *mLog;
};

class PeopleFlipPanelTest : public PlacesFlipTest {
protected:
    void SetUp() override {
        PlacesFlipTest::SetUp();
        // Localized strings of the panel, written as the application's table.
        std::string resources = mHome + "/resources";
        kr::fs::createDirectory(resources + "/en.lproj", true);
        std::ofstream(resources + "/en.lproj/Localizable.strings")
            << "\"FlipCount-One\" = \"One face\";\n\"FlipCount-Some\" = \"%d faces\";\n"
               "\"PeopleInfoDefaultNickname\" = \"Name\";\n\"PeopleInfoDefaultEmail\" = \"E-mail\";\n"
               "\"PeopleInfoDefaultFullName\" = \"Full name\";\n";
        NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(resources.c_str()));
        NSBundle::setPreferredLanguages(NSArray::arrayWithObject("en"_ns));
        NSUserDefaults::standardUserDefaults()->setObject("%m/%d/%y"_ns, "NSShortDateFormatString"_ns);
        flip->setPeopleView(people.get());
    }
    void TearDown() override {
        flip = nullptr;
        NSBundle::setMainResourcesPath(nullptr);
        NSBundle::setPreferredLanguages(nullptr);
        PlacesFlipTest::TearDown();
    }
    // A person with a face in each photo, the first photo the key photo.
    HUDPersonRecord &person(int faceKey, std::vector<uint32_t> photoKeys) {
        HUDPersonRecord &r = people->people[faceKey];
        r.faceKey = faceKey;
        r.keyPhotoKey = photoKeys.empty() ? 0 : photoKeys.front();
        r.name = "Ann"_ns;
        r.fullName = "Ann Example"_ns;
        r.email = "ann@example.org"_ns;
        for (size_t i = 0; i < photoKeys.size(); ++i) r.faces.push_back({photoKeys[i], int32_t(i + 10)});
        return r;
    }
    void open(const HUDPersonRecord &r, int state = KRFlipBoth) {
        flip->showForPersonInfo(&r, mStore.get(), image, kStart, kEnd, state, kParent);
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return !flip->isAnimating(); }, 5));
    }

    Ref<FakePeople> people = makeRef<FakePeople>(&log);
    Ref<NSImage> image = makeSolidArt("test-tile", 10, 10, argb(255, 10, 10, 200));
    Ref<KRPeopleFlipInfo> flip = makeRef<KRPeopleFlipInfo>();
};

TEST_F(PeopleFlipPanelTest, TheCountNamesTheFaces) {
    struct Case {
        int faces;
        const char *count;
    } cases[] = {{1, "One face"}, {5, "5 faces"}, {0, "0 faces"}};
    int faceKey = 1;
    for (const Case &c : cases) {
        std::vector<uint32_t> keys;
        for (int i = 0; i < c.faces; ++i) keys.push_back(uint32_t(100 + i));
        HUDPersonRecord &r = person(faceKey++, keys);
        open(r);
        EXPECT_EQ(text(flip->photoCountField()->stringValue()), c.count);
        EXPECT_EQ(text(flip->nicknameField()->stringValue()), "Ann");
        EXPECT_EQ(text(flip->fullNameField()->stringValue()), "Ann Example");
        EXPECT_EQ(text(flip->emailField()->stringValue()), "ann@example.org");
        EXPECT_EQ(text(flip->nicknameField()->placeholderText()), "Name");
        flip->close(nullptr);
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return !flip->window()->isVisible(); }, 5));
    }
}

TEST_F(PeopleFlipPanelTest, TheDateRangeJoinsTheEarliestAndLatestDatesWithoutSpaces) {
    // Day 500 after 2000-01-01 is 2001-05-15, day 600 2001-08-23.
    struct Case {
        PhotoDate dates[2];
        const char *range;
    } cases[] = {{{500.75, 500.25}, "05/15/01"}, {{600.5, 500.5}, "05/15/01-08/23/01"}};
    uint32_t key = 1;
    int faceKey = 1;
    for (const Case &c : cases) {
        photo(key, 1, 1, false, c.dates[0]);
        photo(key + 1, 1, 1, false, c.dates[1]);
        HUDPersonRecord &r = person(faceKey++, {key, key + 1, 9999});  // 9999: a photo the library lacks
        key += 2;
        open(r);
        EXPECT_EQ(text(flip->dateRangeField()->stringValue()), c.range);
        flip->close(nullptr);
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return !flip->window()->isVisible(); }, 5));
    }
}

TEST_F(PeopleFlipPanelTest, CommitsRenameThePersonUnlessEveryFieldShowsItsPlaceholder) {
    open(person(7, {1}));
    for (HUDLocationTextField *f : {flip->nicknameField(), flip->fullNameField(), flip->emailField()})
        f->setStringValue(""_ns);
    log.clear();
    flip->commitChanges();
    EXPECT_TRUE(log.empty()) << "all three fields show their placeholders";
    flip->nicknameField()->setStringValue("Anne"_ns);
    flip->commitChanges();
    EXPECT_EQ(log, Log({"rename 7 Ann to Anne / (nil) / (nil)"}));
    people->people.clear();
    log.clear();
    flip->commitChanges();
    EXPECT_TRUE(log.empty()) << "a person the model no longer knows";
}

TEST_F(PeopleFlipPanelTest, MovesFollowTheListStateAndCommitFirst) {
    open(person(7, {1}), KRFlipNextOnly);
    flip->nicknameField()->setStringValue("Anne"_ns);
    log.clear();
    flip->previous(nullptr);
    EXPECT_TRUE(log.empty());
    flip->setListState(KRFlipBoth);
    flip->previous(nullptr);
    EXPECT_EQ(log, Log({"rename 7 Ann to Anne / Ann Example / ann@example.org", "move -1"}));
    log.clear();
    flip->next(nullptr);
    EXPECT_EQ(log.back(), "move 1");
    flip->setListState(KRFlipNeither);
    log.clear();
    flip->next(nullptr);
    flip->previous(nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(PeopleFlipPanelTest, ClosingClearsTheTileAndEndsInactive) {
    open(person(7, {1}));
    EXPECT_EQ(flip->keyPhotoView()->faceKey(), 7);
    flip->closeWithSave(false);
    EXPECT_EQ(flip->keyPhotoView()->faceKey(), 0);
    EXPECT_EQ(flip->keyPhotoView()->trackingTag(), -1);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !flip->window()->isVisible(); }, 5));
    EXPECT_EQ(log.back(), "inactive");
}

TEST_F(PeopleFlipPanelTest, UndoSnapshotsHoldOnlyTheFieldsWithText) {
    open(person(7, {1}));
    flip->emailField()->setStringValue(""_ns);
    Ref<NSDictionary> snapshot = flip->currentUndoDictionary();
    EXPECT_EQ(text(kr_cast<NSString>(snapshot->objectForKey("PersonNickname"_ns).get())), "Ann");
    EXPECT_EQ(text(kr_cast<NSString>(snapshot->objectForKey("PersonFullname"_ns).get())), "Ann Example");
    EXPECT_EQ(snapshot->objectForKey("PersonEmail"_ns), nullptr);
    flip->nicknameField()->setStringValue("Other"_ns);
    flip->takeUndoValuesFromDictionary(snapshot.get());
    EXPECT_EQ(text(flip->nicknameField()->stringValue()), "Ann");
}

TEST_F(PeopleFlipPanelTest, ReturnEndsEditingInTheNameFieldsOnly) {
    open(person(7, {1}));
    flip->window()->makeFirstResponder(flip->nicknameField());
    EXPECT_TRUE(flip->controlTextViewDoCommandBySelector(flip->nicknameField(), nullptr, SEL("insertNewline:")));
    EXPECT_EQ(flip->window()->firstResponder(), flip->window());
    auto other = makeRef<NSTextField>(NSMakeRect(0, 0, 10, 10));
    EXPECT_FALSE(flip->controlTextViewDoCommandBySelector(other.get(), nullptr, SEL("insertNewline:")));
    EXPECT_FALSE(flip->controlTextViewDoCommandBySelector(flip->emailField(), nullptr, SEL("moveUp:")));
}

TEST_F(PeopleFlipPanelTest, WithoutALibraryOrAPersonNothingOpens) {
    HUDPersonRecord r = person(7, {1});
    flip->showForPersonInfo(&r, nullptr, image, kStart, kEnd, KRFlipBoth, kParent);
    flip->showForPersonInfo(nullptr, mStore.get(), image, kStart, kEnd, KRFlipBoth, kParent);
    EXPECT_EQ(flip->window(), nullptr);
}

TEST_F(PeopleFlipPanelTest, APeopleViewGoneMidFlipLeavesThePanelAsItIs) {
    open(person(7, {1}));
    people = nullptr;
    log.clear();
    flip->nicknameField()->setStringValue("Anne"_ns);
    flip->next(nullptr);
    flip->updatUIForCurrentInfo();
    EXPECT_EQ(text(flip->nicknameField()->stringValue()), "Anne");
    flip->close(nullptr);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !flip->window()->isVisible(); }, 5));
    EXPECT_TRUE(log.empty());
}

// ---- The key-photo tile

class TileTest : public PeopleFlipPanelTest {
protected:
    void SetUp() override {
        PeopleFlipPanelTest::SetUp();
        window = makeRef<NSWindow>(NSMakeRect(200, 200, 300, 150), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        window->contentView()->addSubview(tile);
        window->orderFront(nullptr);
        KRSetMouseLocation(NSMakePoint(-100, -100));
    }
    void mouseAt(CGFloat x) { KRSetMouseLocation(NSMakePoint(200 + x, 250)); }
    Ref<NSWindow> window;
    Ref<KRFlipTileView> tile = makeRef<KRFlipTileView>(NSMakeRect(0, 0, 100, 100));
};

TEST_F(TileTest, SkimmingShowsTheFaceUnderTheMouseAndAClickMakesItTheKeyPhoto) {
    person(7, {21, 22, 23, 24});
    tile->setPersonKey(7, people.get(), mStore.get());
    EXPECT_EQ(tile->photoKey(), 21u);
    EXPECT_EQ(tile->faceIndex(), 10);
    struct Case {
        CGFloat x;
        uint32_t photo;
    } cases[] = {{0, 21}, {24, 21}, {25, 22}, {60, 23}, {100, 24}, {150, 24}};
    for (const Case &c : cases) {
        mouseAt(c.x);
        tile->mouseMoved(nullptr);
        EXPECT_EQ(tile->photoKey(), c.photo) << c.x;
    }
    mouseAt(60);
    tile->updateSkim();
    tile->mouseDown(nullptr);
    EXPECT_EQ(log.back(), "key photo 23 of 7");
    mouseAt(-50);
    tile->mouseExited(nullptr);
    EXPECT_EQ(tile->photoKey(), 23u) << "the new key photo";
    EXPECT_EQ(tile->faceIndex(), 12);
}

TEST_F(TileTest, IncompleteKeysAreIgnoredAndAPersonGoneStopsTheSkim) {
    tile->setPersonKey(0, people.get(), mStore.get());
    tile->setPersonKey(7, nullptr, mStore.get());
    tile->setPersonKey(7, people.get(), nullptr);
    EXPECT_EQ(tile->faceKey(), 0);
    person(7, {21, 22});
    tile->setPersonKey(7, people.get(), mStore.get());
    people->people.clear();
    mouseAt(90);
    tile->updateSkim();
    EXPECT_EQ(tile->photoKey(), 21u);
    EXPECT_EQ(tile->faceIndexForKeyPhoto(), -1);
}

TEST_F(TileTest, TheFaceFillsTheTile) {
    fixtures::FakeImageServices services;
    ASSERT_TRUE(fixtures::writeTinyJPEG(mHome + "/thumb_face10.jpg", 40, 20));  // face 10 of photo 21
    KRPhotoInfo *p = photo(21, 1, 1);
    mStore->beginWriteTransaction();
    p->setImage(kKRImageThumbnail, new KRFileImage(KRFileInfo(mStore->root(), "thumb.jpg"_ns, kKRFormatJPEG)), false,
                false);
    mStore->endTransaction();
    person(7, {21});
    auto fresh = makeRef<KRFlipTileView>(NSMakeRect(0, 0, 100, 100));
    fresh->setPersonKey(7, people.get(), mStore.get());
    CGImageRef image = fresh->currentImage();
    ASSERT_NE(image, nullptr);
    // Ratio 2 fitted in 100 × 100 (100 × 50) and scaled to cover it: 200 × 100
    // at x = -50, every pixel covered.
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}, {50, 50}})
        EXPECT_EQ(pixelAt(image, x, y).a, 255) << x << "," << y;
    CGImageRelease(image);
}

TEST_F(TileTest, ATileWithoutAFaceImageDrawsTheBevelAlone) {
    makeSolidArt("people-info-keyPhotoBezel", 16, 16, argb(255, 0, 255, 0));  // before the tile first draws
    auto fresh = makeRef<KRFlipTileView>(NSMakeRect(0, 0, 100, 100));
    photo(21, 1, 1);
    person(7, {21});
    fresh->setPersonKey(7, people.get(), mStore.get());
    EXPECT_EQ(fresh->currentImage(), nullptr);
    Canvas canvas(100, 100);
    fresh->drawRect(fresh->bounds());
    EXPECT_EQ(canvas.at(50, 50), argb(255, 0, 255, 0));
}

}  // namespace
