// Sending photos to the web-site authoring application, as a photo page or
// as a blog entry: per album, the image and thumbnail files and the
// captions (and, for the blog, the comments) handed to the handlers of its
// compiled scripts "SendToSiteva" and "SendToSitevaBlog". Where no script
// runner is installed the scripts do not load and nothing is sent.
#include "Archive/window/ArchiveController.h"
#include "platform/AppKit/NSWorkspace.h"
#include "Archive/window/ArchivePhotoLists.h"

#include "Album/AlbumMgr.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSZentaScript.h"
#include "ui/controls/ProgressController.h"
#include "Utils/StringUtil.h"

#include <memory>

KR_METHODS(ArchiveController)
{
    cls.addMethod("sendToSabrix:", &ArchiveController::sendToSabrix);
    cls.addMethod("sendToSabrixBlog:", &ArchiveController::sendToSabrixBlog);
}

namespace {

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

using OwnedPhotoList = archive_commands::PhotoListPtr;

constexpr int32_t kMostPhotosSent = 500;
constexpr int32_t kBlogPhotosWithoutAsking = 3;

// The inner list j of an album's entry (nil when absent).
id entryList(NSDictionary *dictionary, NSString *album, const char *suffix, NSUInteger j)
{
    auto lists = kr_cast<NSArray>(
        dictionary->objectForKey(album->stringByAppendingString(NSString::stringWithUTF8String(suffix))));
    return lists && j < lists->count() ? lists->objectAtIndex(j) : nullptr;
}

}  // namespace

// The web-site application is found by its bundle identifier; this platform
// has no registry of applications by identifier, so none is ever found and
// nothing is launched.
// The web-authoring application (its newer identifier, else the older one),
// started; NO when there is none or it cannot start. It is started as any
// application is here: the launch carries no parameters of its own.
bool LaunchSitevaApplication()
{
    NSWorkspace *workspace = NSWorkspace::sharedWorkspace();
    Ref<NSString> path = workspace->absolutePathForAppBundleWithIdentifier("vnd.zenta.Siteva"_ns);
    if (!path) path = workspace->absolutePathForAppBundleWithIdentifier("vnd.zenta.Sabrix"_ns);
    if (!path || !path->isAbsolutePath()) return false;
    return workspace->launchApplication(path);
}

void ArchiveController::sendToSabrix(const id &sender)
{
    if (auto *item = kr_cast<NSMenuItem>(sender.get()); item && item->tag() == 100)
        return;
    sendToWebApplication(false);
}

void ArchiveController::sendToSabrixBlog(const id &) { sendToWebApplication(true); }

void ArchiveController::sendToWebApplication(bool blog)
{
    AVAlbums albums = mAlbumView ? mAlbumView->selectedAlbums() : AVAlbums{};
    KRSelectionList *chosen = selection();
    OwnedPhotoList photos(chosen->newFilteredPhotoList(0, true, true, false, false));
    for (int32_t i = photos->count() - 1; i >= 0; --i)
        if (photos->photoAtIndex(i)->selectableKind() != kKRSelectablePhoto)
            photos->removeAtIndex(i);
    Album *current = currentAlbum();
    Album *real = realCurrentAlbum();
    int32_t total = current ? current->visibleCount() : 0;
    bool useSelected = false;
    if (photos->count() > 0 || (real && real->representedAlbum() != real)) {
        if (photos->count() == 0)
            photos.reset(chosen->newFilteredPhotoList(1, true, true, false, false));
        albums = current ? AVAlbums{Ref<Album>(current)} : AVAlbums{};
        total = photos->count();
        useSelected = true;
    }
    KRSelectionListDelete(chosen);
    int32_t count = 0;
    for (const Ref<Album> &album : albums) {
        if (useSelected) {
            count += photos->count();
            continue;
        }
        OwnedPhotoList visible = archive_commands::visibleCopyOf(album.get());
        count += visible ? visible->count() : 0;
    }
    if (count > kMostPhotosSent) {
        NSRunAlertPanel(localized("GenericWarnTitle"), localized("SabrixBlogImageCountMax"), localized("OK"), nullptr,
                        nullptr);
        return;
    }
    if (blog && count > kBlogPhotosWithoutAsking &&
        NSRunAlertPanel(localized("GenericWarnTitle"),
                        NSString::stringWithFormat(localized("SabrixBlogImageCountWarning"), int(count)),
                        localized("OK"), localized("Cancel"), nullptr) != NSAlertDefaultReturn)
        return;
    auto dictionary = makeRef<NSMutableDictionary>();
    auto progress = makeRef<ProgressController>(documentWindow());
    SendEntryKinds kinds;
    kinds.thumbnails = kinds.captions = kinds.moviesAsOriginals = true;
    kinds.comments = blog;
    if (collectSendEntries(albums, useSelected ? photos.get() : nullptr, total, progress.get(), dictionary.get(),
                           kinds))
        runWebSendScript(blog, albums, dictionary, progress.get(), useSelected ? photos.get() : nullptr);
    progress->stop();
}

void ArchiveController::runWebSendScript(bool blog, const AVAlbums &albums, const Ref<NSMutableDictionary> &dictionary,
                                         ProgressController *progress, KRPhotoList *sent)
{
    Ref<NSString> path =
        NSBundle::mainBundle()->pathForResource(blog ? "SendToSitevaBlog"_ns : "SendToSiteva"_ns, "scpt"_ns);
    Ref<NSZentaScript> script = NSZentaScript::initWithContentsOfURL(NSURL::fileURLWithPath(path), nullptr);
    if (!script)
        return;
    auto array = makeRef<NSMutableArray>();
    for (const Ref<Album> &album : albums)
        array->addObject(album);
    Ref<NSDictionary> error;
    try {
        error = blog ? _sendToSabrixBlogDuring(array, dictionary, script.get(), progress)
                     : _sendToSabrixDuring(array, dictionary, script.get(), progress);
    } catch (const NSExceptionError &) {
        error = nullptr;  // reported as no error, and the send goes on
        _sendToDiscoraHandler(error);
    }
    Album *current = currentAlbum();
    if (error || !current || !current->imageDB())
        return;
    current->imageDB()->beginWriteTransaction();
    for (const Ref<Album> &album : albums) {
        OwnedPhotoList own = sent ? nullptr : archive_commands::visibleCopyOf(album.get());
        KRPhotoList *photos = sent ? sent : own.get();
        for (int32_t i = 0; photos && i < photos->count(); ++i)
            photos->photoAtIndex(i)->prepareImage(12, 0);
        if (sent)
            break;
    }
    current->imageDB()->endTransaction();
}

Ref<NSDictionary> ArchiveController::_sendToSabrixDuring(const Ref<NSArray> &albums,
                                                         const Ref<NSDictionary> &dictionary, NSZentaScript *script,
                                                         ProgressController *progress)
{
    return sendToWebDuring(false, albums, dictionary, script, progress);
}

Ref<NSDictionary> ArchiveController::_sendToSabrixBlogDuring(const Ref<NSArray> &albums,
                                                             const Ref<NSDictionary> &dictionary,
                                                             NSZentaScript *script, ProgressController *progress)
{
    return sendToWebDuring(true, albums, dictionary, script, progress);
}

Ref<NSDictionary> ArchiveController::sendToWebDuring(bool blog, const Ref<NSArray> &albums,
                                                     const Ref<NSDictionary> &dictionary, NSZentaScript *script,
                                                     ProgressController *progress)
{
    Ref<NSDictionary> error;
    for (const id &item : *albums) {
        auto *album = kr_cast<Album>(item.get());
        if (!album)
            continue;
        if (dynamic_cast<SlideshowAlbum *>(album)) {
            progress->setPrimaryText(localized("SSExportProgress"));
            progress->_useCancel(true);
            if (!_sendSlideshowAlbumToDiscora(album, progress))
                break;
            continue;
        }
        progress->setPrimaryText(localized("SabrixSendProgress"));
        progress->_useCancel(false);
        progress->setIndeterminate(true);
        progress->resume();
        LaunchSitevaApplication();
        Ref<NSString> albumName = album->name() ? album->name() : ""_ns;
        auto pathLists = kr_cast<NSArray>(dictionary->objectForKey(albumName));
        for (NSUInteger j = 0; pathLists && j < pathLists->count(); ++j) {
            Ref<NSString> name = sendPartName(albumName, j);
            auto paths = kr_cast<NSArray>(pathLists->objectAtIndex(j));
            auto arguments = makeRef<NSMutableArray>();
            arguments->addObject(name);
            if (!blog)
                arguments->addObject(NSString::stringWithFormat("%li"_ns, long(album->key())));
            arguments->addObject(NSNumber::numberWithInt(paths ? int(paths->count()) : 0));
            arguments->addObject(pathLists->objectAtIndex(j));
            for (const char *suffix : {"_thumbs", "_descs"})
                arguments->addObject(entryList(dictionary.get(), albumName.get(), suffix, j));
            if (blog)
                arguments->addObject(entryList(dictionary.get(), albumName.get(), "_comments", j));
            Ref<NSDictionary> failure;
            script->executeHandlerWithName("send_images"_ns, arguments, &failure);
            if (failure)
                error = failure;
        }
    }
    return error;
}
