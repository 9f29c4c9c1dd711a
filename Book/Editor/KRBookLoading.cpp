// The editor's set-up and the loading of the current album's project: a new
// album gets its kind and its first project, a single-sided book gets blank
// pages between its pages, the project's stored view settings and last page
// come back, and older books tell the user they were converted. Also the
// rebuild of a cut-sheet project from its photos and the shared cut-sheet
// settings.
#include "Book/Editor/KRBookController.h"
#include "platform/AppKit/NSStepper.h"
#include "platform/AppKit/NSTextField.h"

#include "Album/Album.h"
#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Elements/KRGridElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/CachedBundle.h"
#include "Book/Theme/KRTemplate.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Import/ImportArchiveController.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNotification.h"
#include "ui/controls/ArchiveControllerHost.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {
inline constexpr NSStringConstant BookPageContentsChanged{"BookPageContentsChanged"};
// The print-album group's bit of an album's group value.
constexpr uint64_t kPrintAlbumGroupBit = 0x80000;

Ref<KROnscreenImageMgr> &sharedImageMgr() {
    static Ref<KROnscreenImageMgr> manager;
    return manager;
}
// The editor the shared manager asks (the one whose set-up made it).
KRBookController *gImageMgrDelegate = nullptr;

struct CutSheetSettings {
    NSSize paperSize{0, 0};
    NSRect photoRect{{0, 0}, {0, 0}};
    int photoLayout = 1;
};
CutSheetSettings &cutSheet() {
    static CutSheetSettings settings;
    return settings;
}

// The first theme of the first category of a family; nil without one.
Ref<KRTemplate> firstTheme(Ref<NSArray> (*categories)(), Ref<NSArray> (*themes)(const Ref<NSString> &)) {
    Ref<NSArray> names = categories();
    auto category = names && names->count() ? kr_cast<NSString>(names->objectAtIndex(0)) : nullptr;
    Ref<NSArray> list = category ? themes(category) : nullptr;
    auto bundle = list && list->count() ? kr_cast<CachedBundle>(list->objectAtIndex(0)) : nullptr;
    return bundle ? KRTemplate::initWithBundle(bundle) : nullptr;
}

// The kind of a project by its theme's product checks.
int productKindOf(const KRBook *book) {
    if (book->isCalendarProduct()) return KRBookController::kCalendarProduct;
    if (book->isCardProduct()) return KRBookController::kCardProduct;
    if (book->isCutSheetProduct()) return KRBookController::kCutSheetProduct;
    if (book->isSlideshowProduct()) return KRBookController::kSlideshowProduct;
    return KRBookController::kBookProduct;
}

int productKindOf(KRTemplate *theme) { return KRBookController::productKindOfTheme(theme); }

void postContentsChangedForEveryPage(KRBook *book) {
    for (const Ref<KRPage> &page : book->pages())
        NSNotificationCenter::defaultCenter()->postNotificationName(BookPageContentsChanged,
                                                                    id(static_cast<NSObject *>(page.get())));
}

// An alert of the string table's text, only when the table has it.
void alertIfKnown(const char *key) {
    Ref<NSString> text = KRBookLocalized(key);
    if (!text || text->isEqualToString(NSString::stringWithUTF8String(key)) ||
        text->isEqualToString(NSString::stringWithUTF8String(" ")))
        return;
    NSRunAlertPanel(text, NSString::string(), KRBookLocalized("OK"), nullptr, nullptr);
}
}  // namespace

// ---- Class-wide state

KROnscreenImageMgr *KRBookController::imageMgr() { return sharedImageMgr().get(); }
KROnscreenImageMgr *KRBookController::secondaryImageMgr()
{
    // Kept to the end of the process: its loader thread may still be at work at exit.
    static auto *const manager = new Ref<KROnscreenImageMgr>([] {
        auto made = makeRef<KROnscreenImageMgr>();
        made->initializeBackgroundImageLoader();
        made->createReceivers();
        return made;
    }());
    return manager->get();
}
NSSize KRBookController::cutSheetPaperSize() { return cutSheet().paperSize; }
void KRBookController::setCutSheetPaperSize(NSSize size)
{
    if (size.width > 0 && size.height > 0 && std::isfinite(size.width) && std::isfinite(size.height))
        cutSheet().paperSize = size;
}
NSRect KRBookController::cutSheetPhotoRect() { return cutSheet().photoRect; }
void KRBookController::setCutSheetPhotoRect(NSRect rect)
{
    const NSSize s = rect.size;
    if (s.width > 0 && s.height > 0 && std::isfinite(s.width) && std::isfinite(s.height) &&
        std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y))
        cutSheet().photoRect = rect;
}
int KRBookController::cutSheetPhotoLayout() { return cutSheet().photoLayout; }
void KRBookController::setCutSheetPhotoLayout(int layout) { cutSheet().photoLayout = layout; }

void KRBookController::_setup()
{
    if (sharedImageMgr()) return;
    auto manager = makeRef<KROnscreenImageMgr>();
    manager->initializeBackgroundImageLoader();
    manager->createReceivers();
    manager->setDelegate(this);
    gImageMgrDelegate = this;
    manager->linkReceivers(nullptr, db());
    sharedImageMgr() = manager;
}

void KRBookController::leaveSharedImageMgr()
{
    KROnscreenImageMgr *manager = imageMgr();
    if (!manager) return;
    manager->disableReceivers();
    if (gImageMgrDelegate != this) return;
    manager->setDelegate(nullptr);
    gImageMgrDelegate = nullptr;
}

// ---- Accessors

BookAlbum *KRBookController::album() const
{
    auto *window = dynamic_cast<ArchiveControllerHost *>(controller());
    return window ? dynamic_cast<BookAlbum *>(window->currentAlbum()) : nullptr;
}

AlbumInterface *KRBookController::currentAlbum() { return album(); }

ImageDB *KRBookController::db() const
{
    ImportArchiveController *window = controller();
    DBDocument *document = window ? window->document() : nullptr;
    return document ? document->db() : nullptr;
}

KRTemplate *KRBookController::bookTemplate() const
{
    KRBook *project = book();
    return project ? project->bookTemplate() : nullptr;
}

Ref<NSString> KRBookController::title() const
{
    KRBook *project = book();
    BookAlbum *owner = project ? project->album() : nullptr;
    return owner ? owner->name() : nullptr;
}

NSUInteger KRBookController::pageCount() const
{
    KRBook *project = book();
    return project ? project->pageCount() : 0;
}

// ---- Loading

int KRBookController::productKindOfTheme(KRTemplate *theme) {
    if (!theme) return kBookProduct;
    const int code = theme->productTypeCode();
    if (code == 3 || code == 12) return kCalendarProduct;
    if (code == 4 || code == 5 || code == 9 || code == 10) return kCardProduct;
    if (code == 1) return kCutSheetProduct;
    return kBookProduct;
}

void KRBookController::loadCurrentBookProductType()
{
    BookAlbum *current = album();
    if (!current || current->book()) return;
    if (current->group() & kPrintAlbumGroupBit) current->setProductType(kCutSheetProduct);
    else current->setProductType(productKindOf(selectedTheme().get()));
}

Ref<KRBook> KRBookController::makeProjectForAlbum(BookAlbum *current)
{
    Ref<KRTemplate> theme;
    if (current->isCutSheetProduct()) {
        theme = firstTheme(&KRTemplate::cutSheetThemeCategories, &KRTemplate::availableThemesForCutSheetCategory);
    } else if (current->isSlideshowProduct()) {
        theme = firstTheme(&KRTemplate::slideshowThemeCategories, &KRTemplate::availableThemesForSlideshowCategory);
        if (!theme) return nullptr;  // no slideshow theme: no project
    } else {
        theme = selectedTheme();
        const int kind = productKindOf(theme.get());
        if (kind == kCalendarProduct || kind == kCardProduct) setProductType(kind);
        current->setProductType(kind == kCalendarProduct || kind == kCardProduct ? kind : kBookProduct);
        if (kind == kCalendarProduct && theme) theme->setMinimumPageCount(2 * clampedCalendarMonths() + 1);
        if (theme) theme->setThemeFlexerEnabled(mThemeFlexerEnabled);
    }
    Ref<KRBook> made = KRBook::initWithAlbum(current, theme.get());
    if (!current->isCutSheetProduct() && !current->isSlideshowProduct()) {
        if (theme) theme->setThemeFlexerEnabled(false);
        setThemeFlexerEnabled(false);
    }
    if (current->isCutSheetProduct()) {
        made->setBookSize(cutSheetPaperSize(), true);
        if (auto *print = dynamic_cast<PrintAlbum *>(current)) print->setPhotoLayoutPreference(cutSheetPhotoLayout());
    }
    return made;
}

// The months the settings ask of a new calendar, the field and stepper held to 12 to 24.
int KRBookController::clampedCalendarMonths()
{
    NSTextField *field = calendarNumberMonthsField();
    NSStepper *stepper = calendarNumberMonthsStepper();
    const int asked = field ? field->intValue() : kFewestMonths;
    const int months = std::clamp(asked, kFewestMonths, kMostMonths);
    if (months != asked) {
        if (field) field->setIntValue(months);
        if (stepper) stepper->setIntValue(months);
    }
    return months;
}

// A blank page before every inside page makes a single-sided book double-sided.
void KRBookController::convertSingleSidedBook(KRBook *project)
{
    KRTemplate *theme = project->bookTemplate();
    KRPage *first = project->firstInsidePage();
    KRPage *last = project->lastInsidePage();
    if (!theme || !first || !last) return;
    for (NSInteger i = project->indexOfPage(first); i >= 0 && i <= project->indexOfPage(last); i += 2) {
        Ref<KRPage> blank = theme->blankPlaceholderPage();
        if (!blank) break;
        project->addPage(KRPage::initWithPage(blank.get(), project), static_cast<NSUInteger>(i));
    }
    project->setDoubleSided(true);
    NSRunAlertPanel(KRBookLocalized("BookSingleSidedConversionMessage"), NSString::string(), KRBookLocalized("OK"),
                    nullptr, nullptr);
}

void KRBookController::showUpgradeNotes(BookAlbum *current, KRBook *project)
{
    if (!project->isBookProduct()) return;
    const int code = project->bookTemplate() ? project->bookTemplate()->productTypeCode() : 0;
    if (current->hasUpgradeMessage(2) || current->hasUpgradeMessage(1)) {
        if (code == 6) alertIfKnown("BKHardcoverConversionMessage");
        current->removeUpgradeMessage(2);
    }
    if (current->hasUpgradeMessage(1)) {
        if (code == 7) alertIfKnown("BKLargeSoftcoverConversionMessage");
        else if (code != 6) alertIfKnown("BKSoftcoverConversionMessage");
        current->removeUpgradeMessage(1);
    }
}

bool KRBookController::hasCutSheetThemes()
{
    Ref<NSArray> categories = KRTemplate::cutSheetThemeCategories();
    return categories && categories->count() > 0;
}

bool KRBookController::hasPrintThemes()
{
    // Asked in this order; the first list with a category answers.
    for (Ref<NSArray> (*categories)() :
         {&KRTemplate::hardcoverThemeCategories, &KRTemplate::softcoverThemeCategories,
          &KRTemplate::calendarThemeCategories, &KRTemplate::cardThemeCategories,
          &KRTemplate::cutSheetThemeCategories}) {
        Ref<NSArray> list = categories();
        if (list && list->count() > 0) return true;
    }
    return false;
}

BookProject *KRBookController::heldProject() { return book(); }

bool KRBookController::loadCurrentBook()
{
    BookAlbum *current = album();
    KRBook *held = book();
    if (held && mBookInterfaceDidLoad && current && current->bookIfLoaded() == held) return true;
    setBook(nullptr);
    mBookInterfaceDidLoad = false;
    if (!current) return false;

    Ref<KRBook> made;
    if (!current->book()) {
        made = makeProjectForAlbum(current);
        if (made) postContentsChangedForEveryPage(made.get());
    }
    KRBook *project = dynamic_cast<KRBook *>(current->book());
    setBook(project);
    if (!project || !current->hasValidTheme()) {
        mBookInterfaceDidLoad = false;
        return false;
    }
    project->setAlbum(current);
    if (ImageDB *library = db()) project->setDB(library);
    // A book's pages face each other; a slideshow made from its sheet comes
    // here as a book album too, and its slides are never double-sided.
    if (current->isBookProduct() && project->isBookProduct() && !project->isDoubleSided())
        convertSingleSidedBook(project);

    // A contact sheet's cells take the size of its first grid's cells.
    if (project->themeIsContactSheet() && project->defaultContactSheetCellSize().width == 0 &&
        project->defaultContactSheetCellSize().height == 0 && project->firstPage()) {
        KRPage::Elements grids = project->firstPage()->gridElements();
        auto *grid = grids.empty() ? nullptr : dynamic_cast<KRGridElement *>(grids.front().get());
        if (grid && grid->numberOfColumns() > 0 && grid->numberOfRows() > 0)
            project->setDefaultContactSheetCellSize(NSMakeSize(grid->size().width / grid->numberOfColumns(),
                                                               grid->size().height / grid->numberOfRows()));
    }
    mViewStylePref = project->defaultViewMode();
    if (KRBookView *view = bookView()) view->resizeFrameFromSizeIncrement(project->defaultZoomLevel());
    const int kind = productKindOf(project);
    setProductType(kind);
    current->setProductType(kind);
    installToolbarForProductType(kind);
    // The loading view gives the pages their place back before the shelf
    // goes beside them (a shelf is placed only beside views in the window).
    _removeProgress();
    placeShelfForProductType(kind);
    _shelfViewSizeChanged(nullptr);

    setCurrentPage(project->pageAtIndex(project->indexOfLastViewedPage()), false, true);
    if (KRUnplacedPhotoView *shelf = activePhotoShelf()) shelf->setBookAlbum(current);
    if (project->thumbViewShowing()) _showPageThumbView(false);
    else _showUnplacedPhotosView(false);
    toggleCardPlacardVisible();
    const NSSize size = project->bookSize();
    if (mBookWidthText) mBookWidthText->setDoubleValue(size.width / 72);
    if (mBookHeightText) mBookHeightText->setDoubleValue(size.height / 72);
    project->resizedImageCheck();
    rebuildView(nullptr);
    if (made) postContentsChangedForEveryPage(made.get());
    if (kind == kCutSheetProduct)
        if (auto *print = dynamic_cast<PrintAlbum *>(current)) {
            setCutSheetPhotoRect(print->photoRect());
            setCutSheetPaperSize(print->paperSize());
        }
    showUpgradeNotes(current, project);
    current->saveBookToDatabase();
    if (kind == kBookProduct) {
        preloadMapRegions();
        project->recenterMapElements(false);
    }
    mBookInterfaceDidLoad = true;
    _handleAddedPhotos();
    return true;
}

void KRBookController::installToolbarForProductType(int kind)
{
    switch (kind) {
    case kCalendarProduct: return _installCalendarToolbar();
    case kCardProduct: return _installCardToolbar();
    case kCutSheetProduct: return _installPrintingToolbar();
    case kSlideshowProduct: return _installSlideshowToolbar();
    default: return _installBookToolbar();
    }
}

// ---- Rebuild from the photos

void KRBookController::recreateBook(bool)
{
    KRBook *project = book();
    BookAlbum *current = album();
    if (!project || !current) return;
    setAutoPageRotationEnabled(true);
    Ref<KRBook> keep(project);
    auto scratch = makeRef<BookAlbum>();
    if (BookAlbum *owner = project->album())
        for (Key key : owner->photoKeys()) scratch->addPhoto(key, false);
    Ref<KRTemplate> theme(project->bookTemplate());
    if (theme) theme->setCustomCyclePage(nullptr);
    Ref<KRBook> rebuilt = KRBook::initWithAlbum(scratch.get(), theme.get());
    rebuilt->setAlbum(scratch.get());
    const bool contactSheet = theme && theme->isContactSheet();
    rebuilt->setBookSize(contactSheet ? cutSheetPaperSize() : cutSheetPhotoRect().size, true);
    const NSSize paper = cutSheetPaperSize();
    const NSSize photo = cutSheetPhotoRect().size;
    const bool embed = !contactSheet && photo.width > 0 && photo.height > 0 &&
                       (paper.width != photo.width || paper.height != photo.height);
    Ref<KRBook> given = embed ? KRBook::bookWithEmbeddedBook(rebuilt.get(), paper, cutSheetPhotoRect(),
                                                             cutSheetPhotoLayout())
                              : rebuilt;
    if (embed) given->setAlbum(scratch.get());
    current->setBook(given.get());
    setBook(dynamic_cast<KRBook *>(current->bookIfLoaded()));
    if (theme) theme->setCustomCyclePage(nullptr);
    bookPagesWereRebuilt();
    if (KRBook *now = book()) setCurrentPage(now->pageAtIndex(0), false, true);
    setAutoPageRotationEnabled(false);
    rebuildView(nullptr);
    if (auto *print = dynamic_cast<PrintAlbum *>(current)) setPrintAlbumInfo(print);
}

void KRBookController::setPrintAlbumInfo(PrintAlbum *print)
{
    if (!print) return;
    print->setTheme(id(selectedTheme()));
    print->setPaperSize(cutSheetPaperSize());
    print->setPhotoRect(cutSheetPhotoRect());
}

// ---- Forced saves (debugging commands)

KR_METHODS(KRBookController)
{
    cls.addMethod("triggerWriteAndDeleteBook:", &KRBookController::triggerWriteAndDeleteBook);
    cls.addMethod("triggerWriteAndPurgeBook:", &KRBookController::triggerWriteAndPurgeBook);
}

BookAlbum *KRBookController::forceSave()
{
    // The album shown now is the one saved, whatever the window shows next.
    BookAlbum *shown = album();
    auto *window = dynamic_cast<ArchiveControllerHost *>(controller());
    if (AlbumMgr *albums = window ? window->albumMgr() : nullptr) window->selectAlbum(albums->archiveAlbum());
    NSLogString("**** FORCING A SAVE ****"_ns);
    if (shown) {
        KRLibraryTransaction transaction(shown->db(), true);
        shown->markAsModified();
    }
    return shown;
}

void KRBookController::triggerWriteAndDeleteBook(const id &) { forceSave(); }

void KRBookController::triggerWriteAndPurgeBook(const id &)
{
    Ref<BookAlbum> saved(forceSave());
    if (!saved) return;
    std::this_thread::sleep_for(kForcedPurgeDelay);
    saved->_idleBookPurge();
}
