// The define-people overlay over a real library on the virtual screen: a
// face added with the add button (its unit rectangle worked by hand), undo
// and redo of adding and ignoring as python3's sqlite3 reads face.db, an
// unusable photo rectangle that adds nothing, and an overlay freed while the
// window's undo manager still holds its records.
#include "People/overlay/KRDefinePeopleView.h"
#include "People/overlay/KRFaceServiceIcons.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "ui/controls/EtchedText.h"

#include "DB/DBAlert.h"
#include "DB/DBServices.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/FacePeopleModel.h"
#include "FaceDetection/FaceRecognitionInfo.h"
#include "FaceDetection/NewFaceDetector.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/AppKit/NSEvent.h"
#include "ui/controls/KRMagnifierHost.h"
#include "ui/hud/layers/LayerAdditions.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"
#include "tests/People/PeopleTestSupport.h"
#include "tests/ui/hud/HUDTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <limits>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class DefaultAlerts : public DBAlertBackend {
public:
    int runAlert(const DBAlertRequest &) override { return 0; }
};

class Application : public DBApplicationDelegate {
public:
    uint32_t addDB(ImageDB *) override { return ++mNext; }
    void removeDB(ImageDB *) override {}
    ImageDB *dbWithKey(uint32_t) override { return nullptr; }

private:
    uint32_t mNext = 0;
};

using peopletest::pythonRows;

}  // namespace

class DefinePeopleOverlayTest : public hudtest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
        DBSetAlertBackend(&mAlerts);
        DBApplication::setDelegate(&mApplication);
        FaceDetectionInstall();
        mRoot = mHome + "/Library";
        oldlib::OldLibrary lib = oldlib::sampleLibrary(2);
        ASSERT_FALSE(lib.photos.empty());
        ASSERT_GE(lib.photos.size(), 2u);
        mPhotoKey = lib.photos[0].key;
        mSecondKey = lib.photos[1].key;
        ASSERT_TRUE(oldlib::writeImages(mRoot, lib));
        ASSERT_TRUE(oldlib::writeGeneration3(mRoot, lib));
        mDB = makeRef<ImageDB>();
        ASSERT_TRUE(mDB->setRoot(NSString::stringWithUTF8String(mRoot.c_str())));
        ASSERT_TRUE(FaceDetectorOfStore(mDB.get()));
        mFaceDB = mRoot + "/upgrade temp/face.db";
        ASSERT_TRUE(std::filesystem::exists(mFaceDB));
        mDB->beginTransaction();
        mPhoto = mDB->photoForKey(mPhotoKey);
        mDB->endTransaction();
        ASSERT_TRUE(mPhoto);

        mWindow = makeRef<NSWindow>(NSMakeRect(100, 100, 600, 400), NSTitledWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mWindow->makeKeyAndOrderFront(nullptr);
        Ref<NSView> view = PeopleOverlayHost::shared()->makeDefinePeopleView(NSMakeRect(0, 0, 600, 400));
        mOverlay = Ref<KRDefinePeopleView>(dynamic_cast<KRDefinePeopleView *>(view.get()));
        ASSERT_TRUE(mOverlay);
        mOverlay->showForParentView(mWindow->contentView());
        ASSERT_TRUE(mOverlay->isVisible());
        mUndo = mOverlay->overlayUndoManager();
        ASSERT_TRUE(mUndo);
    }
    void TearDown() override
    {
        if (mOverlay && mOverlay->isVisible())
            mOverlay->hide();
        mOverlay = nullptr;
        if (mWindow)
            mWindow->close();
        mWindow = nullptr;
        if (mDB)
            mDB->prepareForRelease();
        mDB = nullptr;
        DBApplication::setDelegate(nullptr);
        DBSetAlertBackend(nullptr);
        DBSetFaceDetectorFactory(nullptr);
        KRFaceServices::setShared(nullptr);
        KRFaceServiceIcons::setShared(nullptr);
        ScreenTest::TearDown();
    }
    std::string faceRows()
    {
        return pythonRows(mFaceDB, "select face_index, ignore from detected_face where image_key = " +
                                       std::to_string(mPhotoKey) + " order by face_index");
    }
    size_t layerCount(const char *prefix)
    {
        size_t n = 0;
        for (const Ref<CALayer> &layer : mOverlay->baseLayer()->sublayerList())
            if (layer->name() && layer->name()->hasPrefix(NSString::stringWithUTF8String(prefix)))
                ++n;
        return n;
    }
    // The name of the face's person in face.db ("" for none).
    std::string personOf(const KRPersonToolTipContent *face)
    {
        return pythonRows(mFaceDB, "select coalesce(n.name, '') from detected_face d join face_name n "
                                   "on n.face_key = d.face_key where d.image_key = " + std::to_string(face->imageKey()) +
                                       " and d.face_index = " + std::to_string(face->faceIndex()));
    }
    // Opens the program's name menu over the face and hands each menu shown
    // from then on (those of face steps too) the keys of its script 0.05 s
    // after it opens; menus past the scripts get Escape, and each is
    // cancelled after 5 s. Answers the faces the menus were shown for.
    std::vector<KRPersonToolTipContent *> runMenus(KRPersonToolTipContent *face,
                                                   std::vector<std::function<void()>> scripts)
    {
        std::vector<KRPersonToolTipContent *> shown;
        KRDefinePeopleView::CompletionHook real = KRDefinePeopleMenuCompletionHook();
        mOverlay->setCompletionHook([&, real](KRDefinePeopleView *view, KRCompletionMenu *menu, NSRect rect) {
            const size_t n = shown.size();
            shown.push_back(kr_cast<KRPersonToolTipContent>(menu->context().get()));
            std::function<void()> keys = n < scripts.size() ? scripts[n] : [this] {
                screen()->key("\x1b", KRKeyCodeEscape);
            };
            Ref<NSTimer> press = NSTimer::scheduledTimerWithTimeInterval(0.05, false, [keys](NSTimer *) { keys(); });
            Ref<KRCompletionMenu> held(menu);
            Ref<NSTimer> deadline =
                NSTimer::scheduledTimerWithTimeInterval(5, false, [held](NSTimer *) { held->cancel(); });
            real(view, menu, rect);
            press->invalidate();
            deadline->invalidate();
        });
        mOverlay->showCompletionMenuForFace(face, NSMakeRect(100, 100, 150, 19));
        NSRunLoop::runUntil([] { return false; }, 0.5);  // the menus of face steps open from a timer
        mOverlay->setCompletionHook(nullptr);
        return shown;
    }
    KRPersonToolTipContent *onlyFace()
    {
        NSArray *list = mOverlay->faceList();
        return list && list->count() == 1 ? kr_cast<KRPersonToolTipContent>(list->objectAtIndex(0).get()) : nullptr;
    }

    DefaultAlerts mAlerts;
    Application mApplication;
    std::string mRoot, mFaceDB;
    uint32_t mPhotoKey = 0, mSecondKey = 0;
    Ref<ImageDB> mDB;
    KRPhotoInfo *mPhoto = nullptr;
    Ref<NSWindow> mWindow;
    Ref<KRDefinePeopleView> mOverlay;
    NSUndoManager *mUndo = nullptr;
};

// side = sqrt(400 * 300 / 20) = 77.46: ((200 - 38.73) / 400, (150 - 38.73) / 300, 77.46 / 400, 77.46 / 300).
TEST_F(DefinePeopleOverlayTest, AddingAFaceOnA400By300PhotoPlacesASquareInTheMiddleAndUndoes)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    ASSERT_EQ(faceRows(), "");
    mOverlay->createNewPerson();
    KRPersonToolTipContent *face = onlyFace();
    ASSERT_TRUE(face);
    EXPECT_NEAR(face->faceRect().origin.x, 0.4032, 1e-4);
    EXPECT_NEAR(face->faceRect().origin.y, 0.3709, 1e-4);
    EXPECT_NEAR(face->faceRect().size.width, 0.1936, 1e-4);
    EXPECT_NEAR(face->faceRect().size.height, 0.2582, 1e-4);
    EXPECT_EQ(mOverlay->selectedFace(), face);
    KRFaceBoxLayer *box = mOverlay->boxLayerForFaceIndex(face->faceIndex());
    KRFaceFlagLayer *flag = mOverlay->flagLayerForFaceIndex(face->faceIndex());
    ASSERT_TRUE(box && flag);
    EXPECT_TRUE(box->resizeMode());
    EXPECT_TRUE(box->selected());
    EXPECT_TRUE(flag->initialPlacementMode());
    // Face (161, 111, 77, 77) floored, grown 16 left and top, 6 right and bottom.
    EXPECT_EQ(box->frame().origin.x, 145);
    EXPECT_EQ(box->frame().origin.y, 105);
    EXPECT_EQ(box->frame().size.width, 99);
    EXPECT_EQ(box->frame().size.height, 99);
    const std::string added = faceRows();
    ASSERT_NE(added, "");
    EXPECT_TRUE(mUndo->canUndo());
    EXPECT_EQ(mUndo->undoActionName()->UTF8String(), "Add Face");

    mUndo->undo();
    EXPECT_EQ(faceRows(), "");
    EXPECT_EQ(mOverlay->faceList()->count(), 0u);
    EXPECT_EQ(layerCount("faceBox"), 0u);
    EXPECT_EQ(layerCount("faceFlag"), 0u);

    mUndo->redo();
    EXPECT_EQ(faceRows(), added);
    ASSERT_TRUE(onlyFace());
    EXPECT_EQ(layerCount("faceBox"), 1u);
    EXPECT_EQ(layerCount("faceFlag"), 1u);
    EXPECT_NEAR(onlyFace()->faceRect().origin.x, 0.4032, 1e-3);
}

// Escape on a face being placed deletes it; undo brings it back with its layers.
TEST_F(DefinePeopleOverlayTest, EscapeDeletesAFaceBeingPlacedAndUndoBringsItBack)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    mOverlay->createNewPerson();
    const std::string added = faceRows();
    ASSERT_NE(added, "");
    ASSERT_TRUE(mOverlay->selectedNewFaceAction(1));
    EXPECT_EQ(faceRows(), "");
    EXPECT_EQ(mOverlay->faceList()->count(), 0u);
    EXPECT_EQ(mUndo->undoActionName()->UTF8String(), "Delete Face");
    EXPECT_EQ(mOverlay->selectedFace(), nullptr);

    mUndo->undo();
    EXPECT_EQ(faceRows(), added);
    ASSERT_TRUE(onlyFace());
    EXPECT_FALSE(onlyFace()->ignored());
    EXPECT_EQ(layerCount("faceBox"), 1u);
    mUndo->redo();
    EXPECT_EQ(faceRows(), "");
}

// An empty or non-finite photo rectangle adds no face and writes nothing.
TEST_F(DefinePeopleOverlayTest, AnUnusablePhotoRectangleAddsNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (NSRect rect : {NSMakeRect(0, 0, 0, 0), NSMakeRect(0, 0, 400, 0), NSMakeRect(nan, 0, 400, 300)}) {
        mOverlay->updateForPhotoKey(mPhoto, rect);
        mOverlay->createNewPerson();
        EXPECT_EQ(mOverlay->faceList()->count(), 0u);
        EXPECT_EQ(mOverlay->addFaceAtPercentageRect(CGRectMake(0.1, 0.1, 0, 0)), nullptr);
        EXPECT_EQ(mOverlay->addFaceAtPercentageRect(CGRectMake(nan, 0.1, 0.2, 0.2)), nullptr);
    }
    EXPECT_EQ(faceRows(), "");
    EXPECT_FALSE(mUndo->canUndo());
}

// A freed overlay takes its undo records with it: none can run on it.
TEST_F(DefinePeopleOverlayTest, AFreedOverlayDropsItsUndoRecords)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    mOverlay->createNewPerson();
    ASSERT_TRUE(mUndo->canUndo());
    Ref<NSUndoManager> undo(mUndo);
    mOverlay->hide();
    mOverlay = nullptr;
    EXPECT_FALSE(undo->canUndo());
    undo->undo();  // nothing to run
    EXPECT_NE(faceRows(), "");
}

// Naming through typed text: a new person, the same person in another case,
// the face's own person renamed (never merged into itself), each undone and
// redone as face.db shows it; a line break and 150 units end the name.
TEST_F(DefinePeopleOverlayTest, TypedNamesNameTheFaceWithUndoAndRedo)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    mOverlay->createNewPerson();
    KRPersonToolTipContent *face = onlyFace();
    ASSERT_TRUE(face);
    const std::string key = std::to_string(mPhotoKey);
    auto names = [&] { return pythonRows(mFaceDB, "select name from face_name order by name"); };
    auto person = [&] {
        return pythonRows(mFaceDB, "select n.name from detected_face d join face_name n on n.face_key = d.face_key "
                                   "where d.image_key = " + key);
    };
    const std::string before = names(), unnamed = person();

    mOverlay->storeTypedName(face, "Ann\nLee"_ns);
    EXPECT_EQ(person(), "Ann");
    EXPECT_EQ(face->faceName()->UTF8String(), "Ann");
    EXPECT_EQ(mUndo->undoActionName()->UTF8String(), "Change Name");
    const std::string named = names();
    mUndo->undo();
    EXPECT_EQ(person(), unnamed);
    EXPECT_EQ(names(), before);
    mUndo->redo();
    EXPECT_EQ(person(), "Ann");
    EXPECT_EQ(names(), named);

    // The face's own person in another case: renamed, still one person.
    ASSERT_TRUE(onlyFace());
    face = onlyFace();
    mOverlay->storeTypedName(face, "ANN"_ns);
    EXPECT_EQ(person(), "ANN");
    EXPECT_EQ(pythonRows(mFaceDB, "select count(*) from face_name where name like 'ann'"), "1");
    mUndo->undo();
    EXPECT_EQ(person(), "Ann");

    // The same name again stores nothing.
    mOverlay->storeTypedName(onlyFace(), "Ann"_ns);
    EXPECT_EQ(person(), "Ann");

    // 150 units at most, never half a character: 149 letters and a pair go as 149.
    std::string longName(149, 'a');
    longName += "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
    mOverlay->storeTypedName(onlyFace(), NSString::stringWithUTF8String(longName.c_str()));
    EXPECT_EQ(person(), std::string(149, 'a'));
}

// A box being placed, dragged by injected events: it moves with the pointer,
// the face takes the new rectangle and face.db the user rectangle; undo puts
// both back (the box with the margins of a box made afresh), redo again.
TEST_F(DefinePeopleOverlayTest, DraggingABoxAdjustsTheFaceWithUndoAndRedo)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    mOverlay->createNewPerson();
    KRPersonToolTipContent *face = onlyFace();
    ASSERT_TRUE(face);
    const std::string key = std::to_string(mPhotoKey);
    auto userRect = [&] {
        return pythonRows(mFaceDB, "select round(userX, 4), round(userY, 4), round(userW, 4), round(userH, 4) "
                                   "from detected_face where image_key = " + key);
    };
    const std::string placed = userRect();
    KRFaceBoxLayer *box = mOverlay->boxLayerForFaceIndex(face->faceIndex());
    ASSERT_TRUE(box);
    ASSERT_EQ(box->frame(), CGRectMake(145, 105, 99, 99));
    auto onScreen = [&](NSPoint p) {
        const NSRect base = mOverlay->convertRectToView(NSMakeRect(p.x, p.y, 0, 0), nullptr);
        return mOverlay->window()->convertBaseToScreen(base.origin);
    };
    const NSPoint from = onScreen(NSMakePoint(200, 150)), to = onScreen(NSMakePoint(220, 160));
    screen()->mouseDown(from);
    screen()->mouseMove(to, true);
    screen()->mouseUp(to);
    KRVirtualScreen::drain();

    // Moved by (20, 10): face (181, 121, 77, 77) of the 400 x 300 photo.
    EXPECT_EQ(box->frame(), CGRectMake(165, 115, 99, 99));
    EXPECT_NEAR(face->faceRect().origin.x, 181.0 / 400, 1e-6);
    EXPECT_NEAR(face->faceRect().origin.y, 121.0 / 300, 1e-6);
    EXPECT_EQ(mUndo->undoActionName()->UTF8String(), "Adjust Face");
    const std::string moved = userRect();
    // face.db keeps the user rectangle as fractions of the photo: 181/400, 121/300, 77/400, 77/300.
    EXPECT_EQ(moved, "0.4525,0.4033,0.1925,0.2567");

    mUndo->undo();
    EXPECT_EQ(userRect(), placed);
    ASSERT_TRUE(onlyFace());
    box = mOverlay->boxLayerForFaceIndex(onlyFace()->faceIndex());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->frame(), KRFaceBoxFrameForFaceRect(KRFaceRectInPhoto(onlyFace()->faceRect(), mOverlay->photoRect())));
    EXPECT_NEAR(box->frame().origin.x, 145, 1);
    mUndo->redo();
    EXPECT_EQ(userRect(), moved);
    EXPECT_NEAR(mOverlay->boxLayerForFaceIndex(onlyFace()->faceIndex())->frame().origin.x, 165, 1);
}

// Injected keys: Tab from no selection takes the second face first, then
// wraps to the first; Shift-Tab goes back (wrapping); Escape deletes the face
// being placed; Return with nothing selected leaves the overlay.
TEST_F(DefinePeopleOverlayTest, KeysStepThroughTheFacesDeleteOneBeingPlacedAndLeave)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    Ref<KRPersonToolTipContent> right = mOverlay->addFaceAtPercentageRect(CGRectMake(0.6, 0.3, 0.2, 0.2));
    Ref<KRPersonToolTipContent> left = mOverlay->addFaceAtPercentageRect(CGRectMake(0.1, 0.3, 0.2, 0.2));
    ASSERT_TRUE(right && left);
    ASSERT_EQ(mOverlay->faceList()->count(), 2u);
    EXPECT_EQ(mOverlay->faceList()->objectAtIndex(0).get(), static_cast<NSObject *>(left.get()));
    mOverlay->selectSingleFace(nullptr);
    auto press = [&](const char *characters, unsigned long modifiers = 0) {
        screen()->key(characters, 0, modifiers);
        KRVirtualScreen::drain();
    };
    press("\t");
    EXPECT_EQ(mOverlay->selectedFace(), right.get());
    EXPECT_TRUE(mOverlay->boxLayerForFaceIndex(right->faceIndex())->selected());
    press("\t");
    EXPECT_EQ(mOverlay->selectedFace(), left.get());
    EXPECT_FALSE(mOverlay->boxLayerForFaceIndex(right->faceIndex())->selected());
    press("\x19", NSShiftKeyMask);
    EXPECT_EQ(mOverlay->selectedFace(), right.get());

    // The selected face is still being placed: Escape deletes it.
    press("\x1b");
    EXPECT_EQ(mOverlay->faceList()->count(), 1u);
    EXPECT_EQ(mOverlay->boxLayerForFaceIndex(right->faceIndex()), nullptr);
    EXPECT_EQ(mUndo->undoActionName()->UTF8String(), "Delete Face");
    EXPECT_EQ(mOverlay->selectedFace(), nullptr);

    ASSERT_TRUE(mOverlay->isVisible());
    press("\r");
    EXPECT_FALSE(mOverlay->isVisible());
}


namespace {

// A magnifier over the library's photos that feeds the overlay as the real
// one does: each photo shown goes to it with the photo's rectangle.
class FeedingMagnifier : public KRMagnifierHost {
public:
    bool isActive() override { return true; }
    KRPhotoInfo *currentPhoto() override { return photos.empty() ? nullptr : photos[index]; }
    void showPhotoAtIndex(long, KRPhotoList *, NSRect, NSWindow *, NSRect, NSView *, NSView *) override {}
    void setShowsDetails(bool) override {}
    void setExceptionList(KRPhotoList *) override {}
    void animateOn() override {}
    void animateToEdit() override {}
    void dismiss() override
    {
        ++dismissals;
        if (overlay && overlay->isVisible())
            overlay->hide();
    }
    void redraw() override {}
    void startPeopleMode(const id &) override {}
    void showNextPhoto() override { step(+1); }
    void showPreviousPhoto() override { step(-1); }
    void showPhoto(KRPhotoInfo *photo) override
    {
        for (size_t i = 0; i < photos.size(); ++i)
            if (photos[i] == photo)
                index = i;
        feed();
    }
    int visibleCount() override { return int(photos.size()); }
    void step(int by)
    {
        index = (index + photos.size() + size_t(by)) % photos.size();
        feed();
    }
    void feed()
    {
        if (overlay)
            overlay->updateForPhotoKey(currentPhoto(), rect);
    }
    std::vector<KRPhotoInfo *> photos;
    size_t index = 0;
    KRDefinePeopleView *overlay = nullptr;
    NSRect rect = NSMakeRect(100, 50, 400, 300);
    int dismissals = 0;
};

}  // namespace

class DefinePeopleWithMagnifierTest : public DefinePeopleOverlayTest {
protected:
    void SetUp() override
    {
        DefinePeopleOverlayTest::SetUp();
        mDB->beginTransaction();
        for (uint32_t key : {mPhotoKey, mSecondKey})
            if (KRPhotoInfo *p = mDB->photoForKey(key))
                mMagnifier.photos.push_back(p);
        mDB->endTransaction();
        ASSERT_EQ(mMagnifier.photos.size(), 2u);
        mMagnifier.overlay = mOverlay.get();
        mOverlay->setMagnifier(&mMagnifier);
        mOverlay->setToolbarRect(NSMakeRect(100, 0, 400, 40));
        mMagnifier.feed();
    }
    void TearDown() override
    {
        if (mOverlay)
            mOverlay->setMagnifier(nullptr);
        DefinePeopleOverlayTest::TearDown();
    }
    FeedingMagnifier mMagnifier;
};

// A swipe of exactly one step goes to another photo (left the next, right
// the previous); half a step does nothing. The magnifier's list holds the
// first photo once more at its end, so the previous of the first is not
// its next.
TEST_F(DefinePeopleWithMagnifierTest, OnlyWholeSwipesChangeThePhoto)
{
    mMagnifier.photos.push_back(mMagnifier.photos[0]);
    mOverlay->createNewPerson();
    ASSERT_TRUE(onlyFace());
    const NSPoint centre = KRVirtualScreen::screenCenterOfView(mOverlay.get());
    const struct {
        float deltaX;
        size_t index;
        KRPhotoInfo *shown;
        size_t boxes;
    } swipes[] = {
        {0.5f, 0, mMagnifier.photos[0], 1},   // half a step: the photo and its face stay
        {-0.5f, 0, mMagnifier.photos[0], 1},
        {-1, 1, mMagnifier.photos[1], 0},     // the next photo, which has no face
        {1, 0, mMagnifier.photos[0], 1},      // back to the previous, with its face again
        {1, 2, mMagnifier.photos[0], 1},      // the previous of the first: the list's last
    };
    for (const auto &s : swipes) {
        SCOPED_TRACE(s.deltaX);
        screen()->swipe(centre, s.deltaX, 0);
        KRVirtualScreen::drain();
        EXPECT_EQ(mMagnifier.index, s.index);
        EXPECT_EQ(mOverlay->photo(), s.shown);
        EXPECT_EQ(layerCount("faceBox"), s.boxes);
    }
}

// Undo after stepping to the other photo goes back to the edit's photo first.
TEST_F(DefinePeopleWithMagnifierTest, UndoAfterSteppingReturnsToThePhotoOfTheEdit)
{
    EXPECT_TRUE(mOverlay->toolbarView()->nextButton->isEnabled());
    mOverlay->createNewPerson();
    ASSERT_TRUE(onlyFace());
    const std::string added = faceRows();
    screen()->key("\xEF\x9C\x83");  // right arrow
    KRVirtualScreen::drain();
    ASSERT_EQ(mMagnifier.index, 1u);
    EXPECT_EQ(mOverlay->photo(), mMagnifier.photos[1]);
    EXPECT_EQ(mOverlay->faceList()->count(), 0u);

    mUndo->undo();
    EXPECT_EQ(mMagnifier.index, 0u);
    EXPECT_EQ(mOverlay->photo(), mMagnifier.photos[0]);
    EXPECT_EQ(faceRows(), "");
    EXPECT_EQ(mOverlay->faceList()->count(), 0u);
    mMagnifier.showNextPhoto();
    mUndo->redo();
    EXPECT_EQ(mMagnifier.index, 0u);
    EXPECT_EQ(faceRows(), added);
    EXPECT_EQ(layerCount("faceBox"), 1u);
}

// A click left of the photo dismisses the magnifier; with the flag set,
// leaving the overlay leaves the magnifier too.
TEST_F(DefinePeopleWithMagnifierTest, AClickLeftOfThePhotoDismissesTheMagnifier)
{
    const NSRect base = mOverlay->convertRectToView(NSMakeRect(50, 200, 0, 0), nullptr);
    screen()->click(mOverlay->window()->convertBaseToScreen(base.origin));
    KRVirtualScreen::drain();
    EXPECT_EQ(mMagnifier.dismissals, 1);
    EXPECT_FALSE(mOverlay->isVisible());

    mOverlay->showForParentView(mWindow->contentView());
    mOverlay->setPeopleDoneLeavesMagnify(true);
    mOverlay->hide();
    EXPECT_EQ(mMagnifier.dismissals, 2);
    EXPECT_FALSE(mOverlay->peopleDoneLeavesMagnify());
}

// Injected clicks on a placed face's box: the close box (its top-left 30
// points) deletes a face added by hand; dragged off before release, nothing.
TEST_F(DefinePeopleOverlayTest, TheCloseBoxDeletesAFaceAddedByHandOnlyWhenReleasedInside)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    mOverlay->createNewPerson();
    ASSERT_TRUE(mOverlay->selectedNewFaceAction(0));  // placement accepted
    KRPersonToolTipContent *face = onlyFace();
    ASSERT_TRUE(face);
    ASSERT_FALSE(mOverlay->boxLayerForFaceIndex(face->faceIndex())->resizeMode());
    auto onScreen = [&](NSPoint p) {
        const NSRect base = mOverlay->convertRectToView(NSMakeRect(p.x, p.y, 0, 0), nullptr);
        return mOverlay->window()->convertBaseToScreen(base.origin);
    };
    // Box (145, 105, 99, 99): close box (145, 174, 30, 30).
    screen()->mouseDown(onScreen(NSMakePoint(155, 190)));
    screen()->mouseMove(onScreen(NSMakePoint(300, 190)), true);
    screen()->mouseUp(onScreen(NSMakePoint(300, 190)));
    KRVirtualScreen::drain();
    ASSERT_TRUE(onlyFace());
    EXPECT_FALSE(mOverlay->boxLayerForFaceIndex(face->faceIndex())->highlightCloseBox());
    EXPECT_NE(faceRows(), "");

    screen()->click(onScreen(NSMakePoint(155, 190)));
    KRVirtualScreen::drain();
    EXPECT_EQ(mOverlay->faceList()->count(), 0u);
    EXPECT_EQ(faceRows(), "");
    EXPECT_EQ(mUndo->undoActionName()->UTF8String(), "Delete Face");
}

// The rows of the completion menu: an Address Book row makes a person with
// its name, e-mail and full name; a library row gives the face that person;
// the ignore row ignores the face (here a face added by hand: deleted) and
// records no name change; the prior name again stores nothing.
TEST_F(DefinePeopleOverlayTest, CompletionRowsDecideThePersonOfTheFace)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    Ref<KRPersonToolTipContent> first = mOverlay->addFaceAtPercentageRect(CGRectMake(0.1, 0.3, 0.2, 0.2));
    Ref<KRPersonToolTipContent> second = mOverlay->addFaceAtPercentageRect(CGRectMake(0.6, 0.3, 0.2, 0.2));
    ASSERT_TRUE(first && second);
    const std::string key = std::to_string(mPhotoKey);
    auto personOf = [&](KRPersonToolTipContent *face) {
        return pythonRows(mFaceDB, "select n.name, n.email, n.full_name from detected_face d join face_name n on "
                                   "n.face_key = d.face_key where d.image_key = " + key + " and d.face_index = " +
                                   std::to_string(face->faceIndex()));
    };
    auto row = [](int type, const char *name, int32_t faceKey = 0) {
        auto item = makeRef<PersonCompletionItem>();
        item->setItemType(type);
        item->setName(NSString::stringWithUTF8String(name));
        item->setFaceKey(faceKey);
        return item;
    };
    Ref<PersonCompletionItem> contact = row(3, "Cleo");
    contact->setEmail("cleo@example.com"_ns);
    contact->setFullname("Cleo Park"_ns);
    Ref<NSArray> rows = NSArray::arrayWithObject(contact);
    const std::string secondBefore = personOf(second.get());
    const int32_t secondKeyBefore = second->faceKey();
    EXPECT_EQ(secondBefore, "None,None,None") << "no person yet";
    mOverlay->storeNameForFace(first.get(), nullptr, "Cleo"_ns, rows.get(), 0);
    EXPECT_EQ(personOf(first.get()), "Cleo,cleo@example.com,Cleo Park");
    EXPECT_EQ(mUndo->undoActionName()->UTF8String(), "Change Name");

    // The library row of that person, chosen for the second face.
    rows = NSArray::arrayWithObject(row(0, "Cleo", first->faceKey()));
    mOverlay->storeNameForFace(second.get(), nullptr, "Cleo"_ns, rows.get(), 0);
    EXPECT_EQ(second->faceKey(), first->faceKey());
    EXPECT_EQ(personOf(second.get()), "Cleo,cleo@example.com,Cleo Park");
    mUndo->undo();
    EXPECT_EQ(personOf(second.get()), secondBefore) << "the second face's own person again";
    EXPECT_EQ(second->faceKey(), secondKeyBefore);
    EXPECT_EQ(personOf(first.get()), "Cleo,cleo@example.com,Cleo Park");
    mUndo->redo();
    EXPECT_EQ(personOf(second.get()), personOf(first.get()));

    // The prior name again: nothing stored, nothing to undo added.
    const std::string before = pythonRows(mFaceDB, "select count(*) from face_name");
    mOverlay->storeNameForFace(second.get(), "Cleo"_ns, "Cleo"_ns, nullptr, -1);
    EXPECT_EQ(pythonRows(mFaceDB, "select count(*) from face_name"), before);

    // The ignore row.
    rows = NSArray::arrayWithObject(row(2, ""));
    mOverlay->storeNameForFace(second.get(), "Cleo"_ns, "Cleo"_ns, rows.get(), 0);
    EXPECT_EQ(mOverlay->faceList()->count(), 1u);
    EXPECT_EQ(mUndo->undoActionName()->UTF8String(), "Delete Face");
}

// A chosen index past the rows (a list that changed under the menu) counts
// as none chosen: the face goes to the row of the typed name, ignoring
// case, as with -1; face.db holds one such person.
TEST_F(DefinePeopleOverlayTest, AChosenIndexPastTheRowsTakesTheRowOfTheTypedName)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    Ref<KRPersonToolTipContent> first = mOverlay->addFaceAtPercentageRect(CGRectMake(0.05, 0.3, 0.2, 0.2));
    Ref<KRPersonToolTipContent> second = mOverlay->addFaceAtPercentageRect(CGRectMake(0.4, 0.3, 0.2, 0.2));
    Ref<KRPersonToolTipContent> third = mOverlay->addFaceAtPercentageRect(CGRectMake(0.75, 0.3, 0.2, 0.2));
    ASSERT_TRUE(first && second && third);
    mOverlay->storeNameForFace(first.get(), nullptr, "Cleo"_ns, nullptr, -1);
    ASSERT_NE(first->faceKey(), 0);
    auto cleo = makeRef<PersonCompletionItem>();
    cleo->setItemType(0);
    cleo->setName("Cleo"_ns);
    cleo->setFaceKey(first->faceKey());
    Ref<NSArray> rows = NSArray::arrayWithObject(cleo);
    struct Case {
        KRPersonToolTipContent *face;
        NSInteger chosen;
    } cases[] = {{second.get(), 5}, {third.get(), -1}};
    for (const Case &c : cases) {
        mOverlay->storeNameForFace(c.face, nullptr, "cleo"_ns, rows.get(), c.chosen);
        EXPECT_EQ(c.face->faceKey(), first->faceKey()) << "chosen " << c.chosen;
    }
    EXPECT_EQ(pythonRows(mFaceDB, "select count(*) from face_name where lower(name) = 'cleo'"), "1");
    const std::string key = std::to_string(mPhotoKey);
    const std::string indexes = std::to_string(first->faceIndex()) + "," + std::to_string(second->faceIndex()) + "," +
                                std::to_string(third->faceIndex());
    EXPECT_EQ(pythonRows(mFaceDB, "select count(distinct face_key) from detected_face where image_key = " + key +
                                      " and face_index in (" + indexes + ")"),
              "1");
}

// Hover: a box within 25 points of the pointer shows at 0.9 and is hovered;
// away from it the box is transparent again.
TEST_F(DefinePeopleOverlayTest, BoxesShowWhileThePointerIsNear)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    mOverlay->createNewPerson();
    ASSERT_TRUE(mOverlay->selectedNewFaceAction(0));
    mOverlay->selectSingleFace(nullptr);
    KRFaceBoxLayer *box = mOverlay->boxLayerForFaceIndex(onlyFace()->faceIndex());
    ASSERT_TRUE(box);
    EXPECT_FLOAT_EQ(box->opacity(), 0);
    auto moveTo = [&](NSPoint p) {
        const NSRect base = mOverlay->convertRectToView(NSMakeRect(p.x, p.y, 0, 0), nullptr);
        screen()->mouseMove(mOverlay->window()->convertBaseToScreen(base.origin));
        KRVirtualScreen::drain();
    };
    // Box (145, 105, 99, 99): 20 points right of it.
    moveTo(NSMakePoint(264, 150));
    EXPECT_FLOAT_EQ(box->opacity(), 0.9f);
    EXPECT_TRUE(box->hovered());
    moveTo(NSMakePoint(380, 280));
    EXPECT_FLOAT_EQ(box->opacity(), 0);
    EXPECT_FALSE(box->hovered());
}

// The name menu opens over the flag's name, one at a time: a second opening
// from inside the open one (a face step's timer) cancels it and opens once
// it has closed; the text it commits names the face, and Return on the
// named face opens it again.
TEST_F(DefinePeopleOverlayTest, TheNameMenuOpensOneAtATimeAndItsTextNamesTheFace)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    mOverlay->createNewPerson();
    int opened = 0, openInside = 0;
    NSRect over = NSZeroRect;
    mOverlay->setCompletionHook([&](KRDefinePeopleView *view, KRCompletionMenu *menu, NSRect rect) {
        ++opened;
        over = rect;
        if (opened == 1) {
            view->showCompletionMenuForFace(kr_cast<KRPersonToolTipContent>(menu->context().get()), rect);
            openInside = opened;  // the second waits for this one
        }
        menu->setStringValue("Dora"_ns);
        view->completionMenuStoreValue(menu);
    });
    ASSERT_TRUE(mOverlay->selectedNewFaceAction(0));  // placement accepted: the menu opens
    EXPECT_EQ(openInside, 1);
    EXPECT_EQ(opened, 2) << "the second once the first had closed";
    EXPECT_FALSE(mOverlay->menu());
    // The name's text frame narrowed or widened to 170 by whole points each side.
    EXPECT_GE(over.size.width, 170);
    EXPECT_LT(over.size.width, 172);
    EXPECT_EQ(over.size.height, 19);
    ASSERT_TRUE(onlyFace());
    EXPECT_EQ(onlyFace()->faceName()->UTF8String(), "Dora");
    EXPECT_FALSE(mOverlay->flagLayerForFaceIndex(onlyFace()->faceIndex())->initialPlacementMode());

    mOverlay->selectSingleFace(onlyFace());
    screen()->key("\r");
    KRVirtualScreen::drain();
    EXPECT_EQ(opened, 3);
    EXPECT_TRUE(mOverlay->isVisible());
}

// A suggested name by keyboard: Tab moves the default to reject and
// Shift-Tab back to confirm without leaving the face; Return confirms: the
// face goes to the suggested person in face.db, with nothing to undo.
TEST_F(DefinePeopleOverlayTest, KeysMoveTheSuggestionsDefaultAndReturnConfirmsIt)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    Ref<KRPersonToolTipContent> named = mOverlay->addFaceAtPercentageRect(CGRectMake(0.1, 0.3, 0.2, 0.2));
    Ref<KRPersonToolTipContent> other = mOverlay->addFaceAtPercentageRect(CGRectMake(0.6, 0.3, 0.2, 0.2));
    ASSERT_TRUE(named && other);
    mOverlay->storeTypedName(named.get(), "Eve"_ns);
    KRFaceFlagLayer *flag = mOverlay->flagLayerForFaceIndex(other->faceIndex());
    ASSERT_TRUE(flag);
    flag->setInitialPlacementMode(false);
    flag->setSuggestMode(true);
    flag->setSuggestedFaceName("Eve"_ns);
    flag->setSuggestedFaceKey(named->faceKey());
    mOverlay->selectSingleFace(other.get());
    const std::string undoName = mUndo->undoActionName()->UTF8String();
    auto press = [&](const char *characters, unsigned long modifiers = 0) {
        screen()->key(characters, 0, modifiers);
        KRVirtualScreen::drain();
    };
    press("\t");
    EXPECT_TRUE(flag->altButtonActive());
    EXPECT_EQ(mOverlay->selectedFace(), other.get());
    press("\x19", NSShiftKeyMask);
    EXPECT_FALSE(flag->altButtonActive());
    press("\r");
    EXPECT_FALSE(flag->suggestMode());
    EXPECT_EQ(other->faceKey(), named->faceKey());
    EXPECT_EQ(pythonRows(mFaceDB, "select n.name from detected_face d join face_name n on n.face_key = d.face_key "
                                  "where d.image_key = " + std::to_string(mPhotoKey) + " and d.face_index = " +
                                  std::to_string(other->faceIndex())),
              "Eve");
    EXPECT_EQ(mUndo->undoActionName()->UTF8String(), undoName);
    EXPECT_TRUE(mOverlay->isVisible());
}

// Return with reject as the default refuses the suggested person for the
// face's person in face.db and opens the name menu; no undo record.
TEST_F(DefinePeopleOverlayTest, ReturnOnRejectRefusesTheSuggestionAndOpensTheNameMenu)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    Ref<KRPersonToolTipContent> named = mOverlay->addFaceAtPercentageRect(CGRectMake(0.1, 0.3, 0.2, 0.2));
    Ref<KRPersonToolTipContent> other = mOverlay->addFaceAtPercentageRect(CGRectMake(0.6, 0.3, 0.2, 0.2));
    ASSERT_TRUE(named && other);
    mOverlay->storeTypedName(named.get(), "Eve"_ns);
    int opened = 0;
    mOverlay->setCompletionHook([&](KRDefinePeopleView *, KRCompletionMenu *menu, NSRect) {
        opened += menu->context().get() == static_cast<NSObject *>(other.get());
    });
    KRFaceFlagLayer *flag = mOverlay->flagLayerForFaceIndex(other->faceIndex());
    ASSERT_TRUE(flag);
    flag->setInitialPlacementMode(false);
    flag->setSuggestMode(true);
    flag->setSuggestedFaceKey(named->faceKey());
    flag->setAltButtonActive(true);
    mOverlay->selectSingleFace(other.get());
    const std::string undoName = mUndo->undoActionName()->UTF8String();
    screen()->key("\r");
    KRVirtualScreen::drain();
    EXPECT_FALSE(flag->suggestMode());
    EXPECT_EQ(opened, 1);
    EXPECT_NE(other->faceKey(), named->faceKey());
    EXPECT_EQ(pythonRows(mFaceDB, "select count(*) from similar_faces where seed_face_key = " +
                                      std::to_string(named->faceKey()) + " and face_key = " +
                                      std::to_string(other->faceKey()) + " and ignored = 1"),
              "1");
    EXPECT_EQ(mUndo->undoActionName()->UTF8String(), undoName);
}

// The program's name field: the completion menu over the flag's name, with
// keys injected while its loop runs; the typed name names the face in
// face.db, and Escape leaves it unnamed.
TEST_F(DefinePeopleOverlayTest, TheCompletionMenuOverTheFlagNamesTheFace)
{
    mOverlay->setCompletionHook(KRDefinePeopleMenuCompletionHook());
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    Ref<KRPersonToolTipContent> face = mOverlay->addFaceAtPercentageRect(CGRectMake(0.1, 0.3, 0.2, 0.2));
    ASSERT_TRUE(face);
    const std::string key = std::to_string(mPhotoKey);
    auto person = [&] {
        return pythonRows(mFaceDB, "select n.name from detected_face d join face_name n on n.face_key = d.face_key "
                                   "where d.image_key = " + key + " and d.face_index = " +
                                   std::to_string(face->faceIndex()));
    };
    auto typeWhileOpen = [&](const std::string &text, const std::string &last, unsigned short code) {
        Ref<NSTimer> keys = NSTimer::scheduledTimerWithTimeInterval(0.05, false, [&](NSTimer *) {
            screen()->type(text);
            screen()->key(last, code);
        });
        Ref<NSTimer> deadline = NSTimer::scheduledTimerWithTimeInterval(5, false, [&](NSTimer *) {
            mOverlay->setCompletionHook(nullptr);
            screen()->key("\x1b", KRKeyCodeEscape);
        });
        mOverlay->showCompletionMenuForFace(face.get(), NSMakeRect(100, 100, 150, 19));
        keys->invalidate();
        deadline->invalidate();
    };
    const std::string unnamed = person();
    typeWhileOpen("Dora", "\x1b", KRKeyCodeEscape);
    EXPECT_EQ(person(), unnamed) << "Escape stores nothing";
    typeWhileOpen("Dora", "\r", KRKeyCodeReturn);
    EXPECT_EQ(person(), "Dora");
    EXPECT_EQ(face->faceName()->UTF8String(), "Dora");
}

// Tab in the name menu names the face and goes on to the next face, whose
// menu opens over it; Shift-Tab there names that face and goes back.
TEST_F(DefinePeopleOverlayTest, TabAndShiftTabInTheNameMenuGoOnToTheNextAndPreviousFace)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    Ref<KRPersonToolTipContent> left = mOverlay->addFaceAtPercentageRect(CGRectMake(0.1, 0.3, 0.2, 0.2));
    Ref<KRPersonToolTipContent> right = mOverlay->addFaceAtPercentageRect(CGRectMake(0.6, 0.3, 0.2, 0.2));
    ASSERT_TRUE(left && right);
    for (KRPersonToolTipContent *face : {left.get(), right.get()})
        mOverlay->flagLayerForFaceIndex(face->faceIndex())->setInitialPlacementMode(false);
    const std::vector<KRPersonToolTipContent *> shown = runMenus(left.get(), {
        [this] {
            screen()->type("Ann");
            screen()->key("\t", KRKeyCodeTab);
        },
        [this] {
            screen()->type("Bo");
            screen()->key("\t", KRKeyCodeTab, NSShiftKeyMask);
        },
    });
    EXPECT_EQ(shown, (std::vector<KRPersonToolTipContent *>{left.get(), right.get(), left.get()}));
    EXPECT_EQ(personOf(left.get()), "Ann");
    EXPECT_EQ(personOf(right.get()), "Bo");
    EXPECT_EQ(mOverlay->selectedFace(), left.get());
    EXPECT_FALSE(mOverlay->menu());
}

// Return on an unnamed face's menu commits the placeholder text it opened
// with: nothing is stored and nothing is registered for undo.
TEST_F(DefinePeopleOverlayTest, CommittingThePlaceholderTextStoresNothing)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    Ref<KRPersonToolTipContent> face = mOverlay->addFaceAtPercentageRect(CGRectMake(0.1, 0.3, 0.2, 0.2));
    ASSERT_TRUE(face);
    const std::string names = pythonRows(mFaceDB, "select count(*) from face_name");
    const std::string undoName = mUndo->undoActionName()->UTF8String();
    std::string field;
    runMenus(face.get(), {[&] {
        field = mOverlay->menu()->editField()->displayedString()->UTF8String();
        screen()->key("\r", KRKeyCodeReturn);
    }});
    EXPECT_EQ(field, "click to name");
    EXPECT_EQ(pythonRows(mFaceDB, "select count(*) from face_name"), names);
    EXPECT_EQ(personOf(face.get()), "");
    EXPECT_TRUE(!face->faceName() || face->faceName()->length() == 0);
    EXPECT_EQ(mUndo->undoActionName()->UTF8String(), undoName);
}

// The overlay leaving while its name menu is open (a timer, a shortcut)
// ends the menu at once, with no event to wait for, and what was typed is
// not stored.
TEST_F(DefinePeopleOverlayTest, HidingTheOverlayEndsItsNameMenuAtOnce)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    Ref<KRPersonToolTipContent> face = mOverlay->addFaceAtPercentageRect(CGRectMake(0.1, 0.3, 0.2, 0.2));
    ASSERT_TRUE(face);
    bool bailed = false;
    const NSTimeInterval start = KRClock::current().now();
    runMenus(face.get(), {[&] {
        screen()->type("Dora");
        NSTimer::scheduledTimerWithTimeInterval(0.05, false, [&](NSTimer *) {
            KRCompletionMenu *menu = mOverlay->menu();
            mOverlay->hide();
            bailed = menu && menu->bail();
        });
    }});
    EXPECT_TRUE(bailed);
    EXPECT_LT(KRClock::current().now() - start, 1.0) << "well before the menu's 5 s deadline";
    EXPECT_FALSE(mOverlay->isVisible());
    EXPECT_FALSE(KRCompletionMenu::isMenuOpen());
    EXPECT_EQ(personOf(face.get()), "");
}

// A menu asked for while one is open (a face step's timer) cancels the
// open one, which stores nothing, and opens once it has closed.
TEST_F(DefinePeopleOverlayTest, AMenuAskedForWhileOneIsOpenOpensOnceThatOneHasClosed)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    Ref<KRPersonToolTipContent> left = mOverlay->addFaceAtPercentageRect(CGRectMake(0.1, 0.3, 0.2, 0.2));
    Ref<KRPersonToolTipContent> right = mOverlay->addFaceAtPercentageRect(CGRectMake(0.6, 0.3, 0.2, 0.2));
    ASSERT_TRUE(left && right);
    bool openedInside = true;
    const std::vector<KRPersonToolTipContent *> shown = runMenus(left.get(), {
        [&] {
            screen()->type("Ann");
            NSTimer::scheduledTimerWithTimeInterval(0.05, false, [&](NSTimer *) {
                mOverlay->showCompletionMenuForFace(right.get(), NSMakeRect(250, 100, 150, 19));
                openedInside = KRCompletionMenu::isMenuOpen() && mOverlay->menu() &&
                               mOverlay->menu()->context().get() != static_cast<NSObject *>(left.get());
            });
        },
        [this] {
            screen()->type("Bo");
            screen()->key("\r", KRKeyCodeReturn);
        },
    });
    EXPECT_FALSE(openedInside);
    EXPECT_EQ(shown, (std::vector<KRPersonToolTipContent *>{left.get(), right.get()}));
    EXPECT_EQ(personOf(left.get()), "") << "the cancelled menu stores nothing";
    EXPECT_EQ(personOf(right.get()), "Bo");
}

// The face's flag is hidden while its name menu is open, and shown again.
TEST_F(DefinePeopleOverlayTest, TheFlagIsHiddenWhileItsNameMenuIsOpen)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    Ref<KRPersonToolTipContent> face = mOverlay->addFaceAtPercentageRect(CGRectMake(0.1, 0.3, 0.2, 0.2));
    ASSERT_TRUE(face);
    KRFaceFlagLayer *flag = mOverlay->flagLayerForFaceIndex(face->faceIndex());
    ASSERT_TRUE(flag);
    bool hiddenWhileOpen = false;
    mOverlay->setCompletionHook([&](KRDefinePeopleView *, KRCompletionMenu *, NSRect) {
        hiddenWhileOpen = flag->isHidden();
    });
    mOverlay->showCompletionMenuForFace(face.get(), NSMakeRect(100, 100, 150, 19));
    EXPECT_TRUE(hiddenWhileOpen);
    EXPECT_FALSE(flag->isHidden());
}

namespace {

// A source list whose Faces entry is where the test says.
class FacesEntryList : public AlbumView {
public:
    using AlbumView::AlbumView;
    NSRect facesAlbumRect() override { return entry; }
    NSRect entry = NSZeroRect;
};

}  // namespace

// Naming a new person shows the new-person flag by the source list's Faces
// entry: the entry (0, 200, 180, 35) of the flipped list (no header) filling
// a 400 high scroll view at the window's origin is (0, 165, 180, 35) here;
// the flag is at (180 - 27, 165 + 3 + 2 + 2.5) floored, 30 high for its
// 60 x 30 art (its width fits its text). Four seconds later it goes by
// itself and the next face is selected without a menu; without an entry
// nothing is shown.
TEST_F(DefinePeopleOverlayTest, NamingANewPersonFlagsTheFacesEntryForFourSeconds)
{
    auto scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 180, 400));
    auto list = makeRef<FacesEntryList>(NSMakeRect(0, 0, 180, 400));
    list->setHeaderView(nullptr);
    scroll->setDocumentView(list);
    mWindow->contentView()->addSubview(scroll);
    mOverlay->setSourceView(list.get());
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("PeopleShowNewFaceLayer"_ns);
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    Ref<KRPersonToolTipContent> left = mOverlay->addFaceAtPercentageRect(CGRectMake(0.1, 0.3, 0.2, 0.2));
    Ref<KRPersonToolTipContent> right = mOverlay->addFaceAtPercentageRect(CGRectMake(0.6, 0.3, 0.2, 0.2));
    ASSERT_TRUE(left && right);
    int menus = 0;
    mOverlay->setCompletionHook([&](KRDefinePeopleView *, KRCompletionMenu *, NSRect) { ++menus; });
    auto flag = [&] { return sublayerNamed(*mOverlay->baseLayer(), "newPerson"_ns); };

    mOverlay->storeTypedName(right.get(), "Ann"_ns);
    EXPECT_FALSE(flag()) << "no Faces entry";
    EXPECT_TRUE(NSEqualRects(mOverlay->localLocationOfFacesAlbumSourceListItem(), NSZeroRect));

    list->entry = NSMakeRect(0, 200, 180, 35);
    EXPECT_TRUE(hudtest::sameRect(mOverlay->localLocationOfFacesAlbumSourceListItem(), NSMakeRect(0, 165, 180, 35)));
    mOverlay->selectSingleFace(nullptr);
    mOverlay->storeTypedName(left.get(), "Bo"_ns);
    Ref<CALayer> shown = flag();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->frame().origin, NSMakePoint(153, 172));
    EXPECT_EQ(shown->frame().size.height, 30);
    EXPECT_EQ(kr_cast<KRNewPersonLayer>(shown.get())->face(), left.get());
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("PeopleShowNewFaceLayer"_ns), 1);

    const NSTimeInterval named = KRClock::current().now();
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return !flag(); }, 10));
    EXPECT_NEAR(KRClock::current().now() - named, 4.0, 0.02);
    EXPECT_FALSE(shown->superlayer());
    EXPECT_EQ(mOverlay->selectedFace(), right.get());
    NSRunLoop::runUntil([] { return false; }, 0.1);
    EXPECT_EQ(menus, 0);
    scroll->removeFromSuperview();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("PeopleShowNewFaceLayer"_ns);
}

namespace {

// Answers an icon for one service only and records what it was asked.
class OneServiceIcon : public KRFaceServiceIcons {
public:
    Ref<NSImage> iconForServiceKey(const Ref<NSString> &key) override
    {
        asked.push_back(key ? key->UTF8String() : "(nil)");
        return key && key->isEqualToString("KRHPublishServiceFacebook"_ns) ? icon : nullptr;
    }
    Ref<NSImage> icon = NSImage::imageWithSize(NSMakeSize(16, 16));
    std::vector<std::string> asked;
};

Ref<KRPersonToolTipContent> serviceFace(int32_t service, int32_t faceKey, int32_t faceIndex)
{
    auto face = makeRef<KRPersonToolTipContent>();
    face->setOwnerServiceKey(service);
    face->setFaceKey(faceKey);
    face->setFaceIndex(faceIndex);
    face->setFaceRect(CGRectMake(0.1, 0.1, 0.2, 0.2));
    return face;
}

}  // namespace

// A face of an outside service shows the service's icon on its flag, unless
// its person also has faces found in the library: then that person's name
// is suggested instead. Unknown services, services without an icon and
// faces of the library itself get nothing.
TEST_F(DefinePeopleOverlayTest, FacesOfAnOutsideServiceShowItsIconOrSuggestTheirPerson)
{
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    mOverlay->createNewPerson();
    KRPersonToolTipContent *own = onlyFace();
    ASSERT_TRUE(own);
    mOverlay->storeTypedName(own, "Eve"_ns);
    const int32_t eve = own->faceKey();
    ASSERT_GT(eve, 0);

    OneServiceIcon icons;
    KRFaceServiceIcons::setShared(&icons);
    struct Case {
        int32_t service, faceKey;
        bool icon;
        const char *suggestion;
    } cases[] = {
        {0, 4242, false, nullptr},   // a face of the library
        {1, 4242, true, nullptr},    // the first service, a person only it knows
        {2, 4242, false, nullptr},   // the second service has no icon
        {3, 4242, false, nullptr},   // no such service
        {1, -1, true, nullptr},
    };
    for (const Case &c : cases) {
        Ref<NSString> suggestion = "stale"_ns;
        Ref<NSImage> icon = mOverlay->externalServiceForFace(serviceFace(c.service, c.faceKey, 5).get(), &suggestion);
        EXPECT_EQ(icon.get() != nullptr, c.icon) << c.service;
        if (c.icon) {
            EXPECT_EQ(icon.get(), icons.icon.get());
        }
        EXPECT_FALSE(suggestion) << "cleared first, service " << c.service;
    }
    EXPECT_EQ(icons.asked, (std::vector<std::string>{"KRHPublishServiceFacebook", "KRHPublishServiceFlickr",
                                                     "KRHPublishServiceFacebook"}));
    Ref<NSString> suggestion;
    EXPECT_FALSE(mOverlay->externalServiceForFace(serviceFace(1, eve, 5).get(), &suggestion));
    ASSERT_TRUE(suggestion);
    EXPECT_EQ(suggestion->UTF8String(), "Eve");

    // The flags made for such faces.
    mOverlay->createLayersForFace(serviceFace(1, 4242, 7).get(), nullptr);
    mOverlay->createLayersForFace(serviceFace(1, eve, 8).get(), nullptr);
    KRFaceFlagLayer *iconFlag = mOverlay->flagLayerForFaceIndex(7);
    KRFaceFlagLayer *suggestFlag = mOverlay->flagLayerForFaceIndex(8);
    ASSERT_TRUE(iconFlag && suggestFlag);
    EXPECT_EQ(iconFlag->serviceImage(), icons.icon.get());
    EXPECT_FALSE(iconFlag->suggestMode());
    EXPECT_EQ(suggestFlag->serviceImage(), nullptr);
    EXPECT_TRUE(suggestFlag->suggestMode());
    ASSERT_TRUE(suggestFlag->suggestedFaceName());
    EXPECT_EQ(std::string(suggestFlag->suggestedFaceName()->UTF8String()), "Eve");
    EXPECT_EQ(suggestFlag->suggestedFaceKey(), eve);

    // Without the program's icons no service has one.
    KRFaceServiceIcons::setShared(nullptr);
    EXPECT_FALSE(mOverlay->externalServiceForFace(serviceFace(1, 4242, 5).get(), &suggestion));
    EXPECT_FALSE(suggestion);
}

// The toolbar's buttons clicked on the screen: Next and Previous step the
// magnifier's photos (the faces of the photo shown follow), Add Missing Face
// adds a face and Done leaves the overlay.
TEST_F(DefinePeopleWithMagnifierTest, TheToolbarsButtonsClickedOnTheScreen)
{
    KRDefinePeopleToolbarView *toolbar = mOverlay->toolbarView();
    ASSERT_TRUE(toolbar && toolbar->window());
    mOverlay->createNewPerson();
    ASSERT_EQ(mOverlay->faceList()->count(), 1u);
    EXPECT_EQ(layerCount("faceBox"), 1u);
    screen()->clickView(toolbar->nextButton.get());
    EXPECT_EQ(mMagnifier.index, 1u);
    EXPECT_EQ(mOverlay->photo(), mMagnifier.photos[1]);
    EXPECT_EQ(layerCount("faceBox"), 0u) << "the first photo's layers are gone";
    screen()->clickView(toolbar->previousButton.get());
    EXPECT_EQ(mMagnifier.index, 0u);
    EXPECT_EQ(mOverlay->faceList()->count(), 1u);
    EXPECT_EQ(layerCount("faceBox"), 1u);
    screen()->clickView(toolbar->addPersonButton.get());
    EXPECT_EQ(mOverlay->faceList()->count(), 2u);
    screen()->clickView(toolbar->doneButton.get());
    EXPECT_FALSE(mOverlay->isVisible());
}

namespace {

std::string imageName(NSButton *button)
{
    return button && button->image() && button->image()->name() ? button->image()->name()->UTF8String() : "(none)";
}

}  // namespace

namespace {
// A toolbar delegate that lets every button's message go.
struct QuietToolbarDelegate : KRDefinePeopleToolbarDelegate {
    void definePeopleToolbarAddPerson(KRDefinePeopleToolbarView *, const id &) override {}
    void definePeopleToolbarDone(KRDefinePeopleToolbarView *, const id &) override {}
    void definePeopleToolbarNext(KRDefinePeopleToolbarView *, const id &) override {}
    void definePeopleToolbarPrevious(KRDefinePeopleToolbarView *, const id &) override {}
};
}  // namespace

// The stepping buttons' art follows their state; the information text sits
// 3 points above its place in the layout while it is wider than its field,
// 3 below once the toolbar is wide enough for it.
TEST_F(DefinePeopleOverlayTest, TheToolbarsSteppingArtAndTheInformationTextsPlace)
{
    QuietToolbarDelegate recorder;
    Ref<KRDefinePeopleToolbarView> toolbar = KRBuildDefinePeopleToolbar(&recorder);
    ASSERT_TRUE(toolbar && toolbar->infoText && toolbar->previousButton && toolbar->nextButton);
    toolbar->enableNextAndPrev(true);
    EXPECT_EQ(imageName(toolbar->previousButton.get()), "tools-carvedPreviousButton-N");
    EXPECT_EQ(imageName(toolbar->nextButton.get()), "tools-carvedNextButton-N");
    EXPECT_TRUE(toolbar->nextButton->isEnabled());
    toolbar->enableNextAndPrev(false);
    EXPECT_EQ(imageName(toolbar->previousButton.get()), "tools-carvedPreviousButton-D");
    EXPECT_EQ(imageName(toolbar->nextButton.get()), "tools-carvedNextButton-D");
    EXPECT_FALSE(toolbar->previousButton->isEnabled());

    // The layout's text field: y 12, 240 wide in a toolbar of 600; the text
    // of 55 bold characters is wider than 240 and narrower than 1640.
    const CGFloat laidOut = toolbar->originalInfoFrame.origin.y;
    EXPECT_DOUBLE_EQ(laidOut, 12);
    ASSERT_GT(toolbar->infoSize.width, 240);
    ASSERT_LT(toolbar->infoSize.width, 1640);
    toolbar->setFrameSize(NSMakeSize(2000, 40));  // the field grows to 1640
    EXPECT_DOUBLE_EQ(toolbar->infoText->frame().size.width, 1640);
    EXPECT_DOUBLE_EQ(toolbar->infoText->frame().origin.y, laidOut - 3);
    toolbar->setFrameSize(NSMakeSize(600, 40));
    EXPECT_DOUBLE_EQ(toolbar->infoText->frame().origin.y, laidOut + 3);
}

// The toolbar as the library window lays it out under a photo (700 points
// wide): every button shows its title or its picture, no control covers
// another, and the information text fits its field on one line.
TEST_F(DefinePeopleOverlayTest, TheToolbarInTheWindowShowsEveryControlWholeAndApart)
{
    QuietToolbarDelegate recorder;
    Ref<KRDefinePeopleToolbarView> toolbar = KRBuildDefinePeopleToolbar(&recorder);
    ASSERT_TRUE(toolbar);
    toolbar->enableNextAndPrev(true);
    toolbar->setFrameSize(NSMakeSize(700, 40));
    EXPECT_EQ(toolbar->doneButton->title()->UTF8String(), std::string("Done"));
    for (NSButton *b : {toolbar->addPersonButton.get(), toolbar->doneButton.get()})
        EXPECT_LE(b->cell()->cellSize().width, b->frame().size.width) << b->title()->UTF8String() << " is cut";
    EXPECT_LE(toolbar->infoSize.width, toolbar->infoText->frame().size.width) << "one line";
    const std::vector<NSView *> controls = {toolbar->addPersonButton.get(), toolbar->infoText.get(),
                                            toolbar->previousButton.get(), toolbar->nextButton.get(),
                                            toolbar->doneButton.get()};
    for (size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(NSContainsRect(toolbar->bounds(), controls[i]->frame())) << i;
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(NSIntersectsRect(controls[i]->frame(), controls[j]->frame())) << i << " and " << j;
    }
}

// A face the detector found (not one added by hand) is ignored, not deleted:
// face.db's row keeps its place with ignore set, "Ignore Face" undoes and
// redoes it, and restoring it is "Restore Face" with the same undo.
TEST_F(DefinePeopleOverlayTest, IgnoringAndRestoringADetectedFaceUndoAndRedoInFaceDB)
{
    NewFaceDetector *store = FaceDetectorOfStore(mDB.get())->detector();
    ASSERT_TRUE(store);
    auto found = makeRef<FaceRecognitionInfo>();
    found->m_faceIndex = 0;
    found->m_faceKey = uint32_t(store->createNewFaceKey());  // an unnamed person, as recognition makes
    ASSERT_GT(found->m_faceKey, 0u);
    found->m_faceTopLeft = {0.4f, 0.55f}, found->m_faceTopRight = {0.6f, 0.55f};
    found->m_faceBottomLeft = {0.4f, 0.3f}, found->m_faceBottomRight = {0.6f, 0.3f};
    {
        std::lock_guard<std::recursive_mutex> g(store->databaseLock());
        store->beginTransaction();
        store->storeDetectedFaces(NSArray::arrayWithObject(found), mPhotoKey);
        store->commitTransaction();
    }
    mOverlay->updateForPhotoKey(mPhoto, NSMakeRect(0, 0, 400, 300));
    KRPersonToolTipContent *face = onlyFace();
    ASSERT_TRUE(face);
    ASSERT_EQ(faceRows(), "0,0");

    struct Step {
        const char *what;
        std::function<void()> act;
        const char *rows, *undoName;
    } steps[] = {
        {"ignore", [&] { mOverlay->ignoreFace(face, true); }, "0,1", "Ignore Face"},
        {"undo", [&] { mUndo->undo(); }, "0,0", nullptr},
        {"redo", [&] { mUndo->redo(); }, "0,1", "Ignore Face"},
        {"restore", [&] { mOverlay->ignoreFace(face, false); }, "0,0", "Restore Face"},
        {"undo restore", [&] { mUndo->undo(); }, "0,1", nullptr},
        {"redo restore", [&] { mUndo->redo(); }, "0,0", "Restore Face"},
    };
    for (const Step &step : steps) {
        step.act();
        EXPECT_EQ(faceRows(), step.rows) << step.what;
        if (step.undoName) {
            ASSERT_TRUE(mUndo->canUndo()) << step.what;
            EXPECT_EQ(std::string(mUndo->undoActionName()->UTF8String()), step.undoName) << step.what;
        }
    }
    EXPECT_EQ(mOverlay->faceList()->count(), 1u) << "a detected face stays in the list";
}
