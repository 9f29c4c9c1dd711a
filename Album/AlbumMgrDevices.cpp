// AlbumMgr: albums of cameras and of mounted libraries, and ejecting them.
#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>

namespace {

constexpr uint64_t kOwnAlbumGroups = 0x7fcfc03;

template <class T>
Ref<T> info(const Ref<NSDictionary> &d, const char *key) {
    return d ? kr_cast<T>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
}

}  // namespace

void Album::eject() {
    auto *doc = mDB ? mDB->document() : nullptr;
    auto *mgr = doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr;
    if (mgr) mgr->ejectAlbum(Ref<Album>(this));
}

namespace {

bool sameDevice(const id &a, const id &b) { return a == b || (a && a->isEqual(b)); }

// The album stops being shown: detached from its folder, or out of the list.
void detachOrRemove(AlbumMgr &mgr, Album *album) {
    Ref<Album> keep(album);
    if (album->parent()) album->setParent(nullptr);
    else mgr.removeAlbum(keep, true, true);
}

}  // namespace

void AlbumMgr::_newCamera(const id &device) {
    if (!device) return;
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (defaults->integerForKey("ImportIgnoreFonixaPref"_ns) != 0) {
        // Phones are ignored.
        auto database = info<NSDictionary>(AlbumApp().devicePropertyDictionary(device), "deviceDatabase");
        auto model = info<NSString>(database, "modelName");
        if (model && model->isEqualToString("Zenta Fonixa"_ns)) return;
    }
    auto album = kr_cast<Album>(AlbumApp().cameraAlbumForDevice(device));
    if (!album) return;
    ImageDB *temp = mDocument ? mDocument->tempDB() : nullptr;
    album->setPersistent(false);
    if (temp) {
        temp->beginTransaction();
        album->setKey(temp->nextTempKeyAndIncrement());
        album->setDB(temp);
        temp->endTransaction();
    }
    KRPerformOnMainThread([this, album] { _addCameraAlbumOnMainThread(album); }, true);
}

void AlbumMgr::_addCameraAlbumOnMainThread(const Ref<Album> &album) {
    if (mDB) mDB->beginWriteTransaction();
    addAlbum(album, nullptr);
    if (mDB) mDB->endTransaction();
    mCameraAlbums.push_back(album);
    broadcastListChange(kAlbumListAdded | kAlbumListDeviceAdded, album.get(), true);
}

void AlbumMgr::_removedCamera(const id &device) {
    if (!device) return;
    for (Album *a : albumsInGroup(kCameraGroup)) {
        auto *camera = dynamic_cast<DeviceAlbum *>(a);
        if (!camera || !sameDevice(camera->icObject(), device)) continue;
        Ref<Album> keep(a);
        std::erase(mCameraAlbums, keep);
        detachOrRemove(*this, a);
    }
}

Album *AlbumMgr::lastCamera() const { return mCameraAlbums.empty() ? nullptr : mCameraAlbums.back().get(); }

void AlbumMgr::_newRecorder(const id &device) {
    auto album = DiscAlbum::initWithDevice(device);
    Ref<NSString> name = StringUtil::stringFromTable("Album"_ns, "DIUntitledDisc"_ns, "Untitled Disc"_ns);
    if (mDB) mDB->beginWriteTransaction();
    album->setPersistent(false);
    if (mDB) {
        album->setKey(mDB->nextTempKeyAndIncrement());
        album->setDB(mDB);
    }
    album->setAllowsModification(true);
    album->setShowingChildren(true);
    album->setName(uniqueNameFromStringIfNeeded(name));
    addAlbum(album, nullptr);
    if (mDB) mDB->endTransaction();
    broadcastListChange(kAlbumListAdded, album.get(), true);
}

void AlbumMgr::_removedRecorder(const id &device) {
    for (Album *a : albumsInGroup(kMountedDiscGroup))
        if (auto *disc = dynamic_cast<DiscAlbum *>(a); disc && sameDevice(disc->device(), device)) detachOrRemove(*this, a);
}

Album *DiscAlbum::acceptAlbumDrop(const std::vector<Ref<Album>> &dropped) {
    // Dropped albums become children; their photos join the disc once each.
    for (const Ref<Album> &album : dropped) {
        if (!album || album.get() == this) continue;
        album->setParent(this);
        for (Key k : album->photoKeys()) addPhoto(k, true);
    }
    return this;
}

namespace {

// An album of a mounted library's own list, moved below its library album.
void adoptIntoLibraryAlbum(AlbumMgr &mgr2, Album *library, Album *a, uint64_t group, bool sharedIcons) {
    Ref<Album> keep(a);
    mgr2.removeAlbum(keep, false, true);
    keep->setParent(library);
    keep->setAllowsModification(false);
    keep->setIsRemovable(false);
    keep->setVisible(true);
    keep->setGroup(group);
    if (dynamic_cast<FilterAlbum *>(a)) {
        keep->setIconImageName("sl-icon-small_sharedSmartAlbum"_ns);
        keep->setLargeIconImageName("sl-icon_sharedSmartAlbum"_ns);
    } else if (sharedIcons) {
        keep->setIconImageName("sl-icon-small_sharedAlbum"_ns);
        keep->setLargeIconImageName("sl-icon_sharedAlbum"_ns);
    }
}

// The settings both kinds of mounted libraries give their library album.
void setUpMountedLibraryAlbum(Album *library, const Ref<NSDictionary> &userInfo, DBDocument *doc) {
    library->setPersistent(false);
    library->setAllowsModification(false);
    library->setShowingChildren(true);
    auto action = info<NSNumber>(userInfo, "DBDocumentEjectAction");
    library->setEjectAction(action ? action->intValue() : 2);
    if (auto mount = info<NSString>(userInfo, "DBDocumentMountPoint")) library->setEjectPath(mount);
    auto name = info<NSString>(userInfo, "DBDocumentName");
    library->setName(name ? name : doc->db()->root()->lastPathComponent());
    for (const auto &child : library->children()) child->setVisible(false);
}

}  // namespace

void AlbumMgr::_docMounted(const Ref<NSDictionary> &userInfo) {
    auto *doc = dynamic_cast<DBDocument *>(info<NSObject>(userInfo, "DBDocument").get());
    auto *mgr2 = doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr;
    if (!mgr2) return;
    Ref<Album> library(mgr2->firstAlbumInGroup(kArchiveAlbumGroup));
    if (!library) library = mgr2->readAlbum(mgr2->albumFolder()->stringByAppendingPathComponent(
                        StringUtil::stringFromTable("Album"_ns, "AMArchiveAlbumName"_ns)));
    if (!library) return;
    mgr2->setReadOnly(true);
    library->setIsRemovable(false);
    if (auto group = info<NSNumber>(userInfo, "DBDocumentAlbumGroup"))
        library->setGroup(group->unsignedLongLongValue() | kArchiveAlbumGroup);
    if (auto icon = info<NSString>(userInfo, "DBDocumentIcon")) library->setIconImageName(icon);
    if (auto icon = info<NSString>(userInfo, "DBDocumentLargeIcon")) library->setLargeIconImageName(icon);
    setUpMountedLibraryAlbum(library.get(), userInfo, doc);
    const uint64_t group = library->group() & ~uint64_t(kArchiveAlbumGroup);
    for (Album *a : mgr2->albumsInGroup(kOwnAlbumGroups)) {
        if (a == library.get() || a->key() == kEventDetailAlbumKey) continue;
        adoptIntoLibraryAlbum(*mgr2, library.get(), a, a->group() | group, false);
    }
    AlbumApp().addDocument(doc);
    broadcastListChange(kAlbumListAdded | kAlbumListDeviceAdded, library.get(), true);
}

void AlbumMgr::_networkDocMounted(const Ref<NSDictionary> &userInfo) {
    auto *doc = dynamic_cast<DBDocument *>(info<NSObject>(userInfo, "DBDocument").get());
    auto *mgr2 = doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr;
    Album *library = mgr2 ? mgr2->archiveAlbum() : nullptr;
    if (!library) return;
    mgr2->setReadOnly(true);
    library->setIsRemovable(true);
    if (auto group = info<NSNumber>(userInfo, "DBDocumentAlbumGroup")) library->setGroup(group->unsignedLongLongValue());
    library->setIconImageName(info<NSString>(userInfo, "DBDocumentIcon"));
    library->setLargeIconImageName(info<NSString>(userInfo, "DBDocumentLargeIcon"));
    setUpMountedLibraryAlbum(library, userInfo, doc);
    for (Album *a : mgr2->albumsInGroup(kUserCreatedGroup)) {
        a->setPersistent(false);
        adoptIntoLibraryAlbum(*mgr2, library, a, library->group(), true);
    }
    broadcastListChange(kAlbumListAdded | kAlbumListDeviceAdded, library, true);
}

void AlbumMgr::_docEjected(const Ref<NSDictionary> &userInfo) {
    Ref<NSObject> keep = info<NSObject>(userInfo, "DBDocument");
    auto *doc = dynamic_cast<DBDocument *>(keep.get());
    auto *mgr2 = doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr;
    if (!mgr2) return;
    if (Album *library = mgr2->firstAlbumInGroup(kArchiveAlbumGroup)) removeAlbum(Ref<Album>(library), true, true);
    AlbumApp().removeDocument(doc);
}

void AlbumMgr::ejectAlbum(const Ref<Album> &album) {
    // The library album's eject comes back here, through whichever manager
    // holds it: each album is ejected once (main thread only).
    static std::vector<Album *> ejecting;
    if (!album || std::find(ejecting.begin(), ejecting.end(), album.get()) != ejecting.end()) return;
    ejecting.push_back(album.get());
    ImageDB *db = album->imageDB();
    Ref<NSObject> keepDocument(db ? static_cast<NSObject *>(db->document()) : nullptr);
    if (db) db->beginWriteTransaction();
    if (album->parent()) album->setParent(nullptr);
    else removeAlbum(album, true, true);
    if (album->ejectAction() == 1) {
        if (!album->ejectPath() || album->ejectPath()->length() == 0) album->eject();
        else AlbumApp().unmountAndEjectDeviceAtPath(album->ejectPath());
    }
    if (db) db->endTransaction();
    AlbumApp().removeDocument(db ? db->document() : nullptr);
    std::erase(ejecting, album.get());
}
