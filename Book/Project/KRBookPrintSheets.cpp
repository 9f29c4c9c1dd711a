// Print sheets: the pages of an embedded project (one photo per page) laid
// out in a grid of cells on sheets of paper, one page per sheet, several
// pages per sheet, or each page repeated to fill its sheet.
#include "Book/Elements/KRGroupElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRBookController.h"
#include "Book/Project/KRPage.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kMinimumGap = 5;
constexpr CGFloat kMaximumGap = 27;
constexpr CGFloat kUnprintableEdge = 18;
// A sheet holds at most this many cells in a row or a column (huge paper sizes).
constexpr int kMostCellsAcross = 100;

// Unusable measures (negative, infinite, NaN) count as zero.
CGFloat usable(CGFloat v) { return std::isfinite(v) && v > 0 ? v : 0; }
NSSize usable(NSSize s) { return {usable(s.width), usable(s.height)}; }
NSSize turned(NSSize s) { return {s.height, s.width}; }
bool tallerThanWide(NSSize s) { return s.height > s.width; }
bool positive(NSSize s) { return s.width > 0 && s.height > 0; }

struct Grid {
    int columns = 1, rows = 1;
    int cells() const { return columns * rows; }
};

// The cells fit more than twice across the area in some direction.
bool fitsMoreThanTwice(NSSize area, NSSize cell) {
    if (cell.width <= 0 || cell.height <= 0) return false;
    return area.width / cell.width > 2 || area.width / cell.height > 2 || area.height / cell.width > 2 ||
           area.height / cell.height > 2;
}

CGFloat minimumGap(NSSize area, NSSize cell) {
    CGFloat w = cell.width + kMinimumGap, h = cell.height + kMinimumGap;
    return w > area.width || w > area.height || h > area.width || h > area.height ? 0 : kMinimumGap;
}

// The gap between cells: the room left between columns or rows when it lies
// in the allowed range, else the minimum.
CGFloat cellGap(NSSize area, NSSize cell, Grid grid, CGFloat g0) {
    CGFloat h = grid.columns > 1 ? (area.width - grid.columns * cell.width) / (grid.columns - 1) : 0;
    CGFloat v = grid.rows > 1 ? (area.height - grid.rows * cell.height) / (grid.rows - 1) : 0;
    auto inRange = [g0](CGFloat x) { return g0 <= x && x <= kMaximumGap; };
    if (v > h) return inRange(h) ? h : inRange(v) ? v : g0;
    return inRange(v) ? v : g0;
}

struct Layout {
    NSSize paperSheet;         // the paper laid landscape: the cover size
    NSSize sheet, cell, area;  // the sheet turned to portrait when the turned grid wins
    Grid grid;
    CGFloat gap = 0, mx = 0, my = 0;
};

// Chooses the grid, turning the sheet to portrait when the turned grid holds
// more cells or leaves more room.
void chooseGrid(Layout &l, CGFloat g0) {
    auto count = [](CGFloat room, CGFloat size) {
        double n = std::trunc(static_cast<double>(room) / static_cast<double>(size));
        return n > 0 ? static_cast<int>(std::min(n, static_cast<double>(kMostCellsAcross))) : 0;
    };
    Grid up{count(l.area.width, l.cell.width + g0), count(l.area.height, l.cell.height + g0)};
    Grid side{count(l.area.height, l.cell.width + g0), count(l.area.width, l.cell.height + g0)};
    bool sideWins = side.cells() > up.cells() ||
                    (side.cells() == up.cells() &&
                     (l.area.height - side.columns * l.cell.width > l.area.width - up.columns * l.cell.width ||
                      l.area.width - side.rows * l.cell.height > l.area.height - up.rows * l.cell.height));
    l.grid = sideWins ? side : up;
    if (sideWins) {
        l.sheet = turned(l.sheet);
        l.area = turned(l.area);
    }
    l.grid.columns = std::max(1, l.grid.columns);
    l.grid.rows = std::max(1, l.grid.rows);
}

Layout sheetLayout(NSSize paper, NSSize photo, int &photoLayout) {
    Layout l;
    l.sheet = l.paperSheet = tallerThanWide(paper) ? turned(paper) : paper;
    l.cell = tallerThanWide(photo) ? turned(photo) : photo;
    l.area = usable(KRBookController::printAreaOfPageWithSize(l.sheet).size);
    bool multi = (photoLayout == KRBook::kSeveralPagesPerSheet || photoLayout == KRBook::kPageRepeatedOnSheet) &&
                 positive(l.sheet) && fitsMoreThanTwice(l.area, l.cell);
    if (multi && (l.area.width >= l.sheet.width || l.area.height >= l.sheet.height))
        l.area = {l.sheet.width - kUnprintableEdge, l.sheet.height - kUnprintableEdge};
    // A sheet without room for a grid takes one page.
    if (!multi || !positive(l.area)) photoLayout = KRBook::kOnePagePerSheet;
    CGFloat g0 = minimumGap(l.area, l.cell);
    if (photoLayout != KRBook::kOnePagePerSheet) chooseGrid(l, g0);
    l.gap = cellGap(l.area, l.cell, l.grid, g0);
    l.mx = (l.sheet.width - (l.grid.columns * l.cell.width + (l.grid.columns - 1) * l.gap)) / 2;
    l.my = (l.sheet.height - (l.grid.rows * l.cell.height + (l.grid.rows - 1) * l.gap)) / 2;
    return l;
}

// One sheet page under construction.
struct Sheet {
    Ref<KRPage> page;
    bool isTurned = false;
    int perRow = 1, row = 0;
};

Sheet newSheet(KRBook *book, const KRPage &embedded, const Layout &l, bool rotate) {
    Sheet s;
    s.page = makeRef<KRPage>();
    s.page->setPageDesign(embedded.pageDesign());
    s.page->setPageType(embedded.pageType());
    s.page->setParent(book);
    s.isTurned = rotate && tallerThanWide(embedded.pageSize());
    s.page->setPageSize(s.isTurned ? turned(l.sheet) : l.sheet);
    s.perRow = s.isTurned ? l.grid.rows : l.grid.columns;
    s.row = s.isTurned ? l.grid.columns : l.grid.rows;
    return s;
}

Ref<KRPageElement> cellElement(KRPage *embedded) {
    const auto &elements = embedded->elements();
    if (elements.size() == 1 && elements.front()->isGroupElement())
        if (auto copy = kr_cast<KRPageElement>(elements.front()->copy())) return copy;
    return KRGroupElement::groupElementWithElementsOnPage(embedded);
}

void placeInCell(Sheet &s, const Layout &l, int slot, KRPageElement &e, NSSize embeddedSize) {
    int column = slot % s.perRow;
    if (column == 0) --s.row;
    // On a turned sheet the cells run down it: the margins and the cell's sides exchange roles.
    CGFloat mx = s.isTurned ? l.my : l.mx, my = s.isTurned ? l.mx : l.my;
    NSSize cell = s.isTurned ? turned(l.cell) : l.cell;
    CGFloat x = mx + column * (cell.width + l.gap) + cell.width / 2;
    CGFloat y = my + s.row * (cell.height + l.gap) + cell.height / 2;
    NSSize size = e.size();
    e.setLocation({x - size.width / 2, y - size.height / 2});
    bool portrait = tallerThanWide(embeddedSize), landscape = embeddedSize.width > embeddedSize.height;
    if ((!s.isTurned && portrait) || (s.isTurned && landscape)) e.setRotation(-90);
}

}  // namespace

Ref<KRGroupElement> KRGroupElement::groupElementWithElementsOnPage(KRPage *page) {
    auto group = makeRef<KRGroupElement>();
    if (!page) return group;
    group->setSize(page->pageSize());
    group->setBackgroundIdentifier(page->backgroundPageDesign());
    group->setFillColor(page->backgroundColor());
    group->setFillTexture(page->backgroundImageName());
    group->setFillTextureTileSize(page->backgroundTileSize());
    group->setFillTextureBlendMode(page->backgroundBlendMode());
    group->setFillTextureColor(page->backgroundTextureColor());
    group->setFillTextureColorBlendMode(page->backgroundTextureColorBlendMode());
    std::vector<Ref<KRPageElement>> members;
    for (const auto &e : page->elements()) {
        auto copy = kr_cast<KRPageElement>(e->copy());
        if (!copy) continue;
        copy->setRelativeLocation(e->location());
        copy->setEnclosingElement(group.get());
        members.push_back(copy);
    }
    group->setElements(std::move(members));
    return group;
}

void KRBook::adoptThemeOf(const KRBook &other) {
    mTemplate = other.mTemplate;
    mThemeIsContactSheet = other.mThemeIsContactSheet;
    mProductTypeCode = other.mProductTypeCode;
    mThemeName = other.mThemeName;
    mThemePageLimit = other.mThemePageLimit;
    mTemplateDictionary = other.mTemplateDictionary;
    mHasMasterFrames = other.mHasMasterFrames;
    mHasMasterBackgrounds = other.mHasMasterBackgrounds;
    mBleed = other.mBleed;
}

Ref<KRBook> KRBook::bookWithEmbeddedBook(KRBook *embedded, NSSize paperSize, NSRect photoRect, int photoLayout) {
    bool rotate = KRBookController::autoPageRotationEnabled();
    KRBookController::setAutoPageRotationEnabled(false);
    auto book = KRBook::init();
    NSSize photo = usable(photoRect.size);
    if (embedded) book->adoptThemeOf(*embedded);
    book->mEmbeddedPrintSize = photo;
    Layout l = sheetLayout(usable(paperSize), photo, photoLayout);
    book->mBookSize = l.sheet;
    book->mBookCoverSize = l.paperSheet;
    if (!embedded) return book;

    const auto &pages = embedded->pages();
    int perSheet = l.grid.cells();
    size_t cells = photoLayout == kPageRepeatedOnSheet ? pages.size() * static_cast<size_t>(perSheet) : pages.size();
    Sheet sheet;
    for (size_t k = 0; k < cells; ++k) {
        size_t index = photoLayout == kPageRepeatedOnSheet ? k / static_cast<size_t>(perSheet) : k;
        KRPage *page = pages[index].get();
        int slot = static_cast<int>(k % static_cast<size_t>(perSheet));
        if (slot == 0) sheet = newSheet(book.get(), *page, l, rotate);
        auto element = cellElement(page);
        placeInCell(sheet, l, slot, *element, page->pageSize());
        sheet.page->addElement(element, false);
        sheet.page->setTotalHoleCount(slot + 1);
        bool last = photoLayout != kPageRepeatedOnSheet && index + 1 == pages.size();
        if (slot == perSheet - 1 || last) book->addPage(sheet.page);
    }
    return book;
}

bool KRBook::canDoMultiUp() const {
    NSSize page = mBookSize, print = mEmbeddedPrintSize;
    return page.width / 2 > print.width || page.width / 2 > print.height || page.height / 2 > print.height ||
           page.height / 2 > print.width;
}
