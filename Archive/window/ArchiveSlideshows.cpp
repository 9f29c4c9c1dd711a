// The library window's instant slideshows: the chosen photos (one chosen:
// from it on through the album, around to it), else the shown album's,
// handed to the slideshow player.
#include "Archive/window/ArchiveController.h"

#include "platform/Foundation/NSNumber.h"
#include "Archive/window/ArchivePhotoLists.h"
#include "Archive/window/KRXylaraController.h"
#include "Archive/window/ArchiveSlideshowDocuments.h"

#include "Album/AlbumKinds.h"
#include "model/KRSelectionList.h"

#include "Import/ImportManager.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSNumber.h"

#include <memory>

using namespace archive_commands;

namespace {

KRXylaraController *&installedPlayer()
{
    static KRXylaraController *player = nullptr;
    return player;
}

}  // namespace

void KRXylaraControllerSetShared(KRXylaraController *player) { installedPlayer() = player; }
KRXylaraController *KRXylaraControllerShared() { return installedPlayer(); }

namespace {

ArchiveSlideshowDocuments *&installedDocuments()
{
    static ArchiveSlideshowDocuments *documents = nullptr;
    return documents;
}

}  // namespace

void ArchiveSlideshowDocumentsSetShared(ArchiveSlideshowDocuments *documents) { installedDocuments() = documents; }
ArchiveSlideshowDocuments *ArchiveSlideshowDocumentsShared() { return installedDocuments(); }

KRXylaraController *ArchiveController::xylaraController() { return KRXylaraControllerShared(); }

KRPhotoList *ArchiveController::instantSlideshowPhotos()
{
    Album *album = currentAlbum();
    PhotoListPtr chosen(currentSelectionPhotoList());
    PhotoListPtr visible(album ? album->visiblePhotos() : KRPhotoListNew());
    KRPhotoList *photos = KRPhotoListNew();
    for (KRPhotoInfo *photo : chosen->photos())
        if (photo->isVisible())
            KRPhotoListAddPhoto(photos, photo);
    if (KRPhotoListCount(photos) == 0) {
        KRPhotoListDelete(photos);
        return KRPhotoListNewCopy(visible.get());
    }
    const int32_t at = KRPhotoListCount(photos) == 1 ? visible->indexOf(KRPhotoListPhotoAtIndex(photos, 0)) : -1;
    const int32_t n = KRPhotoListCount(visible.get());
    for (int32_t step = 1; at >= 0 && step < n; ++step)
        KRPhotoListAddPhoto(photos, KRPhotoListPhotoAtIndex(visible.get(), (at + step) % n));
    return photos;
}

void ArchiveController::showSlides(const id &, int mode, int displayIndex)
{
    if (ImportManager::sharedImportManager().importIsRunning()) {
        NSRunAlertPanel(StringUtil::localizedString("LibraryLoading"_ns),
                        StringUtil::localizedString("ErrorWaitForImport"_ns),
                        StringUtil::localizedString("OK"_ns), nullptr, nullptr);
        return;
    }
    Album *album = currentAlbum();
    if (album && album->isInGroup(kBookGroup) && _bookController) {
        // A print project plays as the print project editor shows it.
        const SEL play("playBookSlideshowZentascript:displayIndex:");
        if (_bookController->respondsToSelector(play))
            _bookController->performSelector(play, NSNumber::numberWithInt(mode), NSNumber::numberWithInt(displayIndex));
        return;
    }
    KRXylaraController *player = xylaraController();
    PhotoListPtr photos(instantSlideshowPhotos());
    if (!player || !album || KRPhotoListCount(photos.get()) == 0)
        return;
    Ref<NSString> title = album->name() ? album->name() : ""_ns;
    Ref<NSString> comment = ""_ns;
    const bool byEvent = inEventView() || album->isDetailAlbum(true);
    if (KRRoll *event = byEvent ? KRPhotoListPhotoAtIndex(photos.get(), 0)->roll() : nullptr) {
        title = event->displayName(true, true);
        comment = event->name(true, false);
    }
    if (mode & 2)
        player->presentRemoteSlideshowForAlbum(album, id(album), photos.get(), title, comment);
    else
        player->presentSlideshowForAlbum(album, id(album), photos.get(), true, title, comment, true);
}

id ArchiveController::slideshowForCurrentAlbum()
{
    ArchiveSlideshowDocuments *documents = ArchiveSlideshowDocumentsShared();
    Album *album = currentAlbum();
    if (!documents || !album)
        return nullptr;
    if (auto *saved = dynamic_cast<SlideshowAlbum *>(album))
        return documents->savedSlideshow(saved);
    PhotoListPtr photos(instantSlideshowPhotos());
    if (!photos)
        return nullptr;
    KRSelectionList *chosen = selection();
    Ref<NSString> title = descriptiveTitleStringForPhotos(photos.get(), chosen);
    if (!title || title->length() == 0)
        title = album->name();
    id settings(album);
    const bool byEvent = inEventView() || album->isDetailAlbum(true);
    if (KRRoll *event = byEvent && KRPhotoListCount(photos.get()) > 0 ? KRPhotoListPhotoAtIndex(photos.get(), 0)->roll()
                                                                       : nullptr) {
        title = event->displayName(true, true);
        auto attributes = makeRef<KREventObjCProxy>();
        attributes->initWithEvent(event);
        settings = attributes;
    }
    ImageDB *db = library();
    Ref<KeyMgr> faces = album->key() == kPeopleAlbumKey || album->key() == kPeopleDetailAlbumKey
                            ? album->extractFaceKeysFromAlbum()
                            : nullptr;
    if (faces && faces->count() > 0) {
        settings = documents->personSettings(db, faces->keyAtIndex(0));
    } else if (chosen) {
        for (int32_t i = 0; i < chosen->count(); ++i)
            if (KRSelectable *item = chosen->selectableAtIndex(i); item && item->selectableKind() == kKRSelectablePerson) {
                settings = documents->personSettings(db, item->key());
                break;
            }
    }
    if (chosen)
        KRSelectionListDelete(chosen);
    if (KRPhotoListCount(photos.get()) == 0)
        return nullptr;
    return documents->newSlideshow(album, settings, photos.get(), title);
}
