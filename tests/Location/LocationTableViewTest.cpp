// The places table on the virtual screen: the empty message that invites a
// search, Delete and the selection's colour; the completion list's selection
// art the right way up in its flipped rows.
#include "Location/LocationCompletionMenu.h"
#include "Location/LocationTableView.h"

#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableColumn.h"

#include "PlacesScreenFixture.h"

#include <array>

namespace {

class Rows : public NSObject, public NSTableViewDataSource, public LocationTableViewDataSource {
public:
    NSInteger numberOfRowsInTableView(NSTableView *) override { return rows; }
    id tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row) override {
        return NSString::stringWithFormat("Row %i"_ns, int(row));
    }
    void tableViewRemoveItemAtRow(LocationTableView *, NSInteger row) override { removed.push_back(row); }
    void tableViewEmptyMessageClicked(LocationTableView *) override { ++emptyClicks; }
    NSInteger rows = 0;
    std::vector<NSInteger> removed;
    int emptyClicks = 0;
};

class PlacesTable : public places_test::PlacesScreen {
protected:
    void SetUp() override {
        PlacesScreen::SetUp();
        table = makeRef<LocationTableView>(NSMakeRect(0, 0, 300, 200));
        table->addTableColumn(makeRef<NSTableColumn>("primary"_ns));
        table->tableColumnWithIdentifier("primary"_ns)->setWidth(300);
        table->setDataSource(rows.get());
        auto scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 300, 200));
        scroll->setDocumentView(table);
        window->contentView()->addSubview(scroll);
    }
    void press(unsigned short keyCode) {
        auto event = NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, 0, 0, window->windowNumber(), nullptr, "\x7f"_ns,
                                               "\x7f"_ns, false, keyCode);
        table->keyDown(event.get());
    }
    // Pixels darker than mid grey inside a rectangle of the (flipped) table.
    int darkPixelsIn(NSRect rect) {
        return pixelsIn(table.get(), rect, [](int, int green, int) { return green < 128; });
    }
    Ref<Rows> rows = makeRef<Rows>();
    Ref<LocationTableView> table;
};

TEST_F(PlacesTable, AnEmptyTableWithTheFlagInvitesASearchForTheText) {
    table->shouldShowEmptyMessage(true);
    table->setLocationString("Kehl"_ns);
    table->reloadData();
    // The message is drawn on white: the first line from 14 points below the top.
    const NSRect title = table->emptyMessageTitleRect(), detail = table->emptyMessageDetailRect();
    EXPECT_EQ(title.origin.x, 10);
    EXPECT_EQ(title.origin.y, 14);
    EXPECT_EQ(title.size.width, table->bounds().size.width - 20);
    EXPECT_EQ(detail.origin.y, title.size.height - 10 + 22);
    EXPECT_EQ((pixelAt(table.get(), NSMakePoint(5, 5))), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_GT(darkPixelsIn(title), 20);
    table->shouldShowEmptyMessage(false);
    EXPECT_EQ(darkPixelsIn(title), 0);
    table->shouldShowEmptyMessage(true);
    screen->clickView(table.get());
    EXPECT_EQ(rows->emptyClicks, 1);
}

TEST_F(PlacesTable, WithoutTheFlagOrWithRowsTheTableIsOrdinary) {
    table->reloadData();
    screen->clickView(table.get());
    rows->rows = 3;
    table->shouldShowEmptyMessage(true);
    table->reloadData();
    screen->clickView(table.get());
    EXPECT_EQ(rows->emptyClicks, 0);
}

TEST_F(PlacesTable, DeleteAsksTheDataSourceForTheSelectedRowOtherKeysDoNot) {
    rows->rows = 3;
    table->reloadData();
    press(KRKeyCodeDelete);  // nothing selected
    table->selectRow(2, false);
    press(KRKeyCodeDelete);
    press(KRKeyCodeTab);
    EXPECT_EQ(rows->removed, (std::vector<NSInteger>{-1, 2}));
}

TEST_F(PlacesTable, TheSelectedRowIsFilledBlue) {
    rows->rows = 3;
    table->reloadData();
    table->selectRow(1, false);
    const NSRect row = table->rectOfRow(1);
    // 0.22, 0.46, 0.84 of 255 (56.1, 117.3, 214.2).
    const std::array<int, 4> blue = pixelAt(table.get(), NSMakePoint(row.origin.x + 290, NSMidY(row)));
    const int expected[4] = {255, 56, 117, 214};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(blue[size_t(i)], expected[i], 1) << i;
}

// The art is light at its top and dark at its bottom: the selected row of the
// (flipped) list shows it so, the art's own top row at the row's top.
TEST_F(PlacesTable, TheCompletionListsSelectionArtStandsUprightInItsFlippedRows) {
    Ref<NSImage> art = NSImage::imageNamed("location_infoItem-blueHighlight.tiff"_ns);
    ASSERT_TRUE(art) << "the art is generated into the resources";
    CGImageRef pixels = art->cgImage();
    uint8_t top[4] = {0, 0, 0, 0}, bottom[4] = {0, 0, 0, 0};
    ASSERT_TRUE(KRImageGetPixelARGB(pixels, 0, 0, top));
    ASSERT_TRUE(KRImageGetPixelARGB(pixels, 0, CGImageGetHeight(pixels) - 1, bottom));
    ASSERT_GT(top[1], bottom[1] + 60);
    auto list = makeRef<LocationCompletionTableView>(NSMakeRect(0, 0, 300, 200));
    list->addTableColumn(makeRef<NSTableColumn>("primary"_ns));
    list->tableColumnWithIdentifier("primary"_ns)->setWidth(300);
    list->setRowHeight(30);
    list->setDataSource(rows.get());
    window->contentView()->addSubview(list);  // over the places table
    rows->rows = 3;
    list->reloadData();
    list->selectRow(1, false);
    const NSRect row = list->rectOfRow(1);
    const std::array<int, 4> shownTop = pixelAt(list.get(), NSMakePoint(280, NSMinY(row) + 0.5));
    const std::array<int, 4> shownBottom = pixelAt(list.get(), NSMakePoint(280, NSMaxY(row) - 0.5));
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_NEAR(shownTop[i], top[i], 12) << "top, channel " << i;
        EXPECT_NEAR(shownBottom[i], bottom[i], 12) << "bottom, channel " << i;
    }
}

}  // namespace
