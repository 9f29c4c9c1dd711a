// The library window's undoable changes of the chosen photos: their rating,
// and their removal from the shown album.
#include "Archive/window/ArchiveController.h"
#include "Archive/window/ArchivePhotoLists.h"

#include "Album/Album.h"
#include "Browser/grid/PhotoViewer.h"
#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "model/KRHolders.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSControl.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"
#include "ui/controls/ActionIndicator.h"

#include <algorithm>
#include <memory>

using namespace archive_commands;

namespace {

constexpr double kRatingBadgeSeconds = 0.75;

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

// The photos of a held selection (its events' and people's too), in selection order.
PhotoListPtr photosOf(const SLHolder *held)
{
    KRSelectionList *selection = held ? held->selectionList() : nullptr;
    return PhotoListPtr(selection ? KRSelectionListNewPhotoList(selection, false, 1, false) : KRPhotoListNew());
}

// The action name of a removal of `count` photos from the album.
const char *removalName(Album *album, size_t count)
{
    if (album && album->isInGroup(kTrashGroup))
        return "CommandRemoveImageFromTrash";
    return count >= 2 ? "CommandRemoveImagesFromAlbum" : "CommandRemoveImageFromAlbum";
}

}  // namespace

KR_METHODS(ArchiveController)
{
    cls.addMethod("applyRankingToSelection:", &ArchiveController::applyRankingToSelection);
    cls.addMethod("rotateImage:", &ArchiveController::rotateImage);
}

// ---- Rating

void ArchiveController::applyRankingToSelection(const id &sender)
{
    auto *item = kr_cast<NSMenuItem>(sender.get());
    auto *control = kr_cast<NSControl>(sender.get());
    setRankForSelection(int16_t(item ? item->tag() : control ? control->tag() : 0));
}

void ArchiveController::setRankForSelection(int rank)
{
    Ref<SLHolder> held = SLHolder::holdNoCopy(KRSelectionListNewFromPhotoListDelete(currentSelectionPhotoList()));
    auto originals = NSMutableArray::arrayWithCapacity(NSUInteger(KRSelectionListCount(held->selectionList())));
    if (NSUndoManager *undo = documentUndoManager()) {
        KRWeak<ArchiveController> self(this);
        undo->registerUndo(this, [self, held, originals, rank] {
            if (ArchiveController *controller = self.get())
                controller->_undoSetRankingForSelection(held, originals, rank);
        });
        undo->setActionName(localized("CommandSetRanking"));
    }
    PhotoListPtr photos = photosOf(held.get());
    photos->beginWriteTransactions();
    for (KRPhotoInfo *photo : photos->photos()) {
        originals->addObject(NSNumber::numberWithShort(short(photo->rating())));
        photo->setRating(uint16_t(rank), true, false);
    }
    photos->endTransactions();
    NSNotificationCenter::defaultCenter()->postNotificationName("ACCurrentImageChangedNotification"_ns, id(this));
    KRViewController *display = currentDisplay();
    NSEvent *event = NSApp ? NSApp->currentEvent() : nullptr;
    if (display && display != _photoDisplay.get() && event && event->type() == NSKeyDown)
        if (NSView *view = display->mainView()) {
            Ref<NSImage> badge = NSImage::imageNamed(NSString::stringWithFormat("bezel-ranking_%d"_ns, rank));
            const NSRect frame = view->window() ? view->window()->convertRectToScreen(
                                                      view->convertRectToView(view->bounds(), nullptr))
                                                : view->frame();
            if (badge)
                KRShowActionIndicator(badge, kRatingBadgeSeconds,
                                      NSMakePoint(NSMidX(frame), NSMinY(frame) + NSHeight(frame) / 4),
                                      int(CGWindowLevelForKey(kCGStatusWindowLevelKey)), false);
        }
}

// Sets the rated photos' ratings: the saved ones (undo) or the rank (redo).
static void applyRatings(const SLHolder *held, const NSArray *originals, int rank, bool undoing)
{
    PhotoListPtr photos = photosOf(held);
    photos->beginWriteTransactions();
    NSUInteger index = 0;
    for (KRPhotoInfo *photo : photos->photos()) {
        auto *saved = originals && index < originals->count() ? kr_cast<NSNumber>(originals->objectAtIndex(index).get())
                                                               : nullptr;
        ++index;
        if (undoing && !saved)
            continue;
        photo->setRating(uint16_t(undoing ? saved->shortValue() : rank), true, false);
    }
    photos->endTransactions();
}

void ArchiveController::_undoSetRankingForSelection(const Ref<SLHolder> &held, const Ref<NSMutableArray> &originals,
                                                    int rank)
{
    applyRatings(held.get(), originals.get(), rank, true);
    if (NSUndoManager *undo = documentUndoManager()) {
        KRWeak<ArchiveController> self(this);
        undo->registerUndo(this, [self, held, originals, rank] {
            if (ArchiveController *controller = self.get())
                controller->_redoSetRankingForSelection(held, originals, rank);
        });
    }
    NSNotificationCenter::defaultCenter()->postNotificationName("ACCurrentImageChangedNotification"_ns, id(this));
}

void ArchiveController::_redoSetRankingForSelection(const Ref<SLHolder> &held, const Ref<NSMutableArray> &originals,
                                                    int rank)
{
    applyRatings(held.get(), originals.get(), rank, false);
    if (NSUndoManager *undo = documentUndoManager()) {
        KRWeak<ArchiveController> self(this);
        undo->registerUndo(this, [self, held, originals, rank] {
            if (ArchiveController *controller = self.get())
                controller->_undoSetRankingForSelection(held, originals, rank);
        });
    }
}

// ---- Rotation

void ArchiveController::rotateImage(const id &sender)
{
    auto *number = kr_cast<NSNumber>(sender.get());
    auto *item = kr_cast<NSMenuItem>(sender.get());
    auto *control = kr_cast<NSControl>(sender.get());
    float degrees = number ? float(number->intValue()) : item ? float(item->tag()) : control ? float(control->tag()) : 0;
    if (degrees == 0) {
        degrees = NSUserDefaults::standardUserDefaults()->boolForKey("RotateClockwise"_ns) ? -90 : 90;
        NSEvent *event = NSApp ? NSApp->currentEvent() : nullptr;
        if (event && (event->modifierFlags() & NSAlternateKeyMask))
            degrees = -degrees;
    }
    _doCommandRotateImagesByDegrees(degrees, nullptr, nullptr);
}

void ArchiveController::_doCommandRotateImagesByDegrees(float degrees, const id &state, KRPhotoList *given)
{
    if (auto *saved = kr_cast<NSDictionary>(state.get()))
        resetState(Ref<NSDictionary>(saved));
    PhotoListPtr photos(given ? KRPhotoListNewCopy(given) : currentSelectionPhotoList());
    if (NSUndoManager *undo = documentUndoManager()) {
        Ref<NSDictionary> now = stateDictionary();
        Ref<PLHolder> held = given ? PLHolder::hold(given) : nullptr;
        KRWeak<ArchiveController> self(this);
        undo->registerUndo(this, [self, degrees, now, held] {
            if (ArchiveController *controller = self.get())
                controller->_doCommandRotateImagesByDegrees(-degrees, id(now), held ? held->photoList() : nullptr);
        });
        undo->setActionName(localized(KRPhotoListCount(photos.get()) > 1 ? "CommandRotateImages" : "CommandRotateImage"));
    }
    photos->beginWriteTransactions();
    for (KRPhotoInfo *photo : photos->photos()) {
        if (photo->isMovie())
            continue;
        if (photo->originalIsRelinked(false)) {
            Ref<NSString> source = photo->originalPath(false, kKRPathResolve);
            if (!source || !FilePath::doesFileExist(source))
                continue;
        }
        photo->rotateBy(degrees, true);
    }
    KRViewController *display = currentDisplay();
    const bool browsing = display && (display == _photoDisplay.get() || display == _eventViewController.get());
    NSWindow *window = documentWindow();
    if (browsing && window && window->firstResponder() != static_cast<NSResponder *>(mAlbumView.get()))
        if (NSView *view = display->mainView())
            window->makeFirstResponder(view);
    photos->endTransactions();
}

// ---- Removal from the shown album

void ArchiveController::_doCommandRemoveImages(const Ref<NSDictionary> &state)
{
    KRLibraryStore *db = library();
    Album *shown = currentAlbum();
    if (!db || !shown)
        return;
    db->beginWriteTransaction();
    PhotoListPtr photos(currentSelectionPhotoList());
    resetState(state);
    shown = currentAlbum();
    auto *album = shown ? dynamic_cast<Album *>(shown->representedAlbum()) : nullptr;
    if (NSUndoManager *undo = documentUndoManager()) {
        Ref<NSDictionary> undoState = stateDictionary();
        KRWeak<ArchiveController> self(this);
        undo->registerUndo(this, [self, undoState] {
            if (ArchiveController *controller = self.get())
                controller->_undoCommandRemoveImages(undoState);
        });
        undo->setActionName(localized(removalName(album, size_t(KRPhotoListCount(photos.get())))));
    }
    KRPhotoListExpandStacks(photos.get());
    KRPhotoInfo *next = nullptr;
    if (PhotoViewer *grid = _photoDisplay && currentDisplay() == _photoDisplay.get() ? _photoDisplay->photoViewer()
                                                                                      : nullptr) {
        next = grid->whatIsNextImage();
        if (!next)
            next = grid->whatIsPrevImage();
    }
    if (album) {
        const std::vector<Key> keys = keysOf(photos.get());
        album->removeWithArray(keys);
        if (shown->sortOrder() == 0)
            shown->resort();
        if (auto *smart = dynamic_cast<FilterAlbum *>(shown)) {
            if (std::optional<std::vector<Key>> base = smart->basePhotos()) {
                std::erase_if(*base, [&keys](Key key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); });
                smart->setBasePhotos(std::move(base));
            }
            smart->reobserveAllNotifications();
        }
    }
    setSelection(next ? std::vector<KRPhotoInfo *>{next} : std::vector<KRPhotoInfo *>{});
    selectionChanged();
    if (KRViewController *edit = _editMgr.get(); edit && edit == currentDisplay() && mThumbnailSizer) {
        mThumbnailSizer->setDoubleValue(edit->sizeIncrement() * mThumbnailSizer->minValue());
        configureCutover();
    }
    photos.reset();
    db->endTransaction();
}

void ArchiveController::_undoCommandRemoveImages(const Ref<NSDictionary> &state)
{
    KRLibraryStore *db = library();
    if (!db)
        return;
    db->beginWriteTransaction();
    resetState(state);
    Ref<SLHolder> held = state ? kr_cast<SLHolder>(state->objectForKey("kSelection"_ns).get()) : nullptr;
    PhotoListPtr photos = photosOf(held.get());
    if (NSUndoManager *undo = documentUndoManager()) {
        Ref<NSDictionary> redoState = stateDictionary();
        KRWeak<ArchiveController> self(this);
        undo->registerUndo(this, [self, redoState] {
            if (ArchiveController *controller = self.get())
                controller->_doCommandRemoveImages(redoState);
        });
    }
    const std::vector<Key> chosen = keysOf(photos.get());
    KRPhotoListExpandStacks(photos.get());
    Album *shown = currentAlbum();
    auto *album = shown ? dynamic_cast<Album *>(shown->representedAlbum()) : nullptr;
    const std::vector<Key> keys = keysOf(photos.get());
    if (album)
        album->addWithArray(keys);
    updateStatus();
    if (auto *smart = dynamic_cast<FilterAlbum *>(shown)) {
        if (std::optional<std::vector<Key>> base = smart->basePhotos()) {
            for (Key key : keys)
                if (std::find(base->begin(), base->end(), key) == base->end())
                    base->push_back(key);
            smart->setBasePhotos(std::move(base));
        }
        smart->reobserveAllNotifications();
    }
    db->endTransaction();
    std::vector<KRPhotoInfo *> restored;
    for (Key key : chosen)
        if (KRPhotoInfo *photo = db->photoForKey(key))
            restored.push_back(photo);
    setSelection(restored);
}
