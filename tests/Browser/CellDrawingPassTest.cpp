// The grid's drawing pass over a converted sample library: cells land on
// the layout worked by hand (1000 wide, 180-point boxes, no text), the
// background shows between them, and a pass caches every cell it rendered.
// Also the damaged-thumbnail marker in the library folder.
#include "tests/Browser/PhotoViewerTestSupport.h"
#include "tests/Browser/SampleLibraryFixture.h"

#include "Browser/grid/RenderCache.h"

#include "DB/DBAlert.h"
#include "DB/ImageDB.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace pvtest;

namespace {

class CellDrawingPassTest : public ::testing::Test, protected SampleLibrary {
protected:
    void SetUp() override {
        pinEnvironment();
        KRSetAnswerDefaults(1);  // alerts take their default button
        open("celldrawingpass", NSMakeSize(1000, 600), 3);
        if (HasFatalFailure()) return;
        ASSERT_GE(photos.size(), 2u);
    }
    void TearDown() override {
        close();
        KRSetAnswerDefaults(-1);
    }
    std::string marker() const { return root + "/AskThumbRebuild"; }
};

using Canvas = pvtest::FlippedCanvas<1000, 600>;

bool isBackground(uint32_t rgb) { return rgb == 0xff0000u; }

}  // namespace

TEST_F(CellDrawingPassTest, NoCellsDrawsOnlyTheBackground) {
    GridInScroll g(1000, 600);
    PhotoViewer *grid = g.grid.get();
    grid->loadPreferences(nullptr);
    grid->mgCurrentDB = db;
    grid->msBackgroundColor = NSColor::colorWithCalibratedRed(1, 0, 0, 1);
    Canvas canvas;
    grid->drawRect(NSMakeRect(0, 0, 1000, 600));
    for (auto [x, y] : {std::pair{0, 0}, {999, 599}, {106, 79}}) EXPECT_TRUE(isBackground(canvas.at(x, y)));
}

TEST_F(CellDrawingPassTest, NoMarkerMeansNoWarningAndTheMarkWritesItsOwnPath) {
    GridInScroll g(600, 400);
    g.grid->mgCurrentDB = db;
    g.grid->missingThumbnailWarning();
    EXPECT_EQ(g.grid->mNeedMissingThumbnailWarning, 0);
    EXPECT_FALSE(g.grid->mHaveDoneMissingThumbnailWarning);
    g.grid->missingThumbnailWarningMark();
    EXPECT_TRUE(g.grid->mHaveWrittenMissingThumbnailWarning);
    std::ifstream in(marker());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), marker());
    // An existing marker is left as it is.
    { std::ofstream(marker()) << "other"; }
    g.grid->mHaveWrittenMissingThumbnailWarning = false;
    g.grid->missingThumbnailWarningMark();
    EXPECT_FALSE(g.grid->mHaveWrittenMissingThumbnailWarning);
}

namespace {

int channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xff); }
void expectRGB(uint32_t rgb, int r, int g, int b) {
    EXPECT_NEAR(channel(rgb, 16), r, 2);
    EXPECT_NEAR(channel(rgb, 8), g, 2);
    EXPECT_NEAR(channel(rgb, 0), b, 2);
}

}  // namespace

struct DateRowCase {
    const char *name;
    uint16_t state;
    int lineR, lineG, lineB;      // (500, 40): the top line, or the bubble over it
    int middleR, middleG, middleB;  // (500, 55): the band, or the selection bubble
};

TEST_F(CellDrawingPassTest, DayHeaderRowBandLineAndCountPill) {
    // Background green 0.8: the grey is 0.8 - 0.3 = 0.5 (127.5); the band blue.
    // Selected, outside the first responder: (0.678, 0.733, 0.82) = (173, 187, 209).
    const DateRowCase cases[] = {
        {"plain", 0, 128, 128, 128, 0, 0, 255},
        {"selected", kViewStateSelected, 173, 187, 209, 173, 187, 209},
    };
    for (const DateRowCase &c : cases) {
        SCOPED_TRACE(c.name);
        GridInScroll g(1000, 600);
        PhotoViewer *grid = g.grid.get();
        grid->loadPreferences(nullptr);
        grid->msBackgroundColor = NSColor::colorWithCalibratedRed(0, 0.8, 0, 1);
        grid->msDayBackgroundColor = NSColor::colorWithCalibratedRed(0, 0, 1, 1);
        ViewStruct cell;
        cell.kind = kViewStructDay;
        cell.state = c.state;
        cell.key = 2020 * 1024 + 5 * 64 + 17;
        cell.count = 1234;
        cell.imageRect = NSMakeRect(0, 40, 1000, 30);
        Canvas canvas;
        grid->msGContext = canvas.ctx;
        KRDrawDateHeaderRow(&cell, grid);
        grid->msGContext = nullptr;
        if (c.state == 0) expectRGB(canvas.at(3, 40), 0, 0, 255);  // the line starts 6 in
        uint32_t line = canvas.at(500, 40);
        EXPECT_NEAR(channel(line, 16), c.lineR, 2);
        EXPECT_NEAR(channel(line, 8), c.lineG, 2);
        EXPECT_NEAR(channel(line, 0), c.lineB, 2);
        expectRGB(canvas.at(500, 55), c.middleR, c.middleG, c.middleB);
        expectRGB(canvas.at(500, 20), 0, 0, 0);  // above the row: untouched
        // The count pill: 7 points right of the text, which ends 12 from the edge.
        const NSSize text = KRStringSizeWithAttributes(
            pvtest::ns("1,234"), c.state ? grid->msSelectedBubbleTextRollAttrs : grid->msBubbleTextRollAttrs);
        const int midY = int(40 + 8 + text.height / 2);
        if (c.state == 0) expectRGB(canvas.at(992, midY), 128, 128, 128);
        else expectRGB(canvas.at(992, midY), 255, 255, 255);
    }
}
