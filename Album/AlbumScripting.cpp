// Album: what scripts read of an album and the commands they send it. The
// commands act through the front library window of the application host.
#include "Album/Album.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumKeywords.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSValue.h"

#include <typeinfo>

namespace {

// Groups whose albums a script may remove, and those it may duplicate.
constexpr uint64_t kScriptRemovableGroups = 0x80f800;
constexpr uint64_t kScriptDuplicableGroups = 0xf800;

KeywordMgr *keywordMgrOf(ImageDB *db) { return AlbumKeywordManager::managerOf(db); }

// The photos of the evaluated objects: an array of photo proxies, or one proxy; nullopt for anything else.
std::optional<std::vector<KRPhotoInfo *>> photosOfObjects(const id &objects) {
    if (auto proxy = kr_cast<KRPhotoObjCProxy>(objects)) {
        KRPhotoInfo *photo = proxy->photoInfo();
        return photo ? std::vector<KRPhotoInfo *>{photo} : std::vector<KRPhotoInfo *>{};
    }
    auto array = kr_cast<NSArray>(objects);
    if (!array) return std::nullopt;
    std::vector<KRPhotoInfo *> photos;
    for (const id &o : *array) {
        auto proxy = kr_cast<KRPhotoObjCProxy>(o);
        if (!proxy) return std::nullopt;
        if (KRPhotoInfo *photo = proxy->photoInfo()) photos.push_back(photo);
    }
    return photos;
}

}  // namespace

Ref<NSArray> Album::aeChildren() {
    auto children = NSMutableArray::array();
    for (Album *child : visibleChildren()) children->addObject(Ref<Album>(child));
    return children;
}

Ref<NSArray> Album::aeKeywords() {
    auto texts = NSMutableArray::array();
    KeywordMgr *keywords = keywordMgrOf(mDB);
    if (!keywords) return texts;
    mDB->beginTransaction();
    for (Key k : visiblePhotoKeys()) {
        KRPhotoInfo *photo = mDB->photoForKey(k);
        Ref<NSArray> own = photo ? keywords->stringArrayFromKeywords(photo->keywords()) : nullptr;
        if (!own) continue;
        for (const id &entry : *own) {
            auto keyword = kr_cast<Keyword>(entry);
            Ref<NSString> text = keyword ? keyword->stringValue() : kr_cast<NSString>(entry);
            if (text && !texts->containsObject(text)) texts->addObject(text);
        }
    }
    mDB->endTransaction();
    return texts;
}

uint32_t Album::aeAlbumType() const { return typeid(*this) == typeid(Album) ? FourCC("albm") : FourCC("aluk"); }

uint32_t FilterAlbum::aeAlbumType() const {
    if (mKey == kLastImportAlbumKey) return FourCC("lstR");
    if (mKey == kLastMonthsAlbumKey) return FourCC("lstM");
    return FourCC("smrt");
}

id Album::handleSelectScriptCommand(const id &objects, int32_t evaluationErrorNumber) {
    if (evaluationErrorNumber != 0) return objects;
    AlbumApp().selectAlbum(this);
    if (auto photos = photosOfObjects(objects)) AlbumApp().selectPhotos(*photos);
    return objects;
}

void Album::handleRemoveScriptCommand() {
    if (isInGroup(kScriptRemovableGroups)) AlbumApp().removeAlbum(this);
    else NSBeep();
}

Ref<Album> Album::handleDuplicateScriptCommand() {
    if (!isInGroup(kScriptDuplicableGroups)) {
        NSBeep();
        return nullptr;
    }
    AlbumApp().selectAlbum(this);
    auto copy = kr_cast<Album>(AlbumApp().doDuplicateAlbum(this, true));
    if (copy) AlbumApp().setCurrentAlbum(copy.get());
    return copy;
}

void Album::handleImportScriptCommand(const Ref<NSDictionary> &arguments) {
    if (!arguments) return;
    id from = arguments->objectForKey("FromContainer"_ns);
    auto force = kr_cast<NSNumber>(arguments->objectForKey("ForceCopy"_ns));
    Ref<NSArray> paths = kr_cast<NSArray>(from);
    if (!paths)
        if (auto path = kr_cast<NSString>(from)) paths = NSArray::arrayWithObject(path);
    if (paths) AlbumApp().doImportScriptCommand(paths, this, force ? force->boolValue() : true);
}
