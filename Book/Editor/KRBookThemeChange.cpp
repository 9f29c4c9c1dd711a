// Putting the open project onto another theme (and with it, maybe, another
// product): the project model lays the pages out again; the editor shows its
// loading view meanwhile, drops the in-place editors and the zoom, makes the
// project double-sided, refills cut sheets from the album's photos and tells
// the album's receivers that the project changed as a whole. Page numbers of
// earlier undo entries mean other pages afterwards, so the undo stack starts
// anew.
#include "Book/Editor/KRBookController.h"

#include "Album/Album.h"
#include "Album/AlbumKinds.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/Foundation/NSValue.h"
#include "model/KRPhotoList.h"
#include "support/MessageChannel.h"

#include <memory>

namespace {

// The project's settings change with its notifications off.
void makeDoubleSidedQuietly(KRBook *project)
{
    const bool active = project->notificationIsActive();
    project->setNotificationActive(false);
    project->setDoubleSided(true);
    project->setNotificationActive(active);
}

}  // namespace

bool KRBookController::prepareThemeConversion(KRTemplate *theme, bool &force)
{
    KRBook *project = book();
    if (!project || !theme) return false;
    const bool wire = bookCategoryIsWirebound();
    KRTemplate *current = project->bookTemplate();
    if (current && StringUtil::sameText(theme->bundleName(), current->bundleName()) && wire == project->isWireBound())
        return false;
    theme->setWireBound(wire);
    force = wire != project->isWireBound();
    return true;
}

// The steps both conversions begin with, up to the new theme's layout.
void KRBookController::beginThemeConversion(KRBook *project, KRTemplate *theme, int productType, bool force)
{
    mProductType = productType;
    _installProgress();
    project->setIsSwitchingThemes(true);
    if (KRBookView *view = bookView()) view->havePageViewsRemoveEditors();
    setSizeIncrement(0);
    project->setTemplate(theme, force);
    if (project->isCardProduct() && project->firstPage() && project->lastPage())
        project->ensurePage(project->lastPage(), project->firstPage()->pageType());
}

void KRBookController::endThemeConversion(KRBook *project, KRTemplate *theme)
{
    if (BookAlbum *owner = project->album())
        MessageSenderSend(owner->messageSender(), kMsgDone, reinterpret_cast<SupportWord>(static_cast<Album *>(owner)), 0,
                          0);
    project->setIsSwitchingThemes(false);
    _removeProgress();
    // The flexer request is dropped on the theme and on the editor.
    theme->setThemeFlexerEnabled(false);
    setThemeFlexerEnabled(false);
}

// Every sheet is made anew from the photos of the album shown (the
// project's own album when the main window shows none); an album of no
// library has no photo records to give, and the project's list stands in.
void KRBookController::fillCutSheets(KRBook *project, KRTemplate *theme)
{
    BookAlbum *owner = album() ? album() : project->album();
    std::unique_ptr<KRPhotoList> photos(owner && owner->db() ? owner->unsortedArray() : nullptr);
    theme->fillBook(project, photos ? photos.get() : project->photoList(), owner && owner->onePhotoPerPage(), true,
                    true);
}

// The library window's request: anything but a theme changes nothing.
void KRBookController::applyThemeConversion(NSObject *theme, int productType)
{
    if (auto *template_ = dynamic_cast<KRTemplate *>(theme))
        applyThemeConversion(template_, productType);
}

void KRBookController::applyThemeConversion(KRTemplate *theme, int productType)
{
    bool force = false;
    if (!prepareThemeConversion(theme, force)) return;
    Ref<KRBook> project(book());
    Ref<KRTemplate> keep(theme);
    bookPagesWereRebuilt();
    beginThemeConversion(project.get(), theme, productType, force);
    makeDoubleSidedQuietly(project.get());
    if (project->isCutSheetProduct()) fillCutSheets(project.get(), theme);
    endThemeConversion(project.get(), theme);
    loadCurrentBook();
}

void KRBookController::_changeTheme(KRTemplate *theme, int productType)
{
    bool force = false;
    if (!prepareThemeConversion(theme, force)) return;
    Ref<KRBook> project(book());
    Ref<KRTemplate> keep(theme);
    bookPagesWereRebuilt();
    registerUndoForBookWithActionName(KRBookLocalized("BKChangeTheme"));
    beginThemeConversion(project.get(), theme, productType, force);
    if (KRUnplacedPhotoView *shelf = activePhotoShelf()) shelf->setBookAlbum(album() ? album() : project->album());
    toggleCardPlacardVisible();
    makeDoubleSidedQuietly(project.get());
    setCurrentPage(project->firstPage(), true, true);
    _resetSettingsPanel();
    if (!project->isDoubleSided() && productType != kCutSheetProduct) selectSinglePageView(nullptr);
    if (project->isCutSheetProduct()) {
        fillCutSheets(project.get(), theme);
        setCurrentPage(project->firstPage(), true, false);
    }
    rebuildView(nullptr);
    endThemeConversion(project.get(), theme);
}

void KRBookController::_ensureLoadedComplete(KRTemplate *theme, NSInteger returnCode, const id &contextInfo)
{
    if (returnCode != 1) return;
    Ref<NSNumber> kind = kr_cast<NSNumber>(contextInfo);
    _changeTheme(theme, kind ? kind->intValue() : kBookProduct);
}
