// The library window's own buttons in step with what it shows: the
// new-album, rotate and full-screen buttons and the size slider, whether
// edit mode and print projects may be entered, and the Option key's turn of
// the rotate and new-album buttons.
#include "Archive/window/ArchiveController.h"

#include "Album/AlbumMgr.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSImage.h"
#include "ui/controls/KestroExtensions.h"
#include "ui/controls/KRMagnifierHost.h"

namespace {

constexpr float kCollapsedShare = 1.1920929e-7f;
constexpr Key kNoFullScreenAlbumKey = 999023;  // the photos being imported

// Albums that offer no full screen.
constexpr uint64_t kMountedNoFullScreen = kCameraGroup | kImportGroup | kTrashGroup;
constexpr uint64_t kNoFullScreen = kTrashGroup | kImportGroup | kBookGroup | kSlideshowGroup | kPrinterGroup;

Ref<NSImage> art(const char *name) { return NSImage::imageNamed(NSString::stringWithUTF8String(name)); }

// The normal and pressed images when enabled, the disabled one otherwise.
void showButtonArt(NSButton *button, const char *normal, const char *pressed, const char *disabled)
{
    if (!button)
        return;
    if (button->isEnabled()) {
        button->setImage(art(normal));
        button->setAlternateImage(art(pressed));
    } else {
        button->setImage(art(disabled));
    }
}

bool rotatesClockwise() { return NSUserDefaults::standardUserDefaults()->boolForKey("RotateClockwise"_ns); }

}  // namespace

void ArchiveController::configureControlsToActive(bool active)
{
    Album *album = currentAlbum();
    const bool visible = album && album->visibleCount() != 0;
    const bool editable = active && album && album->count() != 0 && album->allowsModification();
    auto inGroup = [album](uint64_t groups) { return album && album->isInGroup(groups); };
    NSButton *newAlbum = mNewAlbumButton.get();
    if (newAlbum)
        newAlbum->setEnabled(!inGroup(kTrashGroup) && !mCurrentAlbumIsMountedAlbum);
    _configureNewAlbumButton();
    if (NSButton *newSmartAlbum = mNewSmartAlbumButton.get())
        newSmartAlbum->setEnabled(!mCurrentAlbumIsMountedAlbum && editable);
    if (mCurrentAlbumIsMountedAlbum) {
        mEnableEditMode = visible;
        if (mRotateImageButton)
            mRotateImageButton->setEnabled(false);
        if (mFullScreenButton)
            mFullScreenButton->setEnabled(!inGroup(kMountedNoFullScreen));
        mEnableBookMode = !inGroup(kDPAPGroup) && editable;
    } else {
        mEnableEditMode = mEnableBookMode = visible;
        if (visible) {
            const bool candidate = album->allowsModification() || album->isReadOnlyRootArchive() ? editable : true;
            mEnableBookMode = (mAlbumView ? mAlbumView->selectedAlbums().size() : 0) < 2 && candidate;
        }
        if (mRotateImageButton)
            mRotateImageButton->setEnabled(editable);
        if (mFullScreenButton)
            mFullScreenButton->setEnabled(!inGroup(kNoFullScreen) && !(album && album->key() == kNoFullScreenAlbumKey));
    }
    _configureFullScreenButton();
    // The size controls: off while the shown mode's magnifier is up.
    KRViewController *display = currentDisplay();
    KRMagnifierHost *magnifier = display ? display->magnifyController() : nullptr;
    const bool magnifying = magnifier && magnifier->isActive();
    if (mThumbnailSizer)
        mThumbnailSizer->setEnabled(!magnifying && display && display->supportsResizeSlider());
    if (newAlbum)
        newAlbum->setEnabled(!magnifying);
    _configureNewAlbumButton();
}

void ArchiveController::_configureNewAlbumButton()
{
    NSButton *button = mNewAlbumButton.get();
    if (!button)
        return;
    const bool smart = mOptionKeyWasDown;
    button->setToolTip(StringUtil::localizedString(smart ? "AddSmartAlbumToolTip"_ns : "AddAlbumToolTip"_ns));
    if (smart)
        showButtonArt(button, "button_addsmart-N", "button_addsmart-P", "button_addsmart-D");
    else
        showButtonArt(button, "button_addalbum-N", "button_addalbum-P", "button_addalbum-D");
}

void ArchiveController::_configureFullScreenButton()
{
    showButtonArt(mFullScreenButton.get(), "Button_EnterFS-N", "Button_EnterFS-P", "Button_EnterFS-D");
}

void ArchiveController::showRotateDirection(bool clockwise)
{
    if (!mRotateImageButton)
        return;
    mRotateImageButton->setImage(art(clockwise ? "button_rotateCW-N" : "button_rotateCCW-N"));
    mRotateImageButton->setAlternateImage(art(clockwise ? "button_rotateCW-P" : "button_rotateCCW-P"));
}

void ArchiveController::_modifiersChanged(NSNotification *)
{
    const bool down = PreferenceKeys::optionKeyDown();
    if (down == mOptionKeyWasDown)
        return;
    mOptionKeyWasDown = down;
    showRotateDirection(down ? !rotatesClockwise() : rotatesClockwise());
    _configureNewAlbumButton();
}

int ArchiveController::_infoSplitViewPosition()
{
    return mInfoSplitView && getSplitPercentage(mInfoSplitView.get()) > kCollapsedShare ? 1 : -1;
}

// ---- The albums chosen in the source list

bool ArchiveController::isDPAPAlbumSelection()
{
    const NSClass *shared = NSClassFromString("DPAPAlbum");  // the sharing client's albums, above this layer
    if (!shared || !mAlbumView)
        return false;
    for (const Ref<Album> &album : mAlbumView->selectedAlbums())
        if (album && album->isKindOfClass(shared))
            return true;
    return false;
}

void ArchiveController::selectedAlbumsHasSlideshows(bool *hasSlideshows, bool *hasBooks)
{
    bool slideshows = false, books = false;
    for (const Ref<Album> &album : mAlbumView ? mAlbumView->selectedAlbums() : AVAlbums{}) {
        slideshows = slideshows || (album && album->isInGroup(kSlideshowGroup));
        books = books || (album && album->isInGroup(kBookGroup));
    }
    if (hasSlideshows)
        *hasSlideshows = slideshows;
    if (hasBooks)
        *hasBooks = books;
}
