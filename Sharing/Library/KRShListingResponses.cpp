#include "Sharing/Library/KRShListingResponses.h"

#include "Album/Album.h"
#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Sharing/Library/KRShDatabaseItemsResponse.h"
#include "Sharing/Library/KestroSharingAdapter.h"
#include "Sharing/Library/SharingContext.h"
#include "Sharing/Server/ShParsedRequest.h"
#include "platform/Foundation/NSBundle.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kMaxNameBytes = 255;

std::string CutUTF8(std::string text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;  // whole characters only
    text.resize(end);
    return text;
}

std::string UTF8Of(const HFSUniStr255* name) {
    if (!name) return {};
    char buffer[1024];
    uint32_t length = HFSUniStr255ToUTF8(name, buffer, sizeof buffer - 1);
    return std::string(buffer, std::min<uint32_t>(length, sizeof buffer));
}

ImageDB* SharedDatabaseOf(ShParsedRequest* request) {
    auto* db = static_cast<ImageDB*>(request ? request->database() : nullptr);
    return db && db->isShared() ? db : nullptr;
}

std::vector<KRPhotoInfo*> VisiblePhotos(Album* album) {
    std::vector<KRPhotoInfo*> photos;
    KRPhotoList* list = album->visiblePhotos();
    for (int32_t i = 0; i < KRPhotoListCount(list); ++i) photos.push_back(KRPhotoListPhotoAtIndex(list, i));
    KRPhotoListDelete(list);
    return photos;
}

bool IsSharedPhoto(KRPhotoInfo* photo) { return KRPhotoInfo::isValid(photo) && photo->isShared(); }

// Keeps the marked objects whose position among them lies in the request's range.
template <class T>
void KeepInRange(std::vector<T*>& marked, ShParsedRequest* request) {
    std::vector<T*> kept;
    uint32_t total = uint32_t(marked.size());
    for (uint32_t i = 0; i < total; ++i)
        if (request->isInIndexRange(i, total)) kept.push_back(marked[i]);
    marked.swap(kept);
}

id YesNo(bool flag) { return NSString::stringWithUTF8String(flag ? "YES" : "NO"); }

Ref<NSData> SlideshowOptions(Album* album) {
    auto dictionary = NSMutableDictionary::dictionary();
    dictionary->setObject(YesNo(album->backgroundMusicEnabled()), "PlayMusic"_ns);
    dictionary->setObject(YesNo(album->repeatSlideShow()), "RepeatSlideShow"_ns);
    dictionary->setObject(NSNumber::numberWithInt(album->secondsPerSlide()), "SecondsPerSlide"_ns);
    dictionary->setObject(NSNumber::numberWithBool(album->slideShowUseTitles()), "SlideShowUseTitles"_ns);
    dictionary->setObject(NSNumber::numberWithInt(album->slideShowTransitionDirection()), "TransitionDirection"_ns);
    if (auto name = album->slideShowTransitionName()) dictionary->setObject(name, "TransitionName"_ns);
    dictionary->setObject(NSNumber::numberWithFloat(album->slideShowTransitionSpeed()), "TransitionSpeed"_ns);
    if (auto song = album->slideshowSongPath()) dictionary->setObject(song, "SongPath"_ns);
    return NSArchiver::archivedDataWithRootObject(dictionary);
}

OSStatus AddArchivedBytes(ShContentBuffer* buffer, uint32_t code, const Ref<NSData>& data) {
    if (!data) return supNoErr;
    return buffer->addBytes(code, data->bytes(), uint32_t(data->length()));
}

}  // namespace

bool KRShIsKestro4Client(const ShParsedRequest* request) {
    return request && request->userAgent.find("Kestro/4.") != std::string::npos;
}

bool KRShIsKestroClient(const ShParsedRequest* request) {
    return request && request->userAgent.find("Kestro/") != std::string::npos;
}

// ---- server databases ------------------------------------------------------------------------

uint32_t KRShServerDatabasesResponse::build(ShParsedRequest* request, uint32_t* outTotal) {
    auto* db = static_cast<ImageDB*>(adapter->firstDatabase());
    *outTotal = db && db->isShared() ? 1 : 0;
    mMarked = *outTotal && request && request->isInIndexRange(0, 1);
    return mMarked ? 1 : 0;
}

OSStatus KRShServerDatabasesResponse::writeItems(ShParsedRequest*) {
    if (!mMarked) return supNoErr;
    mMarked = false;
    return writeEntry(adapter->firstDatabase());
}

OSStatus KRShServerDatabasesResponse::writeEntry(ShAppObject object) {
    auto* db = static_cast<ImageDB*>(object);
    if (!db || !mContent) return 18000;
    DBDocument* document = static_cast<DBDocument*>(adapter->document());
    if (!document) return 18000;
    ShAppSetDatabaseSharedImages(db, false);
    std::string name = SharingGetHost() ? CutUTF8(SharingGetHost()->normalizedSharedLibraryName(), 1024) : "";
    if (name.empty()) {
        auto bundle = NSBundle::mainBundle();
        auto fallback = bundle ? bundle->localizedStringForKey("ANetworkLibraryDefault"_ns, nullptr, nullptr) : nullptr;
        name = fallback ? CutUTF8(fallback->UTF8String(), kMaxNameBytes) : "";
    }
    uint32_t photos = 0;
    db->beginTransaction();
    const Ref<KeyMgr> allKeys = db->allKeys();  // held: the loop walks its list
    for (Key key : allKeys->keys()) photos += IsSharedPhoto(db->photoForKey(key));
    db->endTransaction();
    // The base container counts once, whether or not it is among the sharable albums.
    uint32_t albums = 1;
    for (DBAlbum* album : GetSharableAlbums(document)) albums += album->isShared() && !album->isInGroup(kArchiveAlbumGroup);
    uint32_t start = mContent->size();
    OSStatus err = mContent->addItemHeader(FourCC("mlit"), 0);
    if (!err) err = mContent->addInt32(FourCC("miid"), db->key());
    if (!err && adapter->supportsPersistentIds()) err = mContent->addInt64(FourCC("mper"), 0);
    if (!err && !name.empty()) err = mContent->addString(FourCC("minm"), name.c_str());
    if (!err) err = mContent->addInt32(FourCC("mimc"), photos);
    if (!err) err = mContent->addInt32(FourCC("mctc"), albums);
    return err ? err : mContent->patchInt32(start + 4, mContent->size() - start - 8);
}

// ---- database containers ----------------------------------------------------------------------

uint32_t KRShDatabaseContainersResponse::build(ShParsedRequest* request, uint32_t* outTotal) {
    *outTotal = 0;
    mMarked.clear();
    if (!request) return 0;
    if (ImageDB* db = SharedDatabaseOf(request)) ShAppSetDatabaseSharedImages(db, false);
    auto* document = static_cast<DBDocument*>(adapter->document());
    auto* mgr = document ? dynamic_cast<AlbumMgr*>(document->albumMgr()) : nullptr;
    if (!mgr) return 0;
    for (const Ref<Album>& album : mgr->albumList())
        if (album && album->isShared()) mMarked.push_back(album.get());
    *outTotal = uint32_t(mMarked.size());
    KeepInRange(mMarked, request);
    return uint32_t(mMarked.size());
}

OSStatus KRShDatabaseContainersResponse::writeItems(ShParsedRequest* request) {
    uint64_t fields = request->requestedFields();
    if (!fields) fields = kKRShItemName | kKRShItemId | kKRShBaseContainer;
    std::vector<Album*> marked;
    marked.swap(mMarked);
    for (Album* album : marked)
        if (OSStatus err = writeEntry(album, fields)) return err;
    return supNoErr;
}

OSStatus KRShDatabaseContainersResponse::writeEntry(Album* album, uint64_t fields) {
    if (!album || !mContent) return 18000;
    bool base = album->isInGroup(kArchiveAlbumGroup);
    auto albumName = album->name();
    std::string name = base ? CutUTF8(UTF8Of(adapter->libraryName()), kMaxNameBytes)
                            : CutUTF8(albumName ? albumName->UTF8String() : "", kMaxNameBytes);
    uint32_t start = mContent->size();
    OSStatus err = mContent->addItemHeader(FourCC("mlit"), 0);
    if (!err) err = mContent->addInt8(FourCC("mikd"), 1);
    if (!err && (fields & kKRShItemId)) err = mContent->addInt32(FourCC("miid"), album->key());
    if (!err && (fields & kKRShItemName) && !name.empty()) err = mContent->addString(FourCC("minm"), name.c_str());
    if (!err && (fields & kKRShBaseContainer) && base) err = mContent->addInt8(FourCC("abpl"), 0);
    if (!err && (fields & kKRShSlideshowOptions))
        err = AddArchivedBytes(mContent, FourCC("krsl"), SlideshowOptions(album));
    auto* show = dynamic_cast<SlideshowAlbum*>(album);
    if (!err && (fields & kKRShSlideshowAdvancedOptions) && show && album->isInGroup(kSlideshowGroup))
        err = AddArchivedBytes(mContent, FourCC("krsa"), NSArchiver::archivedDataWithRootObject(show->slideshowDict()));
    if (auto* book = dynamic_cast<BookAlbum*>(album)) book->albumWillBeSelected();
    uint32_t shared = 0;
    for (KRPhotoInfo* photo : VisiblePhotos(album)) shared += IsSharedPhoto(photo);
    if (!err) err = mContent->addInt32(FourCC("mimc"), shared);
    return err ? err : mContent->patchInt32(start + 4, mContent->size() - start - 8);
}

// ---- container items ----------------------------------------------------------------------------

uint32_t KRShContainerItemsResponse::build(ShParsedRequest* request, uint32_t* outTotal) {
    *outTotal = 0;
    mMarked.clear();
    ImageDB* db = SharedDatabaseOf(request);
    if (!db || !(request->typeFilter & kShTypeFilterPhoto)) return 0;
    ShAppSetDatabaseSharedImages(db, false);
    auto* album = static_cast<Album*>(request->container());
    if (!album || !album->isShared()) return 0;
    for (KRPhotoInfo* photo : VisiblePhotos(album))
        if (IsSharedPhoto(photo)) mMarked.push_back(photo);
    *outTotal = uint32_t(mMarked.size());
    KeepInRange(mMarked, request);
    return uint32_t(mMarked.size());
}

OSStatus KRShContainerItemsResponse::writeItems(ShParsedRequest* request) {
    uint64_t fields = request->requestedFields();
    if (!fields) fields = kKRShItemId | kKRShItemName | kKRShContainerItemId | kKRShItemKind;
    if (KRShIsKestro4Client(request))
        fields |= kKRShItemName | kKRShItemId | kKRShImageFileName | kKRShCreationDate | kKRShAspectRatio;
    fields |= kKRShItemId;
    std::vector<KRPhotoInfo*> marked;
    marked.swap(mMarked);
    for (KRPhotoInfo* photo : marked)
        if (OSStatus err = ShAppWritePhotoEntry(mContent, photo, fields, 0, KRShIsKestroClient(request))) return err;
    return supNoErr;
}
