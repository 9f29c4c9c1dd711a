#include "Sharing/Library/KestroSharingAdapter.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Sharing/DMAP/ShContentCodes.h"
#include "Sharing/Library/KRShDatabaseItemsResponse.h"
#include "Sharing/Library/KRShListingResponses.h"
#include "Sharing/Library/SharingContext.h"
#include "Sharing/Server/ShHTTPResponse.h"
#include "Sharing/Server/ShParsedRequest.h"
#include "Sharing/Server/ShServer.h"

#include <strings.h>

#include <cstdio>

namespace {

ImageDB* AsDB(ShAppObject object) { return static_cast<ImageDB*>(object); }
Album* AsAlbum(ShAppObject object) { return static_cast<Album*>(object); }

// The field names of a "meta" list and their bits, in bit order.
struct FieldName {
    const char* name;
    uint64_t bit;
};
constexpr FieldName kFieldNames[] = {
    {"dpap.aspectratio", kKRShAspectRatio},
    {"dpap.basecontainer", kKRShBaseContainer},
    {"dpap.imagefilesize", kKRShImageFileSize},
    {"dpap.creationdate", kKRShCreationDate},
    {"dpap.imagefilename", kKRShImageFileName},
    {"dpap.filedata", kKRShFileData},
    {"dmap.itemid", kKRShItemId},
    {"dmap.itemname", kKRShItemName},
    {"dmap.persistentid", kKRShPersistentId},
    {"dmap.containeritemid", kKRShContainerItemId},
    {"dmap.itemkind", kKRShItemKind},
    {"dmap.parentcontainerid", kKRShParentContainerId},
    {"dpap.thumb", kKRShThumb},
    {"dpap.hires", kKRShHiRes},
    {"dpap.imagepixelwidth", kKRShPixelWidth},
    {"dpap.imagepixelheight", kKRShPixelHeight},
    {"dpap.imageformat", kKRShImageFormat},
    {"dpap.imagerating", kKRShRating},
    {"dpap.imagecomments", kKRShComments},
    {"dpap.imagelargefilesize", kKRShLargeFileSize},
    {"dpap.kestroslideshowoptions", kKRShSlideshowOptions},
    {"dpap.kestroslideshowadvancedoptions", kKRShSlideshowAdvancedOptions},
};

// The field indexes of the single bits that have one.
constexpr struct {
    uint64_t bit;
    uint32_t index;
} kFieldIndexes[] = {
    {kKRShAspectRatio, 1},   {kKRShImageFileSize, 2},  {kKRShCreationDate, 3},     {kKRShImageFileName, 4},
    {kKRShItemId, 5},        {kKRShItemName, 6},       {kKRShPersistentId, 7},     {kKRShContainerItemId, 8},
    {kKRShParentContainerId, 9}, {kKRShPixelWidth, 10}, {kKRShPixelHeight, 11},   {kKRShImageFormat, 12},
    {kKRShRating, 13},       {kKRShComments, 14},      {kKRShLargeFileSize, 15},
};

// The queryable fields: text terms for names, numeric terms for the rest.
constexpr struct {
    const char* name;
    uint64_t bit;
    bool text;
} kQueryFields[] = {
    {"dmap.itemname", kKRShItemName, true},         {"dpap.imagefilename", kKRShImageFileName, true},
    {"dpap.aspectratio", kKRShAspectRatio, false},  {"dpap.imagefilesize", kKRShImageFileSize, false},
    {"dpap.creationdate", kKRShCreationDate, false}, {"dmap.itemid", kKRShItemId, false},
    {"dmap.persistentid", kKRShPersistentId, false}, {"dmap.containeritemid", kKRShContainerItemId, false},
    {"dmap.itemkind", kKRShItemKind, false},         {"dmap.parentcontainerid", kKRShParentContainerId, false},
};

}  // namespace

// "all", the list other peers send for a whole listing, names every field an
// entry can carry but the image data and the slideshow settings that only
// this program's clients know. Such peers take "dpap.imagefilesize" for the
// length of the image data that follows, so it goes with the data; the
// full-size file's size is "dpap.imagelargefilesize".
constexpr const char* kAllFieldsName = "all";
constexpr uint64_t kNotInAll = kKRShFileData | kKRShThumb | kKRShHiRes | kKRShImageFileSize |
                               kKRShSlideshowOptions | kKRShSlideshowAdvancedOptions;

uint64_t KRShFieldBitsForMetaList(const std::vector<std::string>& names) {
    uint64_t bits = 0;
    for (const std::string& name : names)
        for (const FieldName& field : kFieldNames)
            if (name == field.name || (name == kAllFieldsName && !(field.bit & kNotInAll))) bits |= field.bit;
    return bits;
}

uint32_t KRShFieldIndexForBit(uint64_t bit) {
    for (const auto& entry : kFieldIndexes)
        if (entry.bit == bit) return entry.index;
    return 0;
}

// ---- adapter ---------------------------------------------------------------------------

KestroSharingAdapter::KestroSharingAdapter(SharingContext* context)
    : mContext(context), mDocument(SharingGetHost() ? SharingGetHost()->archiveDocument() : nullptr) {
    if (ImageDB* db = libraryDB()) db->setShared(true);
}

KestroSharingAdapter::~KestroSharingAdapter() = default;

ImageDB* KestroSharingAdapter::libraryDB() const { return mDocument ? mDocument->db() : nullptr; }

ShServer* KestroSharingAdapter::server() { return mContext ? mContext->server : nullptr; }

bool KestroSharingAdapter::isSharingEnabled() { return mContext && mContext->settings.sharePhotoLibrary; }

ShParsedRequest* KestroSharingAdapter::createParsedRequest() { return new (std::nothrow) ShParsedRequest(this); }

const HFSUniStr255* KestroSharingAdapter::libraryName() {
    return mContext ? &mContext->settings.sharedLibraryName : nullptr;
}

uint32_t KestroSharingAdapter::databaseCount() {
    ImageDB* db = AsDB(firstDatabase());
    return db && db->isShared() ? 1 : 0;
}

const HFSUniStr255* KestroSharingAdapter::password() { return mContext ? &mContext->settings.sharingPassword : nullptr; }

bool KestroSharingAdapter::isPasswordRequired() { return mContext && mContext->passwordRequired(); }

void KestroSharingAdapter::lock() {
    if (!mLock) mLock = std::make_unique<std::recursive_mutex>();
    mLock->lock();
}

void KestroSharingAdapter::unlock() {
    if (mLock) mLock->unlock();
}

ShAppObject KestroSharingAdapter::databaseForKey(uint32_t id) {
    ImageDB* db = libraryDB();
    return db && db->key() == id ? db : nullptr;
}

ShAppObject KestroSharingAdapter::firstDatabase() { return libraryDB(); }

MessageSender* KestroSharingAdapter::messageSender() { return mContext ? &mContext->messageSender : nullptr; }

bool KestroSharingAdapter::hasDatabaseItems(ShParsedRequest* request) {
    return request && databaseForKey(request->databaseId);
}

bool KestroSharingAdapter::hasContainerItems(ShParsedRequest* request) {
    return request && ShAppContainerForKey(databaseForKey(request->databaseId), request->containerId);
}

bool KestroSharingAdapter::hasItemData(ShParsedRequest* request) {
    return request && ShAppItemForKey(databaseForKey(request->databaseId), request->itemId);
}

ShHTTPResponse* KestroSharingAdapter::makeServerDatabasesResponse(ShParsedRequest* request) {
    return ShResponses::listing(new (std::nothrow) KRShServerDatabasesResponse(this), request,
                                hasServerDatabases(request), ShAppServerDatabasesCode());
}

ShHTTPResponse* KestroSharingAdapter::makeDatabaseContainersResponse(ShParsedRequest* request) {
    return ShResponses::listing(new (std::nothrow) KRShDatabaseContainersResponse(this), request,
                                hasDatabaseContainers(request), ShAppDatabaseContainersCode());
}

ShHTTPResponse* KestroSharingAdapter::makeContainerItemsResponse(ShParsedRequest* request) {
    return ShResponses::listing(new (std::nothrow) KRShContainerItemsResponse(this), request,
                                hasContainerItems(request), ShAppContainerItemsCode());
}

ShHTTPResponse* KestroSharingAdapter::makeDatabaseItemsResponse(ShParsedRequest* request) {
    if (!request || !server()) return nullptr;
    if (!hasDatabaseItems(request)) return ShResponses::error(this, 404);
    auto* response = new (std::nothrow) KRShDatabaseItemsResponse(this, request);
    if (!response) return nullptr;
    lock();
    uint32_t total = 0;
    uint32_t returned = response->build(request, &total);
    OSStatus err = response->collect(returned, total);
    unlock();
    if (err) {
        delete response;
        return nullptr;
    }
    return response;
}

ShHTTPResponse* KestroSharingAdapter::makeSimpleControlResponse(ShParsedRequest*) {
    return ShResponses::error(this, 500);
}

void* KestroSharingAdapter::document() { return mDocument; }

// ---- container iterator ---------------------------------------------------------------------

KRContainerIterator::KRContainerIterator(ImageDB* database) {
    DBDocument* document = database ? database->document() : nullptr;
    mAlbumMgr = document ? dynamic_cast<AlbumMgr*>(document->albumMgr()) : nullptr;
}

ShAppObject KRContainerIterator::next() {
    if (!mAlbumMgr) return nullptr;
    const auto& albums = mAlbumMgr->albumList();
    return mNextIndex < albums.size() ? albums[mNextIndex++].get() : nullptr;
}

// ---- hooks -------------------------------------------------------------------------------

bool KRShAppHooks::isDatabaseShared(ShAppObject database) { return database && AsDB(database)->isShared(); }

void KRShAppHooks::setDatabaseSharedImages(ShAppObject database, bool flag) {
    if (database) AsDB(database)->determineSharedImages(flag);
}

MessageSender* KRShAppHooks::messageSenderOf(ShAppObject object) {
    if (!object) return nullptr;
    // Databases and albums both come here: the library database is the one
    // the current adapter serves, every other object an album.
    SharingContext* context = SharingCurrentContext();
    auto* adapter = context ? dynamic_cast<KestroSharingAdapter*>(context->adapter) : nullptr;
    if (adapter && object == adapter->libraryDB()) return AsDB(object)->messageSender();
    return AsAlbum(object)->messageSender();
}

ShContainerIterator* KRShAppHooks::newContainerIterator(ShAppObject database) {
    return database ? new (std::nothrow) KRContainerIterator(AsDB(database)) : nullptr;
}

bool KRShAppHooks::isContainerShared(ShAppObject container) { return container && AsAlbum(container)->isShared(); }

ShAppObject KRShAppHooks::containerForKey(ShAppObject database, uint32_t id) {
    DBDocument* document = database ? AsDB(database)->document() : nullptr;
    auto* mgr = document ? dynamic_cast<AlbumMgr*>(document->albumMgr()) : nullptr;
    if (!mgr) return nullptr;
    for (const Ref<Album>& album : mgr->albumList())
        if (album && album->key() == id) return album.get();
    return nullptr;
}

ShAppObject KRShAppHooks::itemForKey(ShAppObject database, uint32_t id) {
    return database ? AsDB(database)->photoForKey(id) : nullptr;
}

void KRShAppHooks::serverMessageHandler(ShServer* server, uint32_t message, SupportWord, SupportWord, SupportWord) {
    if (message != kMsgDone || !server || !server->adapter()) return;
    auto* document = static_cast<DBDocument*>(server->adapter()->document());
    if (document && document->db()) document->db()->invalidateSharedImageState();
}

uint32_t KRShAppHooks::serverHeader(char* buffer, uint32_t size) {
    if (!buffer || !size) return 0;
    std::string version = SharingGetHost() ? SharingGetHost()->shortVersionString() : std::string();
    int n = std::snprintf(buffer, size, "DPAP-Server: Kestro/%s (Mac OS X)", version.c_str());
    if (n < 0) return 0;
    return uint32_t(n) < size ? uint32_t(n) : size - 1;
}

bool KRShAppHooks::addQueryTerm(ShParsedRequest* request, const std::string& field, bool negated, char op,
                                const std::string& value, SearchList* node) {
    for (const auto& entry : kQueryFields) {
        if (strcasecmp(field.c_str(), entry.name) != 0) continue;
        uint32_t index = KRShFieldIndexForBit(entry.bit);
        OSStatus err = entry.text ? request->addStringCriterion(node, index, negated, value)
                                  : request->addNumberCriterion(node, index, negated, op, value);
        return err == supNoErr;
    }
    return false;
}

uint32_t KRShAppHooks::serverDatabasesCode() { return FourCC("avdb"); }
uint32_t KRShAppHooks::databaseItemsCode() { return FourCC("adbs"); }
uint32_t KRShAppHooks::databaseContainersCode() { return FourCC("aply"); }
uint32_t KRShAppHooks::containerItemsCode() { return FourCC("apso"); }

void KRShAppHooks::addServerInfoFields(ShHTTPResponse* response) {
    if (response && response->content()) response->content()->addInt32(FourCC("ppro"), 0x10001);
}

void KRShAppHooks::addContentCodes(ShHTTPResponse* response) {
    if (response && response->content())
        ShAddContentCodeEntries(response->content(), kShCoreCodeCount, kShPhotoCodeCount);
}
