// The cut-sheet theme sheet of an open project with its preview, new
// cut-sheet projects made through the panel's preview editor, multi-up
// sheets laid out anew from their photo cells, and the contact-sheet column
// slider. The preview editor comes from the output program
// (BookPreviewControllers) and shows its view in the panel; without it the
// sheet runs without a preview and no new project is made.
#include "Book/Editor/KRBookController.h"

#include "Album/Album.h"
#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Book/Editor/BookHosts.h"
#include "Book/Editor/KRBookPreviewController.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Elements/KRContactSheetElementCell.h"
#include "Book/Elements/KRGridElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/PrintCore/PrintCore.h"
#include "ui/controls/ArchiveControllerHost.h"

#include <algorithm>
#include <cmath>

KR_METHODS(KRBookController)
{
    cls.addMethod("changeContactSheetColumns:", &KRBookController::changeContactSheetColumns);
}

namespace {

// Element scaling of every page stays off for the length of a scope.
struct ElementScalingOff {
    ElementScalingOff() { KRPage::disableElementScaling(true); }
    ~ElementScalingOff() { KRPage::disableElementScaling(false); }
};

std::vector<Key> keysOf(const KRPhotoList *photos)
{
    std::vector<Key> keys;
    if (!photos) return keys;
    for (KRPhotoInfo *photo : photos->photos())
        if (photo) keys.push_back(photo->key());
    return keys;
}

// The project copied through its stored form, on its theme and library.
Ref<KRBook> copyOfProject(KRBook *project)
{
    auto stored = NSMutableDictionary::dictionary();
    project->encodeWithDictionary(stored, true);
    return KRBook::initWithDictionary(stored, project->bookTemplate(), project->db(), false);
}

}  // namespace

KRBookPreviewController *KRBookController::themePreviewBookController()
{
    if (!mThemePreviewBookController && !isThemePreviewController()) {
        mThemePreviewBookController = BookPreviewControllers::shared().newPreviewController(this);
        if (mThemePreviewBookController) {
            themePanel();
            installCutSheetPreviewView(mThemePreviewBookController->parentView());
        }
    }
    return mThemePreviewBookController.get();
}

KRBookController *KRBookController::cutSheetChoiceTarget()
{
    if (KRBookPreviewController *preview = themePreviewBookController()) return preview;
    return this;
}

// ---- The theme sheet of the open project

void KRBookController::_selectCutSheetTheme(const id &)
{
    KRBook *project = book();
    if (!project) return;
    themePanel();
    const NSSize paper = project->bookSize();
    KRPage *first = project->firstPage();
    const NSSize photo = first && first->hasGroupElements() ? first->elements().front()->size() : paper;
    setCutSheetPaperSize(paper);
    setCutSheetPhotoRect(NSMakeRect(0, 0, photo.width, photo.height));
    _saveCutSheetPrinting();

    if (mCutSheetThemeTable) {
        mCutSheetThemeTable->reloadData();
        KRTemplate *theme = project->bookTemplate();
        selectThemeRow(mCutSheetThemeTable.get(), theme ? theme->themeBundle() : nullptr);
    }
    updateCutSheetThemeControls(nullptr);

    KRBookPreviewController *preview = themePreviewBookController();
    BookAlbum *owner = album();
    if (preview && owner) {
        PrintAlbum *local = preview->localPrintAlbum();
        local->removeAll();
        local->addUniqueWithArray(owner->photoKeys(), false);
        if (auto *print = kr_cast<PrintAlbum>(static_cast<Album *>(owner)))
            local->setPhotoLayoutPreference(print->photoLayoutPreference());
        Ref<KRBook> shown = copyOfProject(project);
        shown->setAlbum(local);
        local->setBook(shown.get());
        preview->setMainController(this);
        preview->setBook(shown.get());
        preview->loadCurrentBook();
    }
    mActiveThemePanel = mCutSheetThemePanel.get();
    if (mCutSheetThemeOKButton) {
        mCutSheetThemeOKButton->setTitle(KRBookLocalized("OK"));
        mCutSheetThemeOKButton->setToolTip(NSString::string());
    }
    if (preview) preview->setDirectPrintingDisabled(true);
    beginSettingsSheet(mCutSheetThemePanel.get(), &KRBookController::_selectCutSheetThemeCompleted);
}

void KRBookController::_selectCutSheetThemeCompleted(NSWindow *sheet, NSInteger returnCode)
{
    if (sheet) sheet->orderOut(nullptr);
    if (returnCode != 1) _restoreCutSheetPrinting();
    KRBookPreviewController *preview = mThemePreviewBookController.get();
    if (!preview) return;
    if (returnCode == 1 && preview->book()) {
        setupNewPrintAlbumBook();
        _showPageThumbView(true);
    }
    PrintAlbum *local = preview->localPrintAlbum();
    preview->setBook(nullptr);
    local->setBook(nullptr);
    local->removeAll();
}

// ---- New cut-sheet projects

void KRBookController::prepareForNewCutSheetWithSelection(const KRPhotoList *photos)
{
    themePanel();
    cutSheetControls();
    if (mCutSheetThemePrinterPopup->numberOfItems() == 0) _populatePrinterMenu();
    secondaryImageMgr()->clearAllLoadedPhotos();
    updateCutSheetThemeControls(nullptr);
    if (mCutSheetThemeTable && mCutSheetThemeTable->numberOfRows() > 0) {
        mCutSheetThemeTable->selectRow(0, false);
        mCutSheetThemeTable->scrollRowToVisible(0);
    }
    if (mCutSheetThemeOKButton) mCutSheetThemeOKButton->setTitle(KRBookLocalized("PrintButtonLabel"));
    KRBookPreviewController *preview = themePreviewBookController();
    if (!preview) return;
    auto *window = dynamic_cast<ArchiveControllerHost *>(controller());
    preview->setDirectPrintingDisabled(false);
    preview->setMainController(this);
    preview->setArchiveController(window);
    PrintAlbum *local = preview->localPrintAlbum();
    local->removeAll();
    local->addUniqueWithArray(keysOf(photos), false);
    Ref<KRBook> project = KRBook::initWithAlbum(local, KRTemplate::defaultPrintingTheme());
    project->setAlbum(local);
    project->setAlwaysShowPlacard(true);
    // The main window's library, else the one the selected photos come from.
    KRLibraryStore *library = db();
    if (!library && photos && photos->count() > 0 && photos->photoAtIndex(0)) library = photos->photoAtIndex(0)->database();
    if (library) project->setDB(library);
    preview->setBook(project.get());
    preview->recreateBook(true);
    showPageThumbView(nullptr);
}

void KRBookController::setupNewPrintAlbumBook()
{
    auto *window = dynamic_cast<ArchiveControllerHost *>(controller());
    AlbumMgr *albums = window ? window->albumMgr() : nullptr;
    auto *print = albums ? kr_cast<PrintAlbum>(albums->printerAlbum()) : nullptr;
    KRBookPreviewController *preview = mThemePreviewBookController.get();
    if (!print || !preview) return;
    PrintAlbum *local = preview->localPrintAlbum();
    print->setPhotoList(local->photoKeys());
    print->setPhotoLayoutPreference(local->photoLayoutPreference());
    setBook(nullptr);
    Ref<KRBook> project(preview->book());
    print->setBook(project.get());
    print->setProductType(kCutSheetProduct);
    print->setPhotosAdded(false);
    setPrintAlbumInfo(print);
    if (auto *paper = kr_cast<PMPaper>(currentPaper().get())) print->setPaperID(PMPaperGetName(paper));
    if (const std::shared_ptr<BookPrinterPreset> preset = currentPreset()) {
        auto *pm = kr_cast<PMPreset>(preset->pmPreset().get());
        Ref<NSDictionary> attributes = pm ? PMPresetGetAttributes(pm) : nullptr;
        if (auto identifier = attributes ? kr_cast<NSString>(attributes->objectForKey(kPMPresetIDKey.str())) : nullptr)
            print->setPresetID(identifier);
    }
    setProductType(kCutSheetProduct);
    if (album() == print) loadCurrentBook();
    else window->selectAlbum(print);
}

// ---- Multi-up sheets

namespace {

// A scratch project of one page per photo cell, each holding an upright copy of its cell.
Ref<KRBook> cellProject(KRBook *project, const KRPage::Elements &groups)
{
    Ref<KRBook> cells = KRBook::init();
    cells->setBookSize(groups.front()->size());
    cells->setTemplate(project->bookTemplate(), false, false);
    // The album's photos, as the project holds them, are what flows.
    cells->setAlbum(project->album());
    cells->setPhotoList(project->photoList());
    cells->setDB(project->db());
    for (const Ref<KRPageElement> &group : groups) {
        auto page = makeRef<KRPage>();
        page->setPageSize(group->size(), false);
        page->setParent(cells.get());
        auto copy = kr_cast<KRPageElement>(group->copy());
        if (!copy) continue;
        copy->setRotation(0);
        page->addElement(copy, false);
        page->setTotalHoleCount(int(page->holeElements().size()));
        cells->addPage(page);
    }
    return cells;
}

// The page new cells repeat: the last cell emptied, or with a new layout the
// theme's first cycle design put into that cell.
Ref<KRPage> cyclePageForCells(KRBook *cells, bool keepCycle)
{
    Ref<KRPage> last = KRPage::initWithPage(cells->lastPage(), cells);
    KRPage::Elements holes;
    for (KRPageElement *hole : last->holeElements()) holes.emplace_back(hole);
    last->makeHolesForElements(holes, false);
    KRTemplate *theme = cells->bookTemplate();
    Ref<NSArray> designs = theme ? theme->cyclePages() : nullptr;
    KRBook *prototype = theme ? theme->prototype() : nullptr;
    if (keepCycle || !designs || designs->count() == 0 || !prototype) return last;
    Ref<KRPage> design = prototype->pageWithPageDesign(kr_cast<NSString>(designs->objectAtIndex(0)));
    if (!design) return last;
    if (!last->hasGroupElements()) {
        Ref<KRPage> page = KRPage::initWithPage(design.get(), cells);
        page->setPageSize(last->pageSize());
        return page;
    }
    Ref<KRPage> embedded = KRPage::initWithPage(design.get(), cells);
    cells->addPage(last);
    last->replaceEmbeddedPagesWithPage(embedded.get(), false);
    Ref<KRPage> page = KRPage::initWithPage(cells->lastPage(), cells);
    cells->removePage(Ref<KRPage>(cells->lastPage()));
    return page;
}

}  // namespace

void KRBookController::_rebuildMultiUpBook(bool keepCycle)
{
    Ref<KRBook> project(book());
    Ref<KRTemplate> theme(project ? project->bookTemplate() : nullptr);
    Ref<BookAlbum> owner(project ? project->album() : nullptr);
    if (!theme || !owner) return;
    ElementScalingOff scaling;
    const NSSize paper = project->bookSize();
    const KRPage::Elements groups = project->allGroupElements();
    if (groups.empty()) return;
    const NSSize cell = groups.front()->size();
    Ref<KRBook> cells = cellProject(project.get(), groups);
    if (cells->pageCount() == 0) return;
    setAutoPageRotationEnabled(true);
    theme->setCustomCyclePage(cyclePageForCells(cells.get(), keepCycle).get());
    _performAutoflowForBook(cells.get(), 4);
    theme->setCustomCyclePage(nullptr);

    KRLibraryTransaction transaction(project->db(), true);
    Ref<KRBook> sheets =
        KRBook::bookWithEmbeddedBook(cells.get(), paper, NSMakeRect(0, 0, cell.width, cell.height), cutSheetPhotoLayout());
    setAutoPageRotationEnabled(false);
    sheets->setAlbum(owner.get());
    sheets->setPhotoList(project->photoList());
    sheets->setDB(project->db());
    bookPagesWereRebuilt();
    owner->setBook(sheets.get());
    setBook(dynamic_cast<KRBook *>(owner->bookIfLoaded()));
    if (KRBook *now = book()) {
        now->updateDefaultLayoutPage();
        setCurrentPage(now->pageAtIndex(0), false, true);
    }
    if (KRBookView *view = bookView()) view->setDrawingSuspended(false);
    rebuildView(nullptr);
    if (auto *print = kr_cast<PrintAlbum>(static_cast<Album *>(owner.get()))) setPrintAlbumInfo(print);
}

// ---- Contact-sheet columns

namespace {

struct NotificationsOff {
    KRBook *project;
    bool was;
    explicit NotificationsOff(KRBook *p) : project(p), was(p->notificationIsActive()) { p->setNotificationActive(false); }
    ~NotificationsOff() { project->setNotificationActive(was); }
};

// Rows of cells of the aspect that fit the grid at that many columns; at least one.
int rowsThatFit(const KRGridElement &grid, int columns, NSSize defaultCell)
{
    const NSSize g = grid.size();
    const int rows = std::max(1, grid.numberOfRows());
    CGFloat aspect = defaultCell.width > 0 && defaultCell.height > 0
                         ? defaultCell.width / defaultCell.height
                         : (g.width / std::max(1, grid.numberOfColumns())) / (g.height / rows);
    if (!(aspect > 0) || !std::isfinite(aspect)) return 1;
    const CGFloat cellHeight = g.width / columns / aspect;
    const double fit = cellHeight > 0 ? std::trunc(g.height / cellHeight) : 1;
    return fit >= 1 && std::isfinite(fit) ? int(std::min<double>(fit, KRGridElement::kMaxLines)) : 1;
}

}  // namespace

void KRBookController::changeContactSheetColumns(const id &sender)
{
    Ref<KRBook> project(book());
    auto *slider = kr_cast<NSControl>(sender.get());
    if (!project || !slider || !project->firstPage()) return;
    NotificationsOff quiet(project.get());
    // A grid holds 1 to kMaxLines columns.
    const int columns = std::clamp(slider->intValue(), 1, KRGridElement::kMaxLines);
    if (mContactSheetColumnText) mContactSheetColumnText->takeIntValueFrom(sender);
    NSEvent *event = NSApp->currentEvent();
    if (!event || event->type() != NSLeftMouseUp) return;

    Ref<KRPage> scratch = KRPage::initWithPage(project->firstPage(), project.get());
    const KRPage::Elements grids = scratch->gridElements();
    auto *grid = grids.empty() ? nullptr : dynamic_cast<KRGridElement *>(grids.front().get());
    if (!grid) return;
    auto *cellElement = grid->cellElements().empty()
                            ? nullptr
                            : dynamic_cast<KRContactSheetElementCell *>(grid->cellElements().front().get());
    Ref<KRPageElement> keepCell(cellElement);
    if (cellElement) cellElement->preserveFontSizeForColumnCount(grid->numberOfColumns());
    const int rows = rowsThatFit(*grid, columns, project->defaultContactSheetCellSize());
    scratch->adjustGridElementRows(rows, columns);
    scratch->setTotalHoleCount(rows * columns);

    registerUndoForBookWithActionName(KRBookLocalized("BKChangeColumns"));
    setUndoRegistrationEnabled(false);
    project->reflowPage(project->firstPage(), scratch.get(), true, true);
    _performAutoflow(3);
    setUndoRegistrationEnabled(true);
    setCurrentPage(project->pageAtIndex(0), false, true);
    rebuildView(nullptr);
    if (cellElement) cellElement->restoreFontToSizeForColumnCount(columns);
}
