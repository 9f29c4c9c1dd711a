// A crop in the program's edit mode on a real display (SDL2 under a virtual X
// server), driven through the X server by xdotool over an upgraded library
// whose first photo is a 400 x 300 picture: a click on its cell in the photo
// grid selects it and Return opens edit mode, "c" opens the crop, a drag of
// the crop's top left corner to the photo's centre keeps the part right of
// and below the centre, Return applies the crop and a second Return (or
// Escape) leaves edit mode. The photo's new image is read by programs of
// their own: identify finds the part's size, exiv2 the upright orientation
// (1), and OpenCV the source's part in its pixels; leaving by Escape writes
// the same pixels as leaving by Return.
#include "tests/app/display/LibraryOnDisplay.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "Edit/Edit.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/KREditPhotoLayer.h"
#include "Edit/Views/MasterEditView.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 400, kHeight = 300;

using display_test::runUntil;
using display_test::settle;

// The text as one word of the shell, single quotes within it included.
std::string shellQuoted(const std::string &s)
{
    std::string out = "'";
    for (char ch : s)
        out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
}

// A window point as xdotool's X screen coordinates.
std::string xPoint(NSWindow *window, NSPoint inWindow)
{
    const NSPoint p = display_test::xPointOf(window, inWindow);
    return std::to_string(int(std::lround(p.x))) + " " + std::to_string(int(std::lround(p.y)));
}

// The picture: red across, green down, and a dark grid every 25 pixels, so
// that any quarter of it is told from the others; its EXIF orientation is 1.
bool writePicture(const std::string &path)
{
    const std::string script =
        "import cv2, numpy as np, sys\n"
        "h, w = " + std::to_string(kHeight) + ", " + std::to_string(kWidth) + "\n"
        "y, x = np.mgrid[0:h, 0:w]\n"
        "img = np.dstack([np.full((h, w), 90), y * 255 // (h - 1), x * 255 // (w - 1)]).astype(np.uint8)\n"
        "img[(x % 25 < 3) | (y % 25 < 3)] = 20\n"
        "sys.exit(0 if cv2.imwrite(sys.argv[1], img, [cv2.IMWRITE_JPEG_QUALITY, 95]) else 1)\n";
    // With the upright orientation a camera writes.
    return std::system(("/usr/bin/python3 -c " + shellQuoted(script) + " " + shellQuoted(path)).c_str()) == 0 &&
           std::system(("exiv2 -q -M'set Exif.Image.Orientation 1' " + shellQuoted(path)).c_str()) == 0;
}

// Where both runs leave their photo's new image, for the parent to compare:
// made by the parent, found by the children in the environment.
std::string outputFolder()
{
    if (const char *given = std::getenv("KR_EDIT_CROP_OUTPUT"))
        return given;
    std::string pattern = (fs::temp_directory_path() / "kr-edit-crop-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return std::string();
    ::setenv("KR_EDIT_CROP_OUTPUT", pattern.c_str(), 1);
    return pattern;
}

class EditCropDisplayTest : public display_test::LibraryOnDisplayTest {
protected:
    EditCropDisplayTest() : LibraryOnDisplayTest({"xdotool", "identify", "exiv2", "/usr/bin/python3"}) {}

public:
    // The whole run in a child: the crop made and edit mode left with the
    // key; the photo's new image copied to `copy`.
    void cropAndLeaveWith(const std::string &leavingKey, const std::string &copy);
};

void EditCropDisplayTest::cropAndLeaveWith(const std::string &leavingKey, const std::string &copy)
{
    ChildEnd closed{this, nullptr};
    const std::string root = mHome + "/Crop";
    oldlib::OldLibrary lib = oldlib::sampleLibrary(4);
    lib.photos.front().width = kWidth;
    lib.photos.front().height = kHeight;
    fs::create_directories(root);
    ASSERT_TRUE(oldlib::writeImages(root, lib));
    ASSERT_TRUE(oldlib::writeGeneration3(root, lib));
    const oldlib::Photo &pictured = lib.photos.front();
    ASSERT_FALSE(pictured.imagePath.empty());
    ASSERT_TRUE(writePicture(root + "/" + pictured.imagePath));
    ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(root));
    ArchiveController *c = openOnDisplay(root);
    ASSERT_NE(c, nullptr);
    NSWindow *window = mDocument->window();
    Album *library = dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->archiveAlbum();
    PhotoDisplay *display = c->photoDisplay();
    window->display();
    settle(0.5);

    // The pictured photo chosen by a click on its cell, then Return typed
    // on the grid.
    std::unique_ptr<KRPhotoList> shown(library->visiblePhotos());
    KRPhotoInfo *photo = nullptr;
    const std::string name = fs::path(pictured.imagePath).filename().string();
    for (int i = 0; i < shown->count() && !photo; ++i) {
        Ref<NSString> path = shown->photoAtIndex(i)->imagePath(0);
        if (path && fs::path(path->UTF8String()).filename() == name)
            photo = shown->photoAtIndex(i);
    }
    ASSERT_NE(photo, nullptr) << "the pictured photo is in the library";
    const std::string originalFile = photo->imagePath(0)->UTF8String();
    PhotoViewer *grid = display->photoViewer();
    ASSERT_NE(grid, nullptr);
    const uint32_t cell = grid->indexOfPhoto(photo);
    ASSERT_LT(cell, grid->cellCount());
    const NSRect thumbnail = grid->cellAtIndex(cell)->imageRect;
    ASSERT_TRUE(NSContainsRect(grid->visibleRect(), thumbnail)) << "the photo's cell is in view";
    const NSRect inWindow = grid->convertRectToView(thumbnail, nullptr);
    const std::string onCell = xPoint(window, NSMakePoint(NSMidX(inWindow), NSMidY(inWindow)));
    {
        fixtures::ShellCommands x("xdotool mousemove " + onCell + " sleep 0.2 click 1");
        EXPECT_TRUE(runUntil([&] { return display_test::selectedCells(grid) == std::vector<uint32_t>{cell}; }, 10))
            << "a click selects the photo";
        EXPECT_EQ(x.finish(), 0);
    }
    ASSERT_EQ(window->firstResponder(), static_cast<NSResponder *>(grid)) << "the grid takes the keys";
    settle(0.6);  // past the double-click time
    {
        fixtures::ShellCommands x("xdotool key Return");
        EXPECT_TRUE(runUntil([&] { return dynamic_cast<EditMgr *>(c->currentDisplay()) != nullptr; }, 20))
            << "Return on the photo opens edit mode";
        EXPECT_EQ(x.finish(), 0);
    }
    auto *edit = dynamic_cast<EditMgr *>(c->currentDisplay());
    ASSERT_NE(edit, nullptr) << "edit mode takes the main area";
    auto *view = dynamic_cast<MasterEditView *>(edit->editView());
    ASSERT_NE(view, nullptr);
    auto layer = [&] { return view->currentPhotoLayer(); };
    ASSERT_TRUE(runUntil([&] { return layer() && layer()->imageProviderHasImage() && !NSIsEmptyRect(layer()->activeFrame()); }, 20))
        << "the photo shows in edit mode";
    window->display();
    settle(1.0);  // the entering animation
    ASSERT_TRUE(window->makeFirstResponder(view));
    const NSRect active = view->convertRectToView(layer()->activeFrame(), nullptr);
    const std::string over = xPoint(window, NSMakePoint(NSMidX(active), NSMidY(active)));

    {
        fixtures::ShellCommands x("xdotool mousemove " + over + " sleep 0.2 key c");
        EXPECT_TRUE(runUntil([&] { return layer() && layer()->inCropViewMode(); }, 10)) << "c opens the crop";
        EXPECT_EQ(x.finish(), 0);
    }
    settle(1.0);  // the crop view's animation
    // The crop starts inset in the photo: its top left corner dragged to the
    // centre of the photo as shown now (the edit's pixels, y up, to the
    // shown photo's points).
    Edit *e = edit->currentEdit();
    ASSERT_NE(e, nullptr);
    const NSRect shownPhoto = view->convertRectToView(layer()->activeFrame(), nullptr);
    const CGSize size = e->editSizeForFull(true, true, true, false);
    ASSERT_EQ(size.width, kWidth);
    ASSERT_EQ(size.height, kHeight);
    const NSRect start = e->editCropRectForFull(true, true, true, false);
    auto shownPoint = [&](CGFloat x, CGFloat y) {
        return NSMakePoint(NSMinX(shownPhoto) + x * shownPhoto.size.width / kWidth,
                           NSMinY(shownPhoto) + y * shownPhoto.size.height / kHeight);
    };
    const NSPoint from = shownPoint(NSMinX(start) + 1, NSMaxY(start) - 1), centre = shownPoint(kWidth / 2.0, kHeight / 2.0);
    const std::string corner = xPoint(window, from);
    const std::string halfway = xPoint(window, NSMakePoint((from.x + centre.x) / 2, (from.y + centre.y) / 2));
    {
        fixtures::ShellCommands x("xdotool mousemove " + corner + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " + halfway +
                                  " sleep 0.2 mousemove " + xPoint(window, centre) + " sleep 0.3 mouseup 1");
        EXPECT_EQ(x.finish(), 0);
        settle(0.5);
    }
    {
        fixtures::ShellCommands x("xdotool key Return");
        EXPECT_TRUE(runUntil([&] { return layer() && !layer()->inCropViewMode(); }, 10)) << "Return applies the crop";
        EXPECT_EQ(x.finish(), 0);
    }
    // The crop kept: from the photo's centre to the start's bottom right
    // corner (y up).
    const int left = kWidth / 2, top = kHeight / 2;
    const int right = int(std::lround(NSMaxX(start))), bottom = int(std::lround(NSMinY(start)));
    const NSRect kept = e->editCropRectForFull(true, true, true, false);
    EXPECT_NEAR(NSMinX(kept), left, 1.5);
    EXPECT_NEAR(NSMaxY(kept), top, 1.5);
    EXPECT_NEAR(NSMaxX(kept), right, 1.5);
    EXPECT_NEAR(NSMinY(kept), bottom, 1.5);
    settle(1.0);
    {
        fixtures::ShellCommands x("xdotool key " + leavingKey);
        EXPECT_TRUE(runUntil([&] { return c->currentDisplay() == static_cast<KRViewController *>(display); }, 20))
            << leavingKey << " leaves edit mode";
        EXPECT_EQ(x.finish(), 0);
    }

    // The new image is the crop's pixels.
    std::string written;
    int w = 0, h = 0;
    EXPECT_TRUE(runUntil([&] {
        Ref<NSString> path = photo->imagePath(0);
        written = path ? path->UTF8String() : "";
        if (written == originalFile || !fs::exists(written)) return false;
        const std::string size = fixtures::shellOutput("identify -format '%w %h' " + shellQuoted(written) + " 2>/dev/null");
        return std::sscanf(size.c_str(), "%d %d", &w, &h) == 2 && std::abs(w - (right - left)) <= 2 &&
               std::abs(h - (top - bottom)) <= 2;
    }, 60)) << "the photo's new image is the crop: " << written << " " << w << " x " << h;
    EXPECT_EQ(fixtures::shellOutput("exiv2 -q -K Exif.Image.Orientation -Pv " + shellQuoted(written) + " 2>&1"), "1\n");
    // The source's part from the top left (rows kHeight - top on, columns
    // left on), placed within 2 pixels: the least mean difference of a
    // channel over those places.
    const std::string compare =
        "import cv2, sys\n"
        "r, c = int(sys.argv[3]), int(sys.argv[4])\n"
        "a, b = cv2.imread(sys.argv[1]).astype(int), cv2.imread(sys.argv[2]).astype(int)\n"
        "h, w = b.shape[:2]\n"
        "d = [abs(a[r + y:r + y + h, c + x:c + x + w] - b).mean() for y in range(-2, 3) for x in range(-2, 3)\n"
        "     if 0 <= r + y and r + y + h <= a.shape[0] and 0 <= c + x and c + x + w <= a.shape[1]]\n"
        "print(int(min(d) * 100) if d else -1)\n";
    const std::string mean =
        fixtures::shellOutput("/usr/bin/python3 -c " + shellQuoted(compare) + " " + shellQuoted(originalFile) + " " +
                              shellQuoted(written) + " " + std::to_string(kHeight - top) + " " + std::to_string(left));
    EXPECT_GE(std::atoi(mean.c_str()), 0) << mean;
    EXPECT_LT(std::atoi(mean.c_str()), 1000) << "mean difference x 100 from the source's part: " << mean;
    std::error_code ec;
    fs::copy_file(written, copy, fs::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << ec.message();
}

TEST_F(EditCropDisplayTest, ACornerDragCropsThePhotoAndEscapeLeavesWithTheSamePixelsAsReturn)
{
    const std::string out = outputFolder();
    ASSERT_FALSE(out.empty());
    const std::string byReturn = out + "/return.jpg", byEscape = out + "/escape.jpg";
    app_test::expectInChildProcess([&] { cropAndLeaveWith("Return", byReturn); });
    app_test::expectInChildProcess([&] { cropAndLeaveWith("Escape", byEscape); });
    const std::string same =
        "import cv2, sys\n"
        "a, b = cv2.imread(sys.argv[1]), cv2.imread(sys.argv[2])\n"
        "print('none' if a is None or b is None else int(abs(a.astype(int) - b.astype(int)).max()))\n";
    EXPECT_EQ(fixtures::shellOutput("/usr/bin/python3 -c " + shellQuoted(same) + " " + shellQuoted(byReturn) + " " + shellQuoted(byEscape)), "0\n")
        << "Escape's pixels are Return's";
    std::error_code ec;
    fs::remove_all(out, ec);
}

}  // namespace
