// The library window's source list as it is drawn on the virtual screen,
// through the program's installation, read by pixels: each album's icon
// stays inside its row (16 points high in 20-point rows, 20 points high in
// the large appearance's 24-point rows), and the chosen row shows its
// selection drawn.
#include "LibraryWindowInstall.h"
#include "ScreenPixels.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Archive/sourcelist/AlbumView.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <string>
#include <vector>

using namespace app_test;

namespace {

// A whole pixel span of a screen rect: x from minX to maxX, y from minY to maxY (exclusive).
struct Span {
    int minX, maxX, minY, maxY;
};

Span screenSpan(NSView *view, NSRect rect)
{
    const NSRect r = view->window()->convertRectToScreen(view->convertRectToView(rect, nullptr));
    return {int(NSMinX(r)), int(NSMaxX(r)), int(NSMinY(r)), int(NSMaxY(r))};
}

// The pixel lines of the span (bottom first) where any pixel differs from
// the list's own colour of that line, as the line shows it at backgroundX.
std::vector<bool> markedLines(const ScreenPixels &screen, const Span &s, int backgroundX)
{
    std::vector<bool> lines;
    for (int y = s.minY; y < s.maxY; ++y) {
        const uint32_t background = screen.at(backgroundX, y);
        bool marked = false;
        for (int x = s.minX; x < s.maxX && !marked; ++x)
            marked = screen.at(x, y) != background;
        lines.push_back(marked);
    }
    return lines;
}

// Whether any pixel of the column x in the span differs from its line's colour at backgroundX.
bool columnMarked(const ScreenPixels &screen, const Span &s, int x, int backgroundX)
{
    for (int y = s.minY; y < s.maxY; ++y)
        if (screen.at(x, y) != screen.at(backgroundX, y))
            return true;
    return false;
}

// The first run of marked columns of a row (its icon, before the gap to its name).
Span iconColumns(const ScreenPixels &screen, const Span &row)
{
    Span icon = row;
    const int background = row.maxX - 3;
    icon.minX = row.minX;
    while (icon.minX < background && !columnMarked(screen, row, icon.minX, background))
        ++icon.minX;
    icon.maxX = icon.minX;
    while (icon.maxX < background && columnMarked(screen, row, icon.maxX, background))
        ++icon.maxX;
    return icon;
}

class SourceListDrawingTest : public LibraryWindowInstallTest {};

TEST_F(SourceListDrawingTest, AlbumIconsStayInsideTheirRowsAndTheChosenRowShowsItsSelection)
{
    const struct {
        bool large;
        int rowHeight, iconSide;
    } cases[] = {{false, 20, 16}, {true, 24, 20}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.large ? "large appearance" : "small appearance");
        expectInChildProcess([&] {
            ClosedAtTheEnd closing{this};
            NSUserDefaults::standardUserDefaults()->setBool(k.large, "AlbumViewLargeAppearance"_ns);
            ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Drawn", 12));
            NSOutlineView *list = controller()->albumView();
            Album *library = dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->archiveAlbum();
            chooseAlbum(library);
            list->window()->display();
            KRVirtualScreen::drain();
            const NSInteger chosen = list->selectedRow();
            ASSERT_EQ(list->itemAtRow(chosen).get(), static_cast<NSObject *>(library));
            const ScreenPixels screen;
            int albums = 0;
            for (NSInteger row = 0; row < list->numberOfRows(); ++row) {
                auto *album = kr_cast<Album>(list->itemAtRow(row).get());
                if (!album || row == chosen)
                    continue;
                ++albums;
                SCOPED_TRACE(album->name()->UTF8String());
                const NSRect rowRect = list->rectOfRow(row);
                EXPECT_EQ(int(rowRect.size.height), k.rowHeight);
                const Span whole = screenSpan(list, rowRect);
                // The icon: the first run of columns from the row's start that show anything.
                const Span icon = iconColumns(screen, whole);
                ASSERT_LT(icon.minX, icon.maxX) << "no icon drawn";
                const std::vector<bool> lines = markedLines(screen, icon, whole.maxX - 3);
                ASSERT_FALSE(lines.empty());
                EXPECT_FALSE(lines.front()) << "the row's bottom line is free of icons";
                EXPECT_FALSE(lines.back()) << "the row's top line is free of icons";
                int drawn = 0;
                for (bool marked : lines)
                    drawn += marked;
                EXPECT_GT(drawn, 0) << "the icon is drawn";
                EXPECT_LE(drawn, k.iconSide) << "at most the icon's height";
            }
            EXPECT_GE(albums, 3);
            // The chosen row's far end shows the selection; an unchosen row's shows the list.
            const Span chosenSpan = screenSpan(list, list->rectOfRow(chosen));
            const NSInteger other = chosen + 1 < list->numberOfRows() ? chosen + 1 : chosen - 1;
            const Span otherSpan = screenSpan(list, list->rectOfRow(other));
            const int x = chosenSpan.maxX - 6;
            const int midChosen = (chosenSpan.minY + chosenSpan.maxY) / 2, midOther = (otherSpan.minY + otherSpan.maxY) / 2;
            EXPECT_NE(screen.at(x, midChosen), screen.at(x, midOther)) << "the selection is drawn";
        });
    }
}

// The print album the album manager makes for a print project started from
// photos has its row under its name, "Printer", drawn right of its icon.
TEST_F(SourceListDrawingTest, ThePrintAlbumsRowShowsItsName)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd closing{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Printed", 6));
        Album *printer = dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->printerAlbum();
        ASSERT_NE(printer, nullptr);
        EXPECT_EQ(printer->name()->UTF8String(), "Printer");
        NSOutlineView *list = controller()->albumView();
        list->reloadData();
        const NSInteger row = list->rowForItem(id(printer));
        ASSERT_GE(row, 0) << "the print album has a row";
        list->window()->display();
        KRVirtualScreen::drain();
        const ScreenPixels screen;
        const Span whole = screenSpan(list, list->rectOfRow(row));
        const Span icon = iconColumns(screen, whole);
        ASSERT_LT(icon.minX, icon.maxX) << "no icon drawn";
        Span name = whole;
        name.minX = icon.maxX + 1;
        int columns = 0;
        for (int x = name.minX; x < name.maxX - 3; ++x)
            columns += columnMarked(screen, name, x, whole.maxX - 3);
        EXPECT_GE(columns, 20) << "the name is drawn right of the icon";
    });
}

// An album's name being edited in its row (as a new album's and a renamed
// album's are) keeps the row's icon drawn where it was: the field starts
// right of it.
TEST_F(SourceListDrawingTest, AnAlbumsNameFieldLiesRightOfItsIcon)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd closing{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Renamed", 6));
        auto *list = dynamic_cast<AlbumView *>(controller()->albumView());
        ASSERT_NE(list, nullptr);
        Album *album = nullptr;
        NSInteger row = -1;
        for (NSInteger r = 0; r < list->numberOfRows() && !album; ++r)
            if (auto *a = kr_cast<Album>(list->itemAtRow(r).get()); a && a->key() < 999000)
                album = a, row = r;
        ASSERT_NE(album, nullptr) << "an album of the user's";
        chooseAlbum(album);
        list->window()->display();
        KRVirtualScreen::drain();
        const Span whole = screenSpan(list, list->rectOfRow(row));
        const Span icon = iconColumns(ScreenPixels(), whole);
        ASSERT_LT(icon.minX, icon.maxX) << "no icon drawn";

        list->editColumn(0, row, nullptr, true);
        NSTextField *field = list->cellEditor();
        ASSERT_NE(field, nullptr) << "the name field";
        list->window()->display();
        KRVirtualScreen::drain();
        // The icon's columns still show it against the row left of it (the
        // selection drawn there dims with the focus gone to the field).
        const ScreenPixels after;
        ASSERT_GE(icon.minX - 2, whole.minX);
        int drawn = 0;
        for (int x = icon.minX; x < icon.maxX; ++x)
            drawn += columnMarked(after, whole, x, icon.minX - 2);
        EXPECT_EQ(drawn, icon.maxX - icon.minX) << "the icon is drawn, no field over it";
        EXPECT_GE(screenSpan(list, field->frame()).minX, icon.maxX) << "the field starts right of the icon";
        list->window()->makeFirstResponder(list);
        KRVirtualScreen::drain();
    });
}

}  // namespace
