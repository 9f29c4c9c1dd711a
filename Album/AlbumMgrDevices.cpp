// AlbumMgr: albums of cameras and of mounted libraries, and ejecting them.
#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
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
    mCameraAlbums.push_back(album);
    if (mDB) mDB->beginWriteTransaction();
    addAlbum(album, nullptr);
    if (mDB) mDB->endTransaction();
}

void AlbumMgr::_removedCamera(const id &device) {
    (void)device;  // the camera layer's albums know their device; none is built here
}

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
    library->setPersistent(false);
    library->setAllowsModification(false);
    auto action = info<NSNumber>(userInfo, "DBDocumentEjectAction");
    library->setEjectAction(action ? action->intValue() : 2);
    if (auto group = info<NSNumber>(userInfo, "DBDocumentAlbumGroup"))
        library->setGroup(group->unsignedLongLongValue() | kArchiveAlbumGroup);
    if (auto mount = info<NSString>(userInfo, "DBDocumentMountPoint")) library->setEjectPath(mount);
    if (auto icon = info<NSString>(userInfo, "DBDocumentIcon")) library->setIconImageName(icon);
    if (auto icon = info<NSString>(userInfo, "DBDocumentLargeIcon")) library->setLargeIconImageName(icon);
    auto name = info<NSString>(userInfo, "DBDocumentName");
    library->setName(name ? name : doc->db()->root()->lastPathComponent());
    for (const auto &child : library->children()) child->setVisible(false);
    const uint64_t group = library->group();
    for (Album *a : mgr2->albumsInGroup(kOwnAlbumGroups)) {
        if (a == library.get() || a->key() == kEventDetailAlbumKey) continue;
        Ref<Album> keep(a);
        mgr2->removeAlbum(keep, false, true);
        keep->setParent(library.get());
        keep->setAllowsModification(false);
        keep->setIsRemovable(false);
        keep->setVisible(true);
        keep->setGroup(keep->group() | (group & ~uint64_t(kArchiveAlbumGroup)));
    }
    AlbumApp().addDocument(doc);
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
