// What the shared image manager tells the editor (photos loaded and turned)
// and the shelf's placard size, kept in the user's defaults.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/Views/KRBookInspector.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Elements/KRPageElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "images/KROnscreenImageMgr.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <memory>

namespace {

const NSStringConstant kBookThumbSize{"BookThumbSize"};
const NSStringConstant kBookThumbSizePinned{"BookThumbSizePinned"};
constexpr int32_t kFullSize = 6;  // image kind of the full-size image

NSUserDefaults *defaults() { return NSUserDefaults::standardUserDefaults().get(); }

KRPageElement *firstHolderOf(KRBook *project, KRPhotoInfo *photo)
{
    for (KRPageElement *e : project->allHoleElements(true)) {
        KRPageElement *hole = e->holeElement();
        if (hole && KRPhotoInfoFromObject(hole->photoInfo()) == photo) return e;
    }
    return nullptr;
}

// Whether a photo frame's picture no longer has the size of the photo's full-size image.
bool frameNeedsRefill(KRPageElement *e, KRPhotoInfo *photo)
{
    auto *image = kr_cast<KRImageElement>(e);
    if (!image) return true;
    const KRImage *full = photo->image(kFullSize);
    const CGSize oriented = full ? full->size(true) : CGSize{0, 0};
    const NSSize now = image->imageSize();
    return now.width != oriented.width || now.height != oriented.height;
}

}  // namespace

// ---- The image manager's delegate

void KRBookController::loadedImage(KRFileImage *, KRPhotoInfo *)
{
    if (KRBookView *view = bookView()) view->setNeedsDisplay(true);
    if (mInspector) mInspector->updateImageViews();
}

void KRBookController::loadedFullResImage(KRFileImage *image, KRPhotoInfo *photo) { loadedImage(image, photo); }

// A turned photo is loaded afresh; the frame that holds it takes it again
// (or its page is laid out anew when the theme cannot keep the page for it),
// and a card's first page may ask for the theme of the other orientation.
void KRBookController::imageRotated(KRFileImage *, KRPhotoInfo *photo)
{
    if (!photo) return;
    if (KROnscreenImageMgr *images = imageMgr()) images->clearAllLoadedPhotosForInfo(photo);
    secondaryImageMgr()->clearAllLoadedPhotosForInfo(photo);
    Ref<KRBook> project(book());
    KRPageElement *e = project ? firstHolderOf(project.get(), photo) : nullptr;
    Ref<KRPage> page(e ? dynamic_cast<KRPage *>(e->parent()) : nullptr);
    if (!e || !page) {
        if (KRBookView *view = bookView()) view->updateDisplayForPage(currentPage());
        return;
    }
    Ref<KRPageElement> holder(e);
    const bool cardCover = project->isCardProduct() && project->pageAtIndex(0) == page.get();
    std::unique_ptr<KRPhotoList> onPage(project->imagesOnPage(page.get(), false));
    KRTemplate *theme = project->bookTemplate();
    if (theme && theme->canUsePage(page.get(), onPage.get())) {
        if (frameNeedsRefill(e, photo)) {
            page->setIsChanging(true);
            const id held = KRPhotoInfoObject(photo);
            e->createHole();
            e->fillHole(held);
            page->setIsChanging(false);
        }
        NSNotificationCenter::defaultCenter()->postNotificationName(BookPageContentsChanged, id(page.get()));
    } else {
        project->reflowPage(page.get(), true, false);
    }
    if (cardCover) reconsiderCardTheme(project.get(), photo);
    if (KRBookView *view = bookView()) view->updateDisplayForPage(currentPage());
}

void KRBookController::reconsiderCardTheme(KRBook *project, KRPhotoInfo *photo)
{
    KRTemplate *theme = project->bookTemplate();
    Ref<KRTemplate> best = project->bestThemeForCardBasedOnTheme(theme, photo);
    if (!best || best.get() == theme) return;
    KRBookView *view = bookView();
    if (view) view->havePageViewsRemoveEditors();
    project->setIsSwitchingThemes(true);
    project->setTemplate(best.get());
    project->setIsSwitchingThemes(false);
    if (view) view->resizePageViews(false);
}

// ---- The shelf's placard size

float KRBookController::placardSizePreference()
{
    if (defaults()->objectForKey(kBookThumbSize.str())) return defaults()->floatForKey(kBookThumbSize.str());
    return KRViewController::placardSizePreference();
}

void KRBookController::setPlacardSizePreference(float size)
{
    KRViewController::setPlacardSizePreference(size);
    defaults()->setFloat(size, kBookThumbSize.str());
}

bool KRBookController::placardSizePinnedPreference() { return defaults()->boolForKey(kBookThumbSizePinned.str()); }

void KRBookController::setPlacardSizePinnedPreference(bool pinned)
{
    KRViewController::setPlacardSizePinnedPreference(pinned);
    defaults()->setBool(pinned, kBookThumbSizePinned.str());
}
