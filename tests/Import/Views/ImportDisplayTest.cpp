// The import area on the virtual screen: its toolbar as the layout builds
// it, the camera placard of a picture-disc album, the fields while a camera
// card's photos come in (the stop button, the disabled event fields, the
// count of notices) and after (the start button again), and which progress
// notices change the preview.
#include "platform/Foundation/NSRunLoop.h"
#include "Import/ImportAlbum.h"
#include "Import/Views/ImportDisplay.h"
#include "Import/Views/ImportMapPanel.h"
#include "platform/Foundation/NSBundle.h"

#include <fstream>
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/Graphics/NSAttributedString.h"
#include "tests/Import/Views/ImportViewFixture.h"

namespace {

class ImportDisplayTest : public import_test::ImportViewTest {
protected:
    void SetUp() override {
        ImportViewTest::SetUp();
        display = makeRef<ImportDisplay>();
        display->setController(&owner);
        display->loadNib();
        window->contentView()->addSubview(display->mParentView);
    }
    void TearDown() override {
        display = nullptr;
        ImportViewTest::TearDown();
    }
    // The device's album, counted and its thumbnails loaded.
    Ref<CameraAlbum> cameraAlbum() {
        Ref<ICObject> device = insertCard();
        Ref<CameraAlbum> album = deviceAlbum(device);
        return album && countAndLoad(device, album.get()) ? album : nullptr;
    }

    Ref<ImportDisplay> display;
};

}  // namespace

// Flexible space, progress, flexible space, the delete box, the overflow
// and the button, which fits the wider of its two labels.
TEST_F(ImportDisplayTest, TheToolbarHoldsTheProgressTheDeleteBoxAndAButtonForBothLabels) {
    const auto &items = display->toolbar()->items();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[1].get(), display->mProgressItem.get());
    EXPECT_EQ(items[3].get(), display->mEraseCheckbox.get());
    EXPECT_EQ(items[5].get(), display->mImportButton.get());
    EXPECT_EQ(text(display->mImportButton->label()), "Import");
    const Ref<NSFont> font = NSFont::systemFontOfSize(NSFont::systemFontSize());
    for (const char *label : {"Import", "Stop Import "}) {
        auto alone = KRToolbarItem::buttonItemWithImage(nullptr, nullptr, NSString::stringWithUTF8String(label), 0,
                                                        font, nullptr, SEL(), nullptr);
        EXPECT_GE(display->mImportButton->view()->frame().size.width, alone->view()->frame().size.width) << label;
    }
    EXPECT_EQ(display->mEraseCheckbox->state(), 0);  // "DeletePhotosAfterImport" is NO
    EXPECT_EQ(display->mainView(), static_cast<NSView *>(display->mImportView.get()));
    EXPECT_EQ(display->mImportView->dropDB(), document->db());
    EXPECT_EQ(display->remainingCount(), kImportDisplayUnset);
    EXPECT_EQ(display->sizeIncrement(), 0.0);
    EXPECT_FALSE(display->supportsResizeSlider());
    EXPECT_EQ(display->updateStatus(), nullptr);
}

// A picture-disc album brings the camera placard up along the area's
// bottom; an album outside the device group takes it away.
TEST_F(ImportDisplayTest, ADeviceAlbumShowsTheCameraPlacardAndAnotherAlbumRemovesIt) {
    auto disc = makeRef<ImportAlbum>();
    auto files = makeRef<ImportAlbum>();
    ImageDB *temp = document->tempDB();
    temp->beginTransaction();
    for (ImportAlbum *album : {disc.get(), files.get()}) {
        album->setKey(temp->nextTempKeyAndIncrement());
        album->setDB(temp);
    }
    disc->setGroup(kImportGroup | kPhotoCDGroup);
    temp->endTransaction();
    const NSRect area = display->mImportView->frame();
    display->setCurrentAlbum(disc.get());
    EXPECT_TRUE(display->showingPlacardView());
    EXPECT_EQ(display->mCameraPlacard->frame(), NSMakeRect(area.origin.x, area.origin.y, area.size.width, 140));
    EXPECT_EQ(display->mImportView->frame().size.height, area.size.height - 140);
    EXPECT_EQ(text(display->mCountText->stringValue()), "Ready to import");
    EXPECT_EQ(text(display->mFromDateText->stringValue()), "Not set");
    display->setCurrentAlbum(files.get());
    EXPECT_FALSE(display->showingPlacardView());
    EXPECT_EQ(display->mImportView->frame(), area);
}

// The card's four photos come in: the display follows the session from its
// start (stop button, event fields and delete box disabled), counts each
// notice, and at the end shows the start button and an idle bar again.
TEST_F(ImportDisplayTest, ACameraImportIsFollowedFromItsStartToItsEnd) {
    Ref<CameraAlbum> album = cameraAlbum();
    ASSERT_TRUE(album);
    display->setCurrentAlbum(album.get());
    display->viewWasInstalled();
    EXPECT_EQ(text(display->mCountText->stringValue()), "Ready to import");
    EXPECT_TRUE(display->mEraseCheckbox->isHidden());  // a camera's own check box is elsewhere
    display->setCamera(album->device());

    // What the display shows as each notice reaches the test (after it).
    struct Seen {
        std::string button;
        bool following, nameEnabled, descriptionEnabled, eraseEnabled;
        int32_t state;
        NSRect spinner;  // zero without one
        bool spinning;
    };
    std::vector<Seen> atStart, atCopy;
    auto look = [&] {
        return Seen{text(display->mImportButton->label()), display->importInProgress(),
                    display->mRollNameText->isEnabled(), display->mRollDescriptionText->isEnabled(),
                    display->mEraseCheckbox->isEnabled(), display->remainingCount(),
                    display->loadingProgress() ? display->loadingProgress()->frame() : NSZeroRect,
                    display->loadingProgress() && display->loadingProgress()->isAnimating()};
    };
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    id started = center->addObserverForName("ICImportStarted"_ns, nullptr, [&](NSNotification *) { atStart.push_back(look()); });
    id copied = center->addObserverForName("IDBCopiedPhoto"_ns, nullptr, [&](NSNotification *) { atCopy.push_back(look()); });
    KRPhotoList photos;
    document->tempDB()->beginTransaction();
    for (Key key : album->photoKeys())
        if (KRPhotoInfo *photo = document->tempDB()->photoForKey(key)) KRPhotoListAddPhoto(&photos, photo);
    document->tempDB()->endTransaction();
    import_test::ScriptedAlerts alerts({1});
    ImportManager &manager = ImportManager::sharedImportManager();
    manager.importFromCameraAlbum(album.get(), document->db(), &photos, true, nullptr, nullptr, false, "Card"_ns, nullptr);
    ASSERT_TRUE(manager.waitUntilIdle(240));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !display->importInProgress(); }, 60));
    center->removeObserver(started.get());
    center->removeObserver(copied.get());

    ASSERT_EQ(atStart.size(), 1u);
    EXPECT_EQ(atStart[0].button, "Stop Import");
    EXPECT_TRUE(atStart[0].following);
    EXPECT_FALSE(atStart[0].nameEnabled);
    EXPECT_FALSE(atStart[0].descriptionEnabled);
    EXPECT_FALSE(atStart[0].eraseEnabled);
    EXPECT_EQ(atStart[0].state, kImportDisplayPreparing);
    // The spinner: 16x16, right of the count field's centre by half the
    // loading text's width (measured here in the field's font) and 25.
    const Ref<NSDictionary> font =
        NSDictionary::dictionaryWithObject(id(display->mCountText->font()), Ref<NSString>(NSFontAttributeName));
    const CGFloat width = NSAttributedString::attributedStringWithString("Connecting to the camera…"_ns, font)->size().width;
    const NSRect count = display->mCountText->frame();
    EXPECT_EQ(atStart[0].spinner, NSMakeRect(NSMidX(count) + width / 2 + 25, NSMidY(count) - 8, 16, 16));
    EXPECT_TRUE(atStart[0].spinning);
    ASSERT_EQ(atCopy.size(), 4u);
    for (size_t i = 0; i < atCopy.size(); ++i) {
        EXPECT_EQ(atCopy[i].button, "Stop Import");
        EXPECT_EQ(atCopy[i].state, int32_t(3 - i)) << i;  // the photos still to come
    }
    const int notices = int(atCopy.size());
    EXPECT_EQ(notices, 4);
    EXPECT_EQ(atCopy.front().spinner, NSZeroRect);
    EXPECT_EQ(display->loadingProgress(), nullptr);
    EXPECT_EQ(display->remainingCount(), kImportDisplayIdle);
    EXPECT_EQ(text(display->mImportButton->label()), "Import");
    EXPECT_TRUE(display->mRollNameText->isEnabled());
    EXPECT_EQ(text(display->mProgressItem->label()), "");
    EXPECT_EQ(text(display->mCountText->stringValue()), "Ready to import");
    EXPECT_EQ(text(display->mAggregateDateText->stringValue()), text(album->aggregateDate()));
    // The camera's picture stands in the placard again, without a shadow;
    // the map's markers were started afresh.
    ASSERT_NE(display->defaultCameraThumbnail(), nullptr);
    EXPECT_EQ(display->previewThumbnail(), display->defaultCameraThumbnail());
    EXPECT_EQ(display->mThumbnail->image(), display->defaultCameraThumbnail());
    EXPECT_FALSE(display->mThumbnail->dropShadow());
    ASSERT_NE(display->mapMarkers(), nullptr);
    EXPECT_EQ(display->mapMarkers()->count(), 0u);
}

// The three pictures of a source come from the generated art (each as
// large as its file says, read here from the file's header); a disc's
// album shows the disc's picture and hands the display its disc, a files
// album lets go of it.
TEST_F(ImportDisplayTest, ASourcesPictureAndDiscStandInThePlacard) {
    const struct {
        const char *name;
        KRImage *picture;
    } pictures[] = {{"import_camera", display->defaultCameraThumbnail()},
                    {"import_photocd", display->defaultPhotoCDThumbnail()},
                    {"import_minibox", display->defaultMiniboxThumbnail()}};
    for (const auto &p : pictures) {
        SCOPED_TRACE(p.name);
        ASSERT_NE(p.picture, nullptr);
        Ref<NSString> path = NSBundle::mainBundle()->pathForResource(NSString::stringWithUTF8String(p.name), "png"_ns);
        ASSERT_NE(path, nullptr);
        std::ifstream file(path->UTF8String(), std::ios::binary);
        unsigned char header[24] = {};
        file.read(reinterpret_cast<char *>(header), sizeof header);  // the signature, then IHDR's width and height
        auto be32 = [&](int at) { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
        EXPECT_EQ(p.picture->size(true).width, be32(16));
        EXPECT_EQ(p.picture->size(true).height, be32(20));
    }
    auto disc = makeRef<ImportAlbum>();
    auto files = makeRef<ImportAlbum>();
    ImageDB *temp = document->tempDB();
    temp->beginTransaction();
    for (ImportAlbum *album : {disc.get(), files.get()}) {
        album->setKey(temp->nextTempKeyAndIncrement());
        album->setDB(temp);
    }
    disc->setGroup(kImportGroup | kPhotoCDGroup);
    disc->setPhotoCD("/media/PHOTO_CD"_ns);
    temp->endTransaction();
    document->setCurrentAlbum(disc.get());
    display->viewWasInstalled();
    EXPECT_EQ(display->currentAlbum(), disc.get());
    EXPECT_EQ(display->previewThumbnail(), display->defaultPhotoCDThumbnail());
    EXPECT_EQ(display->mThumbnail->image(), display->defaultPhotoCDThumbnail());
    EXPECT_FALSE(display->mThumbnail->dropShadow());
    EXPECT_EQ(display->photoCD(), static_cast<NSObject *>(disc->photoCD().get()));
    document->setCurrentAlbum(files.get());
    display->viewWasInstalled();
    EXPECT_EQ(display->currentAlbum(), files.get());
    EXPECT_EQ(display->photoCD(), nullptr);
}

// The placard's button turns the album over to choosing its items one by
// one, and the window is asked to show the album again (now in the device
// view); a second click turns it back.
TEST_F(ImportDisplayTest, TheChooseItemsButtonTurnsTheAlbumToChoosingAndBack) {
    auto disc = makeRef<ImportAlbum>();
    ImageDB *temp = document->tempDB();
    temp->beginTransaction();
    disc->setKey(temp->nextTempKeyAndIncrement());
    disc->setDB(temp);
    disc->setGroup(kImportGroup | kPhotoCDGroup);
    temp->endTransaction();
    display->setCurrentAlbum(disc.get());
    NSView *button = display->mSelectiveImportButton->view();
    ASSERT_TRUE(button->isDescendantOf(display->mCameraPlacard.get()));
    EXPECT_EQ(text(display->mSelectiveImportButton->label()), "Choose Items…");
    EXPECT_EQ(std::string(display->mSelectiveImportButton->action().name()), "toggleAdvancedImport:");
    const NSRect r = button->convertRectToView(button->bounds(), nullptr);
    for (bool expected : {true, false}) {
        KRVirtualScreen::current()->click(window->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r))));
        KRVirtualScreen::drain();
        EXPECT_EQ(disc->advancedImport(), expected);
    }
    EXPECT_EQ(owner.switched, (std::vector<Album *>{disc.get(), disc.get()}));
}

// Without places installed the map panel stays empty and hidden; with a
// maker, its map and overlay fill the panel in the area's top right corner.
TEST_F(ImportDisplayTest, TheMapPanelHoldsTheInstalledMapAndItsOverlay) {
    EXPECT_EQ(display->mMapView, nullptr);
    EXPECT_TRUE(display->mMapPanel->isHidden());
    NSRect asked = NSZeroRect;
    ImportSetMapMaker([&](NSRect frame) {
        asked = frame;
        return ImportMapViews{makeRef<NSView>(frame), makeRef<NSView>(frame)};
    });
    auto mapped = makeRef<ImportDisplay>();
    mapped->setController(&owner);
    mapped->loadNib();
    ImportSetMapMaker(nullptr);
    ASSERT_NE(mapped->mMapView, nullptr);
    EXPECT_EQ(mapped->mMapView->superview(), mapped->mMapPanel.get());
    EXPECT_EQ(mapped->mMapOverlayView->superview(), mapped->mMapPanel.get());
    EXPECT_EQ(asked, mapped->mMapPanel->bounds());
    EXPECT_FALSE(mapped->mMapPanel->isHidden());
    const NSRect area = mapped->mImportView->bounds(), panel = mapped->mMapPanel->frame();
    EXPECT_EQ(NSMaxX(panel), NSMaxX(area) - 10);
    EXPECT_EQ(NSMaxY(panel), NSMaxY(area) - 10);
}

// 100 photos 10 ms apart: the first 19 change the preview, then one each
// time more than 0.12 s have passed since the last change, and the last two.
TEST(ImportDisplayPreviewTest, TheFirstNineteenThenEveryTwelfthOfASecondAndTheLastTwo) {
    std::vector<uint32_t> changed;
    int lastChangeMs = -1000000;
    for (uint32_t notice = 1; notice <= 100; ++notice) {
        const int nowMs = int(notice) * 10;
        if (ImportDisplay::_previewChanges(notice, (nowMs - lastChangeMs) / 1000.0, 100, notice)) {
            changed.push_back(notice);
            lastChangeMs = nowMs;
        }
    }
    std::vector<uint32_t> expected;
    for (uint32_t n = 1; n <= 19; ++n) expected.push_back(n);
    for (uint32_t n : {32u, 45u, 58u, 71u, 84u, 97u, 99u, 100u}) expected.push_back(n);
    EXPECT_EQ(changed, expected);
}

// Files dropped on the import area: the one that exists comes in, the
// missing one is listed as failed; the temporary library takes none.
TEST_F(ImportDisplayTest, DroppedFilesThatExistAreImportedAndTheMissingOnesListed) {
    import_test::ScratchFolder folder;
    const std::string present = folder.path()->UTF8String() + "/dropped.jpg";
    import_test::writeAll(present, jpeg);
    const std::string gone = folder.path()->UTF8String() + "/gone.jpg";
    auto paths = NSArray::arrayWithObjects(NSString::stringWithUTF8String(present), NSString::stringWithUTF8String(gone));
    const NSRect area = display->mImportView->convertRectToView(display->mImportView->bounds(), nullptr);
    const NSPoint inside = NSMakePoint(NSMidX(area), NSMidY(area));

    display->mImportView->setDropDB(document->tempDB());
    EXPECT_EQ(KRDropFiles(window.get(), inside, paths), NSDragOperationNone);
    display->mImportView->setDropDB(document->db());

    const int before = std::stoi(photoCount());
    KRVirtualScreen *screen = KRVirtualScreen::current();
    screen->setScriptPatience(60000);
    std::string listed;
    import_test::PanelScreen::answerFailedList(screen, listed);
    EXPECT_EQ(KRDropFiles(window.get(), inside, paths), NSDragOperationCopy);
    ASSERT_TRUE(ImportManager::sharedImportManager().waitUntilIdle(240));
    EXPECT_EQ(std::stoi(photoCount()), before + 1);
    // Shown half a second later.
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return screen->scriptFinished(); }, 30)) << screen->scriptFailure();
    EXPECT_NE(listed.find(gone), std::string::npos);
    EXPECT_EQ(listed.find(present), std::string::npos);
}

// The shown album's 'done' redraws the idle state; its announced removal
// takes it off the display at once.
TEST_F(ImportDisplayTest, TheAlbumsMessagesRedrawTheDisplayAndItsRemovalClearsIt) {
    Ref<CameraAlbum> album = cameraAlbum();
    ASSERT_TRUE(album);
    display->setCurrentAlbum(album.get());
    EXPECT_EQ(display->remainingCount(), kImportDisplayUnset);
    Album *sender = album.get();
    MessageSenderSend(album->messageSender(), kMsgDone, SupportWord(sender), 0, 0);
    EXPECT_EQ(display->remainingCount(), kImportDisplayIdle);
    uint64_t fields = kAlbumChangedRemoval;
    std::vector<Key> none;
    MessageSenderSend(album->messageSender(), kMsgAlbumChanged, SupportWord(sender), SupportWord(&fields),
                      SupportWord(&none));
    EXPECT_EQ(display->currentAlbum(), nullptr);
    EXPECT_FALSE(MessageSenderHasReceiver(album->messageSender(), &display->albumMessageReceiver()));
}

// When the library begins the update of a device's import, the event being
// built takes the name and description typed for it; an empty field leaves
// its part alone, and an album outside the device groups changes nothing.
TEST_F(ImportDisplayTest, TheEventBeingBuiltTakesTheTypedNameAndDescription) {
    Ref<CameraAlbum> album = cameraAlbum();
    ASSERT_TRUE(album);
    auto files = makeRef<ImportAlbum>();
    ImageDB *db = document->db();
    struct Row {
        Album *source;
        const char *name, *description;
        const char *expectName, *expectComment;  // nullptr: the event's own
    } rows[] = {
        {album.get(), "Beach", "Low tide", "Beach", "Low tide"},
        {album.get(), "", "Rain", nullptr, "Rain"},
        {files.get(), "Hills", "Fog", nullptr, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        db->beginWriteTransaction();
        db->startRoll();
        KRRoll *event = db->updateRoll();
        ASSERT_NE(event, nullptr);
        const std::string ownName = text(event->name(true, false)), ownComment = text(event->comment(true));
        display->mRollNameText->setStringValue(NSString::stringWithUTF8String(row.name));
        display->mRollDescriptionText->setStringValue(NSString::stringWithUTF8String(row.description));
        display->_dbBeginUpdate(NSNotification::notificationWithName(
            "IDBBeginUpdate"_ns, id(Ref<NSObject>(db)), NSDictionary::dictionaryWithObject(id(Ref<NSObject>(row.source)), "IDBAlbum"_ns)).get());
        EXPECT_EQ(text(event->name(true, false)), row.expectName ? row.expectName : ownName);
        EXPECT_EQ(text(event->comment(true)), row.expectComment ? row.expectComment : ownComment);
        db->removeRollFromDB(event);
        db->endTransaction();
    }
}

// The magnifier's people button goes first in a mode's toolbar, once, for
// an album of the window's own library that is neither subscribed nor in a
// mounted library; while the library has no finished face detection it is
// off and says why. Closing the magnifier takes it away again.
TEST_F(ImportDisplayTest, TheMagnifiersPeopleButtonIsOnlyForTheWindowsOwnAlbums) {
    struct Row {
        const char *name;
        ImageDB *db;
        uint64_t group;
        bool mounted, expected;
    } rows[] = {
        {"the library's album", document->db(), 0, false, true},
        {"a device's album", document->tempDB(), 0, false, false},
        {"a subscribed album", document->db(), kSubscriptionGroup, false, false},
        {"a mounted library", document->db(), 0, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto album = makeRef<Album>();
        row.db->beginWriteTransaction();
        album->setKey(row.db->nextTempKeyAndIncrement());
        album->setDB(row.db);
        if (row.group)
            album->setGroup(row.group);
        row.db->endTransaction();
        document->setCurrentAlbum(album.get());
        document->setIsMounted(row.mounted);
        const size_t before = display->toolbar()->items().size();
        display->installMagnifyToolbarItems();
        display->installMagnifyToolbarItems();  // never twice
        const auto &items = display->toolbar()->items();
        ASSERT_EQ(items.size(), before + (row.expected ? 1 : 0));
        if (row.expected) {
            EXPECT_EQ(items.front().get(), display->peopleInMagnify());
            EXPECT_FALSE(display->peopleInMagnify()->isEnabled());  // no face detection here
            EXPECT_EQ(text(display->peopleInMagnify()->tooltip()),
                      "People are available once the faces of the upgraded library are found");
            EXPECT_EQ(text(display->peopleInMagnify()->label()), "People");
            EXPECT_EQ(std::string(display->peopleInMagnify()->action().name()), "startPeopleMode:");
        }
        display->magnifierIsClosing();
        EXPECT_EQ(display->toolbar()->items().size(), before);
        document->setIsMounted(false);
    }
}
