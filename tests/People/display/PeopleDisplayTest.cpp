// The people grid on a real display (SDL2 under xvfb-run), driven through
// the X server by xdotool over a converted sample library whose face store
// names Ann, Bob and Cy: Cy dragged between Ann and Bob takes that place in
// the persons' manual order, as python3's sqlite3 reads face.db.
#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/People/PeopleTestSupport.h"
#include "tests/fixtures/RealDisplayDesktop.h"

#include "Album/AlbumMgr.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "People/grid/KRPeopleView.h"
#include "model/KRModelServices.h"

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/NSScrollView.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace {

using peopletest::PeopleAlbumServices;

// The grid, shown as the people mode shows it.
class ShownPeopleView : public KRPeopleView {
public:
    ShownPeopleView() : KRPeopleView(NSMakeRect(0, 0, 500, 400)) { _active = true; }
};

// The library window the drop asks for its albums.
struct PeopleLibraryWindow : pvtest::FakeArchiveHost, ArchiveControllerApplication {
    ArchiveControllerHost *archiveController() override { return this; }
    AlbumMgr *albumMgr() override { return albums; }
    AlbumMgr *albums = nullptr;
};

class PeopleDisplayTest : public fixtures::RealDisplayDesktopTest {
protected:
    PeopleDisplayTest() : RealDisplayDesktopTest("people-display") {}
    void SetUp() override {
        RealDisplayDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
        FaceDetectionInstall();
        doc = AlbumOpenSampleLibrary(root, 8);
        ASSERT_TRUE(doc);
        mgr = dynamic_cast<AlbumMgr *>(doc->albumMgr());
        ASSERT_TRUE(mgr);
        ImageDBFaceDetector *faces = FaceDetectorOfStore(doc->db());
        ASSERT_TRUE(faces && faces->detector());
        NewFaceDetector *store = faces->detector();
        std::array<int32_t, 4> persons{};
        ASSERT_NO_FATAL_FAILURE(peopletest::makeFourPersons(store, &persons));
        peopletest::namePerson(store, persons[0], "Ann");
        peopletest::namePerson(store, persons[1], "Bob");
        peopletest::namePerson(store, persons[2], "Cy");
        faceDB = peopletest::findFaceDB(root.path);
        ASSERT_FALSE(faceDB.empty());
        services.album = mgr->peopleAlbum();
        ASSERT_TRUE(services.album);
        KRApplicationServices::setShared(&services);
        host.albums = mgr;
        ArchiveControllerSetApplication(&host);
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 500, 400), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 500, 400));
        grid = makeRef<ShownPeopleView>();
        scroll->setDocumentView(grid);
        window->setContentView(scroll);
        grid->relayout(true);
        window->makeKeyAndOrderFront(nullptr);
        window->makeFirstResponder(grid.get());
        window->display();
        fixtures::runEventsFor(0.3);
    }
    void TearDown() override {
        ArchiveControllerSetApplication(nullptr);
        if (window && window->undoManager()) window->undoManager()->removeAllActions();
        if (scroll) scroll->setDocumentView(nullptr);
        grid = nullptr;
        scroll = nullptr;
        if (window) window->close();
        window = nullptr;
        KRApplicationServices::setShared(nullptr);
        if (doc) doc->close();
        DBSetFaceDetectorFactory(nullptr);
        KRFaceServices::setShared(nullptr);
        RealDisplayDesktopTest::TearDown();
    }
    std::string manualOrder() const {
        return peopletest::pythonRows(faceDB, "select name from face_name where name in ('Ann', 'Bob', 'Cy') "
                                              "order by manual_order");
    }
    NSRect tile(int32_t i) const { return grid->photoRectFromCellRect(grid->cellRectForIndex(i)); }

    AlbumFirstButtonAlerts alerts;
    AlbumTempFolder root;
    Ref<DBDocument> doc;
    AlbumMgr *mgr = nullptr;
    std::string faceDB;
    PeopleAlbumServices services;
    PeopleLibraryWindow host;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<ShownPeopleView> grid;
};

}  // namespace

TEST_F(PeopleDisplayTest, APersonDraggedBetweenTwoTakesThatPlaceInTheManualOrder) {
    ASSERT_EQ(grid->cellCount(), 3);
    ASSERT_EQ(manualOrder(), "Ann|Bob|Cy");
    // Cy's photo pressed, moved past the slop, then held to the right of
    // Ann's centre (the insertion point after Ann) and let go there.
    const NSRect cy = tile(2), ann = tile(0);
    const NSPoint from = NSMakePoint(NSMidX(cy), NSMidY(cy));
    const NSPoint to = NSMakePoint(ann.origin.x + ann.size.width * 0.95, NSMidY(ann));
    const auto at = [&](NSPoint p) { return fixtures::xScreenPoint(grid.get(), p); };
    fixtures::ShellCommands x("sleep 0.3; xdotool mousemove " + at(from) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " +
                              at(NSMakePoint(from.x + 12, from.y)) + " sleep 0.2 mousemove " + at(to) +
                              " sleep 0.3 mousemove " + at(NSMakePoint(to.x - 2, to.y)) + " sleep 0.3 mouseup 1");
    // Written when the drop animation (1 s) has played.
    EXPECT_TRUE(fixtures::runEventsUntil([&] { return manualOrder() == "Ann|Cy|Bob"; }, 15)) << manualOrder();
    EXPECT_EQ(x.finish(), 0);
    EXPECT_EQ(grid->dragSelection(), nullptr) << "the drag ended";
}

// The completion menu takes the keyboard from the grid's window on the real
// display without the program counting as deactivated (which would close
// it): Ann's name clicked, "Dora" typed and Return rename her in face.db.
TEST_F(PeopleDisplayTest, ANameClickedTypedAndReturnedRenamesThePerson) {
    ASSERT_EQ(grid->cellCount(), 3);
    bool untitled = false;
    ASSERT_EQ(std::string(grid->metaStringForCell(grid->cellAtIndex(0), 1, false, false, false, &untitled)->UTF8String()),
              "Ann");
    const NSRect name = grid->metaRectForCell(grid->cellAtIndex(0), 0, grid->cellRectForIndex(0), 1);
    const std::string at = fixtures::xScreenPoint(grid.get(), NSMakePoint(NSMidX(name), NSMidY(name)));
    fixtures::ShellCommands x("sleep 0.3; xdotool mousemove " + at + " sleep 0.2 click 1 sleep 0.8 type --delay 60 Dora; "
                              "sleep 0.4; xdotool key Return");
    const auto names = [&] {
        return peopletest::pythonRows(faceDB, "select name from face_name where name in ('Ann', 'Bob', 'Cy', 'Dora') "
                                              "order by name");
    };
    EXPECT_TRUE(fixtures::runEventsUntil([&] { return names() == "Bob|Cy|Dora"; }, 15)) << names();
    EXPECT_EQ(x.finish(), 0);
    EXPECT_TRUE(NSApp->isActive());
}
