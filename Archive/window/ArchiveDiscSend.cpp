// Sending albums to the disc-authoring application: per album, the image
// files and keys of the photos to send, handed to the handlers of the
// application's compiled script "SendToDiscora". Where no script runner is
// installed the script does not load and nothing is sent.
#include "Archive/window/ArchiveController.h"
#include "Archive/window/ArchivePhotoLists.h"

#include "Album/AlbumMgr.h"
#include "DB/ImageDB.h"
#include "model/KRAlbumList.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSZentaScript.h"
#include "ui/controls/ProgressController.h"
#include "Utils/StringUtil.h"

#include <memory>

KR_METHODS(ArchiveController)
{
    cls.addMethod("sendToDiscora:", &ArchiveController::sendToDiscora);
}

namespace {

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

Ref<NSString> keysEntryName(NSString *album) { return album->stringByAppendingString("___KEYS"_ns); }

// The other button of the one-photo warning names what the whole album is.
const char *wholeAlbumButton(Album *album)
{
    if (!album)
        return "DiscoraWarnSendWholeAlbum";
    if (album->isInGroup(kSlideshowGroup))
        return "DiscoraWarnSendWholeSlideshow";
    if (album->isInGroup(0x800000) || album->key() == kEventsAlbumKey || album->key() == kEventDetailAlbumKey)
        return "DiscoraWarnSendWholeEvent";
    if (auto *book = dynamic_cast<BookAlbum *>(album); book && album->isInGroup(kBookGroup)) {
        if (book->isCardProduct())
            return "DiscoraWarnSendWholeCard";
        if (book->isCalendarProduct())
            return "DiscoraWarnSendWholeCalendar";
        return "DiscoraWarnSendWholeBook";
    }
    return "DiscoraWarnSendWholeAlbum";
}

using OwnedPhotoList = archive_commands::PhotoListPtr;

}  // namespace

void ArchiveController::sendToDiscora(const id &)
{
    AVAlbums albums = mAlbumView ? mAlbumView->selectedAlbums() : AVAlbums{};
    KRSelectionList *chosen = selection();
    OwnedPhotoList photos(chosen->newFilteredPhotoList(0, true, true, false, false));
    KRSelectionListDelete(chosen);
    auto dictionary = makeRef<NSMutableDictionary>();
    auto progress = makeRef<ProgressController>(documentWindow());
    bool single = false;
    for (int32_t i = photos->count() - 1; i >= 0; --i)
        if (photos->photoAtIndex(i)->selectableKind() != kKRSelectablePhoto)
            photos->removeAtIndex(i);
    const int32_t count = photos->count();
    Album *current = currentAlbum();
    if (count == 1) {
        const NSInteger answer = NSRunAlertPanel(
            localized("DiscoraWarnOnePhotoTitle"), localized("DiscoraWarnOnePhotoMessage"),
            localized("DiscoraWarnSendSingleImage"), localized("Cancel"), localized(wholeAlbumButton(current)));
        if (answer == NSAlertAlternateReturn) {
            progress->stop();
            return;
        }
        single = answer == NSAlertDefaultReturn;
    }
    int32_t expected = current ? current->visibleStillPhotoCount() : 0;
    if (count > 1 && !single) {
        albums = current ? AVAlbums{Ref<Album>(current)} : AVAlbums{};
        expected = count;
        single = true;
    } else if (!single) {
        Album *real = realCurrentAlbum();
        if (real && real->representedAlbum() != real)
            albums = current ? AVAlbums{Ref<Album>(current)} : AVAlbums{};
    }
    SendEntryKinds kinds;
    kinds.keys = true;
    if (!collectSendEntries(albums, single ? photos.get() : nullptr, expected, progress.get(), dictionary.get(),
                            kinds)) {
        progress->stop();
        return;
    }
    if (AlbumMgr *manager = albumMgr())
        manager->queueXMLFileAsynch(false, false);
    Ref<NSString> scriptPath = NSBundle::mainBundle()->pathForResource("SendToDiscora"_ns, "scpt"_ns);
    Ref<NSZentaScript> script = NSZentaScript::initWithContentsOfURL(NSURL::fileURLWithPath(scriptPath), nullptr);
    if (script) {
        auto array = makeRef<NSMutableArray>();
        for (const Ref<Album> &album : albums)
            array->addObject(album);
        Ref<NSDictionary> error;
        try {
            error = _sendToDiscoraDuring(array, dictionary, script.get(), progress.get());
        } catch (const NSExceptionError &) {
            error = nullptr;
        }
        _sendToDiscoraHandler(error);
        if (!error && current && current->imageDB()) {
            current->imageDB()->beginWriteTransaction();
            for (int32_t i = 0; i < photos->count(); ++i)
                photos->photoAtIndex(i)->prepareImage(11, 0);
            current->imageDB()->endTransaction();
        }
    }
    progress->stop();
}

// Each album's entries, per photo in order: its image path and what the
// send asks for besides; false when a photo lacks a path (the send ends
// with nothing passed on).
bool ArchiveController::collectSendEntries(const AVAlbums &albums, KRPhotoList *selected, int32_t expected,
                                           ProgressController *progress, NSMutableDictionary *dictionary,
                                           const SendEntryKinds &kinds)
{
    const Ref<NSString> format = localized("DiscoraProgressFormat");
    for (size_t index = 0; index < albums.size(); ++index) {
        Album *album = albums[index].get();
        OwnedPhotoList own(selected ? nullptr : archive_commands::visibleCopyOf(album));
        KRPhotoList *photos = selected ? selected : own.get();
        const int32_t n = photos ? photos->count() : 0;
        if (n == 0)
            continue;
        if (index == 0) {
            progress->start(localized("DiscoraPrepareProgress"), false);
            progress->setMin(0, float(expected));
            progress->setSecondaryText(""_ns);
        }
        auto paths = makeRef<NSMutableArray>(), keys = makeRef<NSMutableArray>(),
             thumbs = makeRef<NSMutableArray>(), descs = makeRef<NSMutableArray>(),
             comments = makeRef<NSMutableArray>();
        for (int32_t j = 0; j < n; ++j) {
            KRPhotoInfo *photo = photos->photoAtIndex(j);
            Ref<NSString> path = kinds.moviesAsOriginals && photo->isMovie() ? photo->originalPath(false, 2)
                                                                             : photo->imagePath(2);
            Ref<NSString> thumb = kinds.thumbnails ? photo->thumbnailPath(2, false) : nullptr;
            if (!path || path->length() == 0 || (kinds.thumbnails && (!thumb || thumb->length() == 0)))
                return false;
            if (j > 0) {
                progress->setSecondaryText(
                    NSString::stringWithFormat(format, path->lastPathComponent().get(), j + 1, n));
                progress->setPercentDone(float(j) / float(n));
            }
            paths->addObject(path);
            keys->addObject(NSString::stringWithFormat("KestroKey:%i"_ns, int(photo->key())));
            if (thumb)
                thumbs->addObject(thumb);
            descs->addObject(photo->caption(true));
            comments->addObject(photo->comments(true));
            progress->incrementBy(1.0f);
        }
        progress->setSecondaryText(""_ns);
        Ref<NSString> name = album->name() ? album->name() : ""_ns;
        dictionary->setObject(NSArray::arrayWithObject(paths), name);
        auto add = [&](const char *suffix, const Ref<NSMutableArray> &list) {
            dictionary->setObject(NSArray::arrayWithObject(list),
                                  name->stringByAppendingString(NSString::stringWithUTF8String(suffix)));
        };
        if (kinds.keys)
            add("___KEYS", keys);
        if (kinds.thumbnails)
            add("_thumbs", thumbs);
        if (kinds.captions)
            add("_descs", descs);
        if (kinds.comments)
            add("_comments", comments);
    }
    return true;
}

Ref<NSDictionary> ArchiveController::_sendToDiscoraDuring(const Ref<NSArray> &albums,
                                                          const Ref<NSDictionary> &dictionary,
                                                          NSZentaScript *script, ProgressController *progress)
{
    Ref<NSDictionary> error;
    for (const id &item : *albums) {
        auto *album = kr_cast<Album>(item.get());
        if (!album)
            continue;
        const bool slideshow = dynamic_cast<SlideshowAlbum *>(album) != nullptr;
        const bool book = dynamic_cast<BookAlbum *>(album) && _bookController &&
                          currentDisplay() == _bookController.get();
        if (slideshow || book) {
            progress->setPrimaryText(localized("SSExportProgress"));
            progress->setSecondaryText(""_ns);
            progress->_useCancel(true);
            const bool sent = slideshow ? _sendSlideshowAlbumToDiscora(album, progress)
                                        : _sendBookAlbumToDiscora(album, progress);
            if (!sent)
                break;
            continue;
        }
        progress->setPrimaryText(localized("DiscoraSendProgress"));
        progress->setSecondaryText(""_ns);
        progress->_useCancel(false);
        progress->setIndeterminate(true);
        progress->resume();
        error = sendAlbumImagesToDiscora(album, dictionary, script, error);
    }
    return error;
}

// One "send_images" call per path list of the album's entry; the error of
// the last failing call is kept.
Ref<NSDictionary> ArchiveController::sendAlbumImagesToDiscora(Album *album, const Ref<NSDictionary> &dictionary,
                                                              NSZentaScript *script, Ref<NSDictionary> error)
{
    Ref<NSString> albumName = album->name() ? album->name() : ""_ns;
    auto pathLists = kr_cast<NSArray>(dictionary->objectForKey(albumName));
    auto keyLists = kr_cast<NSArray>(dictionary->objectForKey(keysEntryName(albumName.get())));
    if (!pathLists || !keyLists)
        return error;
    Album *settings = album;
    if (album->isInGroup(0x2) || album->isInGroup(0x1) || album->isInGroup(0x40000))
        if (AlbumMgr *manager = albumMgr(); manager && manager->archiveAlbum())
            settings = manager->archiveAlbum();
    Ref<NSString> song = ""_ns, playlist = ""_ns;
    if (settings->backgroundMusicEnabled()) {
        Ref<NSString> path = settings->slideshowSongPath();
        Ref<NSString> list = settings->slideshowPlaylistName();
        if ((!path || path->length() == 0) && list && list->length() > 0)
            playlist = list;
        else if (path)
            song = path;
    }
    for (NSUInteger j = 0; j < pathLists->count() && j < keyLists->count(); ++j) {
        Ref<NSString> name = sendPartName(albumName, j);
        auto paths = kr_cast<NSArray>(pathLists->objectAtIndex(j));
        auto arguments = makeRef<NSMutableArray>();
        arguments->addObject(name);
        arguments->addObject(song);
        arguments->addObject(playlist);
        arguments->addObject(NSNumber::numberWithUnsignedInt(settings->slideShowTransitionForExportToDiscora()));
        arguments->addObject(NSNumber::numberWithUnsignedInt(settings->slideShowTransitionDirectionForExportToDiscora()));
        arguments->addObject(NSNumber::numberWithFloat(settings->slideShowTransitionSpeed()));
        arguments->addObject(NSNumber::numberWithInt(paths ? int(paths->count()) : 0));
        arguments->addObject(pathLists->objectAtIndex(j));
        arguments->addObject(keyLists->objectAtIndex(j));
        Ref<NSDictionary> failure;
        script->executeHandlerWithName("send_images"_ns, arguments, &failure);
        if (failure)
            error = failure;
    }
    return error;
}

Ref<NSDictionary> ArchiveController::_sendSlideshowToDiscoraDuring(const Ref<NSString> &name, const Ref<NSString> &path,
                                                                   NSZentaScript *script)
{
    if (!script)
        return nullptr;
    auto arguments = makeRef<NSMutableArray>();
    arguments->addObject(name ? name : ""_ns);
    arguments->addObject(path ? path : ""_ns);
    Ref<NSDictionary> failure;
    script->executeHandlerWithName("send_slideshow"_ns, arguments, &failure);
    return failure;
}

bool ArchiveController::_sendToDiscoraHandler(const Ref<NSDictionary> &error)
{
    if (!error)
        return false;
    auto number = kr_cast<NSNumber>(error->objectForKey(NSString::stringWithUTF8String(NSZentaScriptErrorNumber)));
    if (number && number->intValue() == -128)
        return false;
    NSLog("sendToDiscora: errorNumber = %@, errorMessage = %@"_ns, number.get(),
          error->objectForKey(NSString::stringWithUTF8String(NSZentaScriptErrorMessage)).get());
    return true;
}

Ref<NSString> ArchiveController::sendPartName(const Ref<NSString> &albumName, NSUInteger part)
{
    Ref<NSString> name = eventBasedProductNameUsingFormat(nullptr);
    if (!name)
        name = albumName;
    if (!name || name->length() == 0)
        name = localized("DiscoraGenericSlideshowName");
    if (part > 0)
        name = NSString::stringWithFormat("%@-%i"_ns, name.get(), int(part));
    return name;
}
