// Publishing from the library window: the chosen photos of the shown album
// go to a web gallery service's settings sheet under a title the window
// picks; a published album's settings and announcement; and the full-size
// pictures of a shared library's photos fetched before they are used.
#include "Archive/window/ArchiveController.h"
#include "Archive/window/ArchivePhotoLists.h"
#include "Archive/window/ArchiveWindowServices.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumPublishing.h"
#include "FaceDetection/KRPersonSelectable.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSImage.h"

namespace {

using archive_commands::PhotoListPtr;

// The one person chosen, when exactly one is.
Ref<NSString> onePersonsName(const KRSelectionList *selection)
{
    Ref<NSString> name;
    int people = 0;
    for (int32_t i = 0; i < KRSelectionListCount(selection); ++i)
        if (auto *person = dynamic_cast<KRPersonSelectable *>(KRSelectionListSelectableAtIndex(selection, i))) {
            ++people;
            name = person->personName();
        }
    return people == 1 ? name : nullptr;
}

}  // namespace

KR_METHODS(ArchiveController)
{
    cls.addMethod("publishNetAlbums:", &ArchiveController::publishNetAlbums);
    cls.addMethod("publishFBNetAlbums:", &ArchiveController::publishFBNetAlbums);
    cls.addMethod("publishFlickrNetAlbums:", &ArchiveController::publishFlickrNetAlbums);
    cls.addMethod("publishSmugMugNetAlbums:", &ArchiveController::publishSmugMugNetAlbums);
    cls.addMethod("publishSettings:", &ArchiveController::publishSettings);
    cls.addMethod("publishAnnounce:", &ArchiveController::publishAnnounce);
}

AlbumPublishPlugin *ArchiveController::publishNetAlbumsToService(const id &, const Ref<NSString> &serviceKey,
                                                                 const id &embedded)
{
    if (NSWindow *window = documentWindow())
        window->endEditingFor(nullptr);
    Album *album = realCurrentAlbum();
    const bool forceLogin = !embedded && PreferenceKeys::optionKeyDown();
    if (!album || !album->publishPluginForServiceKey(serviceKey))
        return nullptr;
    const bool videos = ArchiveWindowServices::shared().publishServiceSupportsVideoClips(serviceKey);
    KRSelectionList *selection = this->selection();
    Ref<NSString> title = album->key() == kPeopleAlbumKey ? onePersonsName(selection) : nullptr;
    PhotoListPtr photos(KRSelectionListNewPhotoListDelete(selection, !videos, 1, true));
    if (!title && currentAlbumIsSpecial() && KRPhotoListCount(photos.get()) > 0)
        if (KRRoll *event = KRPhotoListPhotoAtIndex(photos.get(), 0)->roll())
            title = event->displayName(false, true);
    if (!title)
        title = kr_cast<NSString>(album->attribute("AlbumPublishTitleOverride"_ns));
    if (!title)
        title = album->name();
    if (StringUtil::isEmptyText(title))
        title = StringUtil::localizedString("UntitledAlbum"_ns);
    return album->publishSelection(photos.get(), serviceKey, title, embedded, forceLogin);
}

void ArchiveController::publishNetAlbums(const id &sender)
{
    ArchiveWindowServices::shared().clearPublishUpsellSuppress();
    Album *album = realCurrentAlbum();
    Album *represented = album ? album->representedAlbum() : nullptr;
    if (represented && represented->isLumiflowed()) {
        represented->unpublishLumiflow();
        return;
    }
    publishNetAlbumsToService(sender, "KRHPublishServiceCumulo"_ns, nullptr);
}

Ref<NSString> ArchiveController::publishToolbarLabel()
{
    return ArchiveWindowServices::shared().publishToolbarLabel("KRHPublishServiceCumulo"_ns, false);
}

Ref<NSString> ArchiveController::publishToolbarTooltip()
{
    return ArchiveWindowServices::shared().publishToolbarTooltip("KRHPublishServiceCumulo"_ns, false);
}

Ref<NSImage> ArchiveController::publishToolbarIcon()
{
    return ArchiveWindowServices::shared().publishToolbarIcon("KRHPublishServiceCumulo"_ns);
}

std::shared_ptr<AddAlbumPublishController> ArchiveController::publishNetAlbumsEmbedded(const Ref<NSString> &serviceKey,
                                                                                       NSWindow *sheet)
{
    AlbumPublishPlugin *plugin = publishNetAlbumsToService(nullptr, serviceKey, id(sheet));
    return plugin ? ArchiveWindowServices::shared().embeddedPublishController(plugin) : nullptr;
}

void ArchiveController::publishFBNetAlbums(const id &sender)
{
    publishNetAlbumsToService(sender, "KRHPublishServiceFacebook"_ns, nullptr);
}

void ArchiveController::publishFlickrNetAlbums(const id &sender)
{
    publishNetAlbumsToService(sender, "KRHPublishServiceFlickr"_ns, nullptr);
}

void ArchiveController::publishSmugMugNetAlbums(const id &sender)
{
    publishNetAlbumsToService(sender, "KRHPublishServiceSmugMug"_ns, nullptr);
}

// The shown album's published album, when it is one.
AlbumPublication *ArchiveController::representedPublishedAlbum()
{
    Album *album = realCurrentAlbum();
    Album *represented = album ? album->representedAlbum() : nullptr;
    return represented ? represented->publication() : nullptr;
}

void ArchiveController::publishSettings(const id &)
{
    ArchiveWindowServices::shared().clearPublishUpsellSuppress();
    if (NSWindow *window = documentWindow())
        window->endEditingFor(nullptr);
    if (AlbumPublication *published = representedPublishedAlbum())
        published->showPublishSettings();
}

void ArchiveController::publishAnnounce(const id &)
{
    if (NSWindow *window = documentWindow())
        window->endEditingFor(nullptr);
    if (AlbumPublication *published = representedPublishedAlbum())
        published->createEmailWithPublishAnnouncement();
}

void ArchiveController::assureDPAPHiResImages(KRPhotoList *photos)
{
    PhotoListPtr made;
    if (KRPhotoListCount(photos) == 0) {
        Album *album = currentAlbum();
        made.reset(album ? album->visiblePhotos() : nullptr);
        photos = made.get();
    }
    if (photos)
        ArchiveWindowServices::shared().willRequireDataForDPAPPhotos(photos, "dpap.hires", true);
}
