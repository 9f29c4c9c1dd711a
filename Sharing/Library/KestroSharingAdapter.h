// The sharing server's view of the photo library: one database (the
// library's ImageDB), its albums as containers, its photos as items. Ids on
// the wire are the objects' keys. The adapter reads the sharing context's
// settings live; it is made when sharing is switched on and deleted after the
// server has gone.
#pragma once

#include "Sharing/Server/ShAppAdapter.h"

#include <cstdint>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

class AlbumMgr;
class DBDocument;
class ImageDB;
class SharingContext;

class KestroSharingAdapter : public ShAppAdapter {
public:
    explicit KestroSharingAdapter(SharingContext* context);
    ~KestroSharingAdapter() override;

    ShServer* server() override;
    bool isSharingEnabled() override;
    bool isRemoteControlEnabled() override { return false; }
    ShParsedRequest* createParsedRequest() override;
    const HFSUniStr255* libraryName() override;
    uint32_t databaseCount() override;
    const HFSUniStr255* password() override;
    bool isPasswordRequired() override;
    bool requiresClientValidation() override { return false; }
    bool isLoginRequired() override { return true; }
    uint32_t remoteControlId() override { return 0; }
    bool supportsAutoLogout() override { return true; }
    bool supportsUpdate() override { return false; }
    bool supportsPersistentIds() override { return false; }
    bool supportsExtensions() override { return false; }
    bool supportsBrowse() override { return false; }
    bool supportsQuery() override { return false; }
    bool supportsIndex() override { return true; }
    bool supportsResolve() override { return false; }
    void lock() override;
    void unlock() override;
    void revisionChanged() override {}
    ShAppObject databaseForKey(uint32_t id) override;
    ShAppObject firstDatabase() override;
    MessageSender* messageSender() override;
    bool hasControlInterfaces(ShParsedRequest*) override { return true; }
    bool hasServerDatabases(ShParsedRequest*) override { return true; }
    bool hasDatabaseItems(ShParsedRequest* request) override;
    bool hasContainerItems(ShParsedRequest* request) override;
    bool hasDatabaseContainers(ShParsedRequest* request) override { return hasDatabaseItems(request); }
    bool hasBrowseItems(ShParsedRequest* request) override { return hasDatabaseItems(request); }
    bool hasItemData(ShParsedRequest* request) override;
    bool hasProperty(ShParsedRequest*) override { return false; }

    ShHTTPResponse* makeServerDatabasesResponse(ShParsedRequest* request) override;
    ShHTTPResponse* makeDatabaseItemsResponse(ShParsedRequest* request) override;
    ShHTTPResponse* makeContainerItemsResponse(ShParsedRequest* request) override;
    ShHTTPResponse* makeDatabaseContainersResponse(ShParsedRequest* request) override;
    // Remote control is refused.
    ShHTTPResponse* makeSimpleControlResponse(ShParsedRequest* request) override;

    void* document() override;
    DBDocument* libraryDocument() const { return mDocument; }
    ImageDB* libraryDB() const;
    SharingContext* context() const { return mContext; }

private:
    SharingContext* mContext;
    DBDocument* mDocument;
    std::unique_ptr<std::recursive_mutex> mLock;
};

// Walks the albums of a library's album manager, in list order.
class KRContainerIterator : public ShContainerIterator {
public:
    explicit KRContainerIterator(ImageDB* database);
    ShAppObject next() override;

private:
    AlbumMgr* mAlbumMgr = nullptr;
    uint32_t mNextIndex = 0;
};

// Requested-field bits of a "meta" list and the field index of one bit.
uint64_t KRShFieldBitsForMetaList(const std::vector<std::string>& names);
uint32_t KRShFieldIndexForBit(uint64_t bit);

enum : uint64_t {
    kKRShAspectRatio = 0x1,
    kKRShBaseContainer = 0x2,
    kKRShImageFileSize = 0x4,
    kKRShCreationDate = 0x8,
    kKRShImageFileName = 0x10,
    kKRShFileData = 0x20,
    kKRShItemId = 0x40,
    kKRShItemName = 0x80,
    kKRShPersistentId = 0x100,
    kKRShContainerItemId = 0x200,
    kKRShItemKind = 0x400,
    kKRShParentContainerId = 0x800,
    kKRShThumb = 0x1000,
    kKRShHiRes = 0x2000,
    kKRShPixelWidth = 0x4000,
    kKRShPixelHeight = 0x8000,
    kKRShImageFormat = 0x10000,
    kKRShRating = 0x20000,
    kKRShComments = 0x40000,
    kKRShLargeFileSize = 0x80000,
    kKRShSlideshowOptions = 0x100000,
    kKRShSlideshowAdvancedOptions = 0x200000,
};

// The application hooks of the server over the library.
class KRShAppHooks : public ShAppHooks {
public:
    ShAppObject nextDatabase(ShAppObject) override { return nullptr; }
    bool isDatabaseShared(ShAppObject database) override;
    void setDatabaseSharedImages(ShAppObject database, bool flag) override;
    uint32_t databaseRevision(ShAppObject) override { return 0; }
    MessageSender* messageSenderOf(ShAppObject databaseOrContainer) override;
    ShContainerIterator* newContainerIterator(ShAppObject database) override;
    void deleteContainerIterator(ShContainerIterator* iterator) override { delete iterator; }
    bool isContainerShared(ShAppObject container) override;
    ShAppObject containerForKey(ShAppObject database, uint32_t id) override;
    ShAppObject itemForKey(ShAppObject database, uint32_t id) override;
    void serverMessageHandler(ShServer* server, uint32_t message, SupportWord, SupportWord, SupportWord) override;
    uint32_t serverHeader(char* buffer, uint32_t size) override;
    const char* clientVersionHeaderName() override { return "Client-DPAP-Version"; }
    uint32_t browseCategory(const std::string&) override { return 0; }
    uint64_t fieldBitsForMetaList(const std::vector<std::string>& names) override {
        return KRShFieldBitsForMetaList(names);
    }
    uint32_t fieldIndexForBit(uint64_t bit) override { return KRShFieldIndexForBit(bit); }
    bool addQueryTerm(ShParsedRequest* request, const std::string& field, bool negated, char op,
                      const std::string& value, SearchList* node) override;
    bool resolve(ShHTTPResponse*, ShParsedRequest*, uint32_t[4]) override { return false; }
    OSStatus playSpecified(ShHTTPResponse*, ShParsedRequest*) override { return -50; }
    OSStatus getProperty(ShHTTPResponse*, ShParsedRequest*) override { return -50; }
    uint32_t serverDatabasesCode() override;
    uint32_t databaseItemsCode() override;
    uint32_t databaseContainersCode() override;
    uint32_t containerItemsCode() override;
    uint32_t controlInterfacesCode() override { return 0; }
    uint32_t resolveCode() override { return 0; }
    uint32_t resolveResultCode() override { return 0; }
    void addServerInfoFields(ShHTTPResponse* response) override;
    void addContentCodes(ShHTTPResponse* response) override;
};
