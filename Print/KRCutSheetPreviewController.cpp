#include "Print/KRCutSheetPreviewController.h"

#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/CachedBundle.h"
#include "Book/Theme/KRTemplate.h"
#include "images/KROnscreenImageMgr.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableView.h"
#include "ui/controls/ArchiveControllerHost.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRCutSheetPreviewController, KRBookController)

KR_METHODS(KRCutSheetPreviewController)
{
    cls.addMethod("selectPreviousPage:", &KRCutSheetPreviewController::selectPreviousPage);
    cls.addMethod("selectNextPage:", &KRCutSheetPreviewController::selectNextPage);
    cls.addMethod("themeSelectionChanged:", &KRCutSheetPreviewController::themeSelectionChanged);
}

namespace {

// The layout: the book scroll view over the page label and the two page buttons.
constexpr NSRect kArea{{0, 0}, {280, 272}};
constexpr CGFloat kLabelHeight = 22;
constexpr NSRect kLabelFrame{{0, 0}, {220, 20}};
constexpr NSRect kPreviousFrame{{222, 0}, {28, 20}};
constexpr NSRect kNextFrame{{252, 0}, {28, 20}};

bool isSquare(NSSize size) { return size.width == size.height; }

bool isZero(NSSize size) { return size.width == 0 && size.height == 0; }

bool sameSize(NSSize a, NSSize b) { return a.width == b.width && a.height == b.height; }

// Embedding is needed when the photo is not the whole paper and has a size.
bool needsEmbedding(NSSize paper, NSSize photo) { return !sameSize(paper, photo) && !isZero(photo); }

bool isWide(NSSize size) { return size.width > size.height; }

bool isTall(NSSize size) { return size.height > size.width; }

// The photo layout the project's print album prefers; 1 (several photos a sheet) without one.
int photoLayoutOf(KRBook *project)
{
    auto *print = project ? kr_cast<PrintAlbum>(static_cast<Album *>(project->album())) : nullptr;
    return print ? print->photoLayoutPreference() : KRBook::kSeveralPagesPerSheet;
}

// The sheets of paper holding the prints, on the prints' library and photos.
Ref<KRBook> embeddedBook(KRBook *inner, NSSize paper, NSRect photoRect, int layout)
{
    Ref<KRBook> outer = KRBook::bookWithEmbeddedBook(inner, paper, photoRect, layout);
    outer->setDB(inner->db());
    outer->setPhotoList(inner->photoList());
    return outer;
}

Ref<NSButton> pageButton(NSView *parent, NSRect frame, const char *title, NSObject *target, const char *action)
{
    auto button = makeRef<NSButton>(frame);
    button->setBezelStyle(NSRoundedBezelStyle);
    button->setTitle(NSString::stringWithUTF8String(title));
    button->setTarget(target);
    button->setAction(SEL(action));
    parent->addSubview(button);
    return button;
}

}  // namespace

KRCutSheetPreviewController::~KRCutSheetPreviewController()
{
    // Only a preview that was set up asked the shared secondary manager.
    if (loadNibDone()) {
        KROnscreenImageMgr *manager = secondaryImageMgr();
        if (manager->delegate() == static_cast<KRImageMgrDelegate *>(this)) manager->setDelegate(nullptr);
    }
    KRBookController::setBook(nullptr);
    mRetainedBook = nullptr;
    if (mLocalPrintAlbum) {
        mLocalPrintAlbum->setBook(nullptr);
        mLocalPrintAlbum->prepareForRelease();
    }
    mLocalPrintAlbum = nullptr;
}

// ---- The project and its photos

void KRCutSheetPreviewController::setBook(KRBook *project)
{
    Ref<KRBook> keep(project);
    KRBookController::setBook(project);
    mRetainedBook = keep;
    showPageLabel(1, project ? project->pageCount() : 0);
}

PrintAlbum *KRCutSheetPreviewController::localPrintAlbum()
{
    if (!mLocalPrintAlbum) mLocalPrintAlbum = makeRef<PrintAlbum>();
    return mLocalPrintAlbum.get();
}

void KRCutSheetPreviewController::setArchiveController(ArchiveControllerHost *controller)
{
    setController(controller);
}

bool KRCutSheetPreviewController::loadCurrentBook()
{
    KRBook *project = book();
    if (!project) return false;
    setCurrentPage(project->pageAtIndex(project->indexOfLastViewedPage()), false, true);
    rebuildView(nullptr);
    return true;
}

// ---- The panel's controls

KRBookController *KRCutSheetPreviewController::panelOwner()
{
    KRBookController *main = mainController();
    return main && main != this ? main : nullptr;
}

void KRCutSheetPreviewController::selectPaperSize(const id &sender)
{
    if (KRBookController *main = panelOwner()) main->KRBookController::selectPaperSize(sender);
}

void KRCutSheetPreviewController::selectPaperType(const id &sender)
{
    if (KRBookController *main = panelOwner()) main->KRBookController::selectPaperType(sender);
}

void KRCutSheetPreviewController::selectPhotoSize(const id &sender)
{
    if (KRBookController *main = panelOwner()) main->KRBookController::selectPhotoSize(sender);
    recreateBook(true);
}

void KRCutSheetPreviewController::themeSelectionChanged(const id &sender)
{
    if (KRBookController *main = panelOwner()) main->updateCutSheetThemeControls(sender);
    recreateBook(true);
}

void KRCutSheetPreviewController::selectPreviousPage(const id &sender)
{
    KRBookController::selectPreviousPage(sender);
    showPageLabel();
}

void KRCutSheetPreviewController::selectNextPage(const id &sender)
{
    KRBookController::selectNextPage(sender);
    showPageLabel();
}

// ---- The page label

void KRCutSheetPreviewController::showPageLabel()
{
    KRBook *project = book();
    const NSInteger index = project && currentPage() ? project->indexOfPage(currentPage()) : -1;
    showPageLabel(NSUInteger(std::max<NSInteger>(index, 0) + 1), project ? project->pageCount() : 0);
}

void KRCutSheetPreviewController::showPageLabel(NSUInteger page, NSUInteger count)
{
    if (!mPageCountLabel) return;
    mPageCountLabel->setStringValue(
        NSString::stringWithFormat(KRBookLocalized("BKCreatingBookPDFPages"), unsigned(page), unsigned(count)));
    mPageCountLabel->setNeedsDisplay(true);
}

// ---- Rebuilding the preview

Ref<KRTemplate> KRCutSheetPreviewController::selectedTheme()
{
    KRBookController *main = panelOwner();
    NSTableView *table = main ? main->cutSheetThemeTable() : nullptr;
    const NSInteger selected = table ? table->selectedRow() : -1;
    const NSUInteger row = selected < 0 ? 0 : NSUInteger(selected);
    Ref<NSArray> categories = KRTemplate::cutSheetThemeCategories();
    auto category = categories && categories->count() ? kr_cast<NSString>(categories->objectAtIndex(0)) : nullptr;
    Ref<NSArray> themes = category ? KRTemplate::availableThemesForCutSheetCategory(category) : nullptr;
    if (!themes || row >= themes->count()) return nullptr;
    auto bundle = kr_cast<CachedBundle>(themes->objectAtIndex(row));
    return bundle ? KRTemplate::initWithBundle(bundle) : nullptr;
}

void KRCutSheetPreviewController::recreateBook(bool rotate)
{
    Ref<KRBook> project(book());
    if (!project) return;
    const NSRect photoRect = cutSheetPhotoRect();
    const NSSize paper = cutSheetPaperSize();
    setAutoPageRotationEnabled(isSquare(photoRect.size) ? false : rotate);
    const int layout = photoLayoutOf(project.get());
    Ref<KRBookView> suspended(bookView());
    if (suspended) suspended->setDrawingSuspended(true);

    Ref<KRTemplate> theme = selectedTheme();
    if (theme) theme->setCustomCyclePage(nullptr);
    if (!theme) theme = Ref<KRTemplate>(KRTemplate::defaultPrintingTheme());
    PrintAlbum *local = localPrintAlbum();
    if (theme) {
        // The private album is no library's: its photos come from the shown project's library.
        Ref<KRBook> inner = KRBook::initWithAlbum(local, theme.get(), project->db());
        inner->setAlbum(local);
        const bool contactSheet = theme->isContactSheet();
        inner->setBookSize(contactSheet ? paper : photoRect.size, true);
        Ref<KRBook> shown = inner;
        if (!contactSheet && needsEmbedding(paper, photoRect.size)) {
            shown = embeddedBook(inner.get(), paper, photoRect, layout);
            local->setBook(shown.get());
            shown->setAlbum(local);
        }
        setBook(shown.get());
        setCurrentPage(shown->pageAtIndex(0), false, true);
        showPageLabel();
    }
    // Without any cut-sheet theme the preview keeps what it showed.
    if (suspended) suspended->setDrawingSuspended(false);
    setAutoPageRotationEnabled(false);
    rebuildView(nullptr);
}

Ref<KRBook> KRCutSheetPreviewController::relayoutBook(KRBook *project, KRTemplate *given, int layout)
{
    if (!project) return nullptr;
    const NSRect photoRect = cutSheetPhotoRect();
    const NSSize paper = cutSheetPaperSize();
    setAutoPageRotationEnabled(false);
    Ref<KRTemplate> theme(given ? given : KRTemplate::defaultPrintingTheme());
    if (!theme) return nullptr;
    BookAlbum *owner = project->album();
    Ref<KRBook> inner = KRBook::initWithAlbum(owner, theme.get(), project->db());
    inner->setAlbum(owner);

    const bool contactSheet = theme->isContactSheet();
    NSSize size = contactSheet ? paper : photoRect.size;
    if (KRPage *cycle = theme->customCyclePage()) {
        const NSSize design = cycle->pageSize();
        if ((isWide(design) && isTall(size)) || (isTall(design) && isWide(size))) std::swap(size.width, size.height);
    }
    inner->setBookSize(size, true);
    if (contactSheet || !needsEmbedding(paper, photoRect.size)) return inner;
    // The sheets turn to hold the most photos while they are made.
    setAutoPageRotationEnabled(true);
    Ref<KRBook> outer = embeddedBook(inner.get(), paper, NSMakeRect(0, 0, size.width, size.height), layout);
    setAutoPageRotationEnabled(false);
    return outer;
}

// ---- Layout and set-up

void KRCutSheetPreviewController::_loadNib()
{
    mParentView = makeRef<NSView>(kArea);
    mParentView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    auto scroll = makeRef<NSScrollView>(
        NSMakeRect(0, kLabelHeight, kArea.size.width, kArea.size.height - kLabelHeight));
    scroll->setHasVerticalScroller(true);
    scroll->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    auto document = makeRef<KRBookView>(NSMakeRect(0, 0, scroll->contentSize().width, scroll->contentSize().height));
    document->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    document->setController(this);
    scroll->setDocumentView(document);
    mParentView->addSubview(scroll);
    setBookScrollView(scroll.get());
    mMainView = scroll;

    mPageCountLabel = makeRef<NSTextField>(kLabelFrame);
    mPageCountLabel->setEditable(false);
    mPageCountLabel->setBordered(false);
    mPageCountLabel->setDrawsBackground(false);
    mParentView->addSubview(mPageCountLabel);
    pageButton(mParentView.get(), kPreviousFrame, "<", this, "selectPreviousPage:");
    pageButton(mParentView.get(), kNextFrame, ">", this, "selectNextPage:");
    awakeFromNib();
}

void KRCutSheetPreviewController::awakeFromNib()
{
    NSScrollView *scroll = bookScrollView();
    setInstalledBookView(scroll ? dynamic_cast<KRBookView *>(scroll->documentView()) : nullptr);
    makeProductViews(true);
    if (scroll) scroll->setDocumentView(Ref<NSView>(bookView()));
    secondaryImageMgr()->setDelegate(this);
}
