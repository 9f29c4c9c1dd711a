// The place rows' cells on the virtual screen: which lines a row shows, the
// shortened lines, the lettered icon, the add and remove buttons at rest,
// hovered and clicked, and the lookup strip's shortened title.
#include "Location/LocationCompletionMenu.h"
#include "Location/LocationMenuInfoCell.h"
#include "Location/LocationTableView.h"

#include "platform/AppKit/NSTableColumn.h"

#include "PlacesScreenFixture.h"

#include <cmath>

namespace {

Ref<NSDictionary> place(std::initializer_list<std::pair<const char *, const char *>> entries, int index = 0) {
    auto d = NSMutableDictionary::dictionary();
    for (const auto &[key, value] : entries)
        d->setObject(NSString::stringWithUTF8String(value), NSString::stringWithUTF8String(key));
    d->setObject(NSNumber::numberWithInt(index), "Index"_ns);
    return d;
}

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(none)"; }

// Black, then a callback's drawing.
class CellStage : public NSView {
    KR_DECLARE_CLASS(CellStage, NSView)
public:
    CellStage() = default;
    explicit CellStage(NSRect frame) : NSView(frame) {}
    void drawRect(NSRect) override {
        NSColor::blackColor()->set();
        NSRectFill(bounds());
        if (paint) paint();
    }
    std::function<void()> paint;
};

// A two-row places table: row 1 has an add button; clicks on it are counted.
class ButtonRows : public NSObject, public NSTableViewDataSource, public NSTableViewDelegate {
    KR_DECLARE_CLASS(ButtonRows, NSObject)
public:
    ButtonRows() = default;
    NSInteger numberOfRowsInTableView(NSTableView *) override { return 2; }
    id tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row) override {
        return place({{"Person", row ? "Kehl" : "Kork"}});
    }
    void tableViewWillDisplayCell(NSTableView *, NSCell *cell, NSTableColumn *, NSInteger row) override {
        kr_cast<LocationMenuInfoCell>(cell)->setButtonType(row == 1 ? LocationMenuInfoCell::kAddButton
                                                                    : LocationMenuInfoCell::kNoButton);
    }
    void locationInfoCellButtonClicked(const id &sender) {
        ++clicks;
        senderWasCell = kr_cast<LocationMenuInfoCell>(sender) != nullptr;
    }
    int clicks = 0;
    bool senderWasCell = false;
};

}  // namespace

KR_DEFINE_CLASS(CellStage, NSView)
KR_METHODS(CellStage) {}
KR_DEFINE_CLASS(ButtonRows, NSObject)
KR_METHODS(ButtonRows) { cls.addMethod("locationInfoCellButtonClicked:", &ButtonRows::locationInfoCellButtonClicked); }

namespace {

class MenuCells : public places_test::PlacesScreen {
protected:
    void SetUp() override {
        PlacesScreen::SetUp();
        stage = makeRef<CellStage>(NSMakeRect(0, 0, 300, 150));
        window->contentView()->addSubview(stage);
    }
    std::array<int, 4> pixel(NSPoint at) { return places_test::ScreenSession::pixelAt(stage.get(), at); }
    // A bright pixel anywhere in the columns [x0, x1) of the rows [y0, y1).
    bool anyBright(int x0, int x1, int y0, int y1) {
        for (int x = x0; x < x1; ++x)
            for (int y = y0; y < y1; ++y)
                if (pixel(NSMakePoint(x + 0.5, y + 0.5))[1] > 100) return true;
        return false;
    }
    Ref<CellStage> stage;
};

TEST_F(MenuCells, ARowShowsNameOverDescriptionOneLineAloneOrTheTypedTextOverTheCountry) {
    struct Case {
        const char *what;
        Ref<NSDictionary> place;
        bool showsEmptyTitle;
        const char *title, *subtitle;
    };
    const std::vector<Case> cases = {
        {"both", place({{"Person", "Kehl"}, {"DisplayString", "Baden-Wuerttemberg"}}), false, "Kehl",
         "Baden-Wuerttemberg"},
        {"name alone", place({{"Person", "Kehl"}, {"DisplayString", ""}}), false, "Kehl", "(none)"},
        {"description alone, in the title's font", place({{"DisplayString", "Rhine"}}), false, "Rhine", "(none)"},
        // No name for the code in the string table: the code itself.
        {"neither: typed text over the country", place({{"_queryString", "Keh"}, {"CountryNameCode", "DE"}}), false,
         "Keh", "DE"},
        {"neither, no country", place({{"_queryString", "Keh"}}), false, "Keh", "(none)"},
        {"empty titles shown: the description stays below", place({{"DisplayString", "Rhine"}}), true, "(none)",
         "Rhine"},
        {"empty titles shown, nothing", place({{"_queryString", "Keh"}}), true, "(none)", "(none)"},
    };
    auto cell = makeRef<LocationMenuInfoCell>();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cell->setShowsEmptyTitle(c.showsEmptyTitle);
        const LocationMenuInfoCell::Lines lines = cell->linesForPlace(c.place);
        EXPECT_EQ(text(lines.title), c.title);
        EXPECT_EQ(text(lines.subtitle), c.subtitle);
    }
}

TEST_F(MenuCells, ALongTitleIsShortenedToFourPointsLessThanItsRectangle) {
    stage->paint = [] {
        LocationMenuInfoCell::_drawTitleText("KehlamRheinBadenWuerttembergDeutschland"_ns,
                                             NSMakeRect(10, 100, 80, 20), NSColor::whiteColor());
    };
    window->display();
    // The text may end at 10 + 80 - 4 = 86.
    EXPECT_TRUE(anyBright(10, 86, 100, 120));
    EXPECT_FALSE(anyBright(86, 100, 100, 120));
}

TEST_F(MenuCells, TheIconIsAWhiteDiscWithTheMarkersLetterInBlue) {
    auto cell = makeRef<LocationMenuInfoCell>();
    cell->includeIcon(true);
    cell->setObjectValue(place({{"Person", "Kehl"}}, 0));
    stage->paint = [cell] { cell->drawInteriorWithFrame(NSMakeRect(20, 20, 225, 36), nullptr); };
    // The disc: (25, 25, 26, 26), its centre (38, 38).
    EXPECT_EQ(pixel(NSMakePoint(27.5, 38.5)), (std::array<int, 4>{255, 255, 255, 255})) << "the disc's left inside";
    EXPECT_EQ(pixel(NSMakePoint(22.5, 38.5)), (std::array<int, 4>{255, 0, 0, 0})) << "left of the disc";
    bool blue = false;
    for (int x = 30; x < 47 && !blue; ++x)
        for (int y = 28; y < 48 && !blue; ++y) {
            const auto p = pixel(NSMakePoint(x + 0.5, y + 0.5));
            blue = p[3] > p[1] + 60;
        }
    EXPECT_TRUE(blue) << "the letter";
}

TEST_F(MenuCells, TheButtonRestsFaintBrightensWhenHighlightedAndLightsUpUnderThePointer) {
    auto cell = makeRef<LocationMenuInfoCell>();
    cell->includeIcon(false);
    cell->setObjectValue(place({{"Person", "Kehl"}}));
    stage->paint = [this, cell] { cell->drawInteriorWithFrame(NSMakeRect(20, 80, 225, 36), stage.get()); };
    // The square: x 245 - 14 = 231, y ceil(80 + 18 - 6) = 92, 12 by 12; its centre (237, 98).
    const NSPoint centre = NSMakePoint(237.5, 98.5), ring = NSMakePoint(232.5, 98.5);
    session.screen->mouseMove(window->convertBaseToScreen(stage->convertPointToView(NSMakePoint(5, 5), nullptr)));
    struct Case {
        const char *what;
        int type;
        bool highlighted;
        NSPoint at;
        int level;  // white over black: 255 times the opacity
    };
    const std::vector<Case> cases = {
        {"add at rest", LocationMenuInfoCell::kAddButton, false, centre, 128},
        {"add at rest, highlighted row", LocationMenuInfoCell::kAddButton, true, centre, 191},
        {"remove at rest (a ring 4 to 6 points out)", LocationMenuInfoCell::kRemoveButton, false, ring, 51},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cell->setButtonType(c.type);
        cell->setHighlighted(c.highlighted);
        EXPECT_NEAR(pixel(c.at)[1], c.level, 2);
    }
    // The pointer within 6 points of the square: full strength.
    cell->setButtonType(LocationMenuInfoCell::kAddButton);
    cell->setHighlighted(false);
    session.screen->mouseMove(window->convertBaseToScreen(stage->convertPointToView(NSMakePoint(248, 98), nullptr)));
    EXPECT_NEAR(pixel(centre)[1], 255, 2);
}

TEST_F(MenuCells, AClickOnARowsButtonTellsTheDataSourceAPressDraggedAwayDoesNot) {
    auto rows = makeRef<ButtonRows>();
    auto table = makeRef<LocationTableView>(NSMakeRect(0, 0, 300, 80));
    auto column = makeRef<NSTableColumn>("primary"_ns);
    column->setWidth(300);
    auto cell = makeRef<LocationMenuInfoCell>();
    cell->includeIcon(false);
    column->setDataCell(cell);
    table->addTableColumn(column);
    table->setRowHeight(36);
    table->setDataSource(rows.get());
    table->setDelegate(rows.get());
    stage->addSubview(table);
    window->display();
    auto onScreen = [&](NSInteger row, CGFloat dx) {
        const NSRect square = LocationMenuInfoCell::buttonRectForFrame(table->frameOfCellAtColumn(0, row));
        return window->convertBaseToScreen(table->convertPointToView(NSMakePoint(NSMidX(square) + dx, NSMidY(square)), nullptr));
    };
    session.screen->click(onScreen(1, 0));
    KRVirtualScreen::drain();
    EXPECT_EQ(rows->clicks, 1);
    EXPECT_TRUE(rows->senderWasCell);
    EXPECT_EQ(table->clickedRow(), 1);
    // Row 0 has no button: its right end is an ordinary click that selects it.
    session.screen->click(onScreen(0, 0));
    KRVirtualScreen::drain();
    EXPECT_EQ(rows->clicks, 1);
    EXPECT_EQ(table->selectedRow(), 0);
    // Pressed on the button, dragged 20 points off it and released: no click.
    session.screen->mouseDown(onScreen(1, 0));
    session.screen->mouseMove(onScreen(1, -20), true);
    session.screen->mouseUp(onScreen(1, -20));
    KRVirtualScreen::drain();
    EXPECT_EQ(rows->clicks, 1);
    EXPECT_FALSE(cell->isTrackingButton());
}

TEST_F(MenuCells, TheLookupStripShortensTheTypedTextToEndBeforeTheGlass) {
    auto strip = makeRef<LocationMenuActionCell>();
    // The build's lens art is 16 by 16: in a 225 by 26.5 strip at x floor(225 - 1.5 * 16) = 201,
    // y floor((26.5 - 16) / 2) = 5 (without art the drawn glass is 13 by 13: 205 and 6).
    const NSRect glass = LocationMenuActionCell::magnifierRectForFrame(NSMakeRect(0, 0, 225, 26.5));
    EXPECT_EQ(glass.origin.x, 201);
    EXPECT_EQ(glass.origin.y, 5);
    EXPECT_EQ(glass.size.width, 16);
    EXPECT_EQ(text(strip->displayedTitle(""_ns, 201)), text(LocationMenuActionCell::displayedTitle(nullptr)));
    EXPECT_EQ(text(strip->displayedTitle("Kehl"_ns, 201)), text(LocationMenuActionCell::displayedTitle("Kehl"_ns)));
    // A long text: shortened with "..." so that the whole line fits before the glass.
    Ref<NSString> shown = strip->displayedTitle("Kehl am Rhein, Baden-Wuerttemberg, Deutschland, Europa"_ns, 201);
    EXPECT_NE(text(shown).find("..."), std::string::npos);
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::boldSystemFontOfSize(11), NSFontAttributeName);
    EXPECT_LE(NSAttributedString::attributedStringWithString(shown, attributes)->size().width, 201 + 1);
}

}  // namespace
