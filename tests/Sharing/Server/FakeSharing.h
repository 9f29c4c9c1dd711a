// A small shared library for the server tests: one database (id 1) with
// photos 1..photoCount and two albums, A (id 2, shared) and B (id 3, not
// shared), answered the way the library adapter answers: databases in avdb,
// containers in aply (the base container first), items in adbs.
#pragma once

#include "Sharing/DMAP/ShContentCodes.h"
#include "Sharing/Server/ShHTTPResponse.h"
#include "Sharing/Server/ShParsedRequest.h"
#include "Sharing/Server/ShServer.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace fake {

struct Album {
    uint32_t id;
    const char* name;
    bool shared;
    std::vector<uint32_t> photos;
};

struct Library {
    std::string name = "Test Library";
    std::string password;  // empty: no password
    uint32_t photoCount = 12;
    std::vector<Album> albums{{2, "A", true, {1, 2, 3}}, {3, "B", false, {4, 5}}};
    bool sharing = true;
};

inline HFSUniStr255 Unicode(const std::string& text) {
    HFSUniStr255 out{};
    UTF8ToHFSUniStr255(text.data(), uint32_t(text.size()), &out);
    return out;
}

inline uint32_t ContainerTag(ShAppObject container) { return uint32_t(reinterpret_cast<uintptr_t>(container)); }

class ItemsResponse : public ShDatabaseItemsResponse {
public:
    ItemsResponse(ShAppAdapter* adapter, const Library& library) : ShDatabaseItemsResponse(adapter), mLibrary(library) {}
    uint32_t build(ShParsedRequest* request, uint32_t* outTotal) override {
        *outTotal = mLibrary.photoCount;
        uint32_t returned = 0;
        for (uint32_t i = 0; i < mLibrary.photoCount; ++i) returned += request->isInIndexRange(i, mLibrary.photoCount);
        return returned;
    }
    OSStatus writeItems(ShParsedRequest* request) override {
        for (uint32_t i = 0; i < mLibrary.photoCount; ++i) {
            if (!request->isInIndexRange(i, mLibrary.photoCount)) continue;
            uint32_t start = content()->size();
            content()->addItemHeader(FourCC("mlit"), 0);
            content()->addInt32(FourCC("miid"), i + 1);
            content()->addString(FourCC("minm"), ("Photo " + std::to_string(i + 1)).c_str());
            content()->addString(FourCC("pimf"), ("IMG_" + std::to_string(1000 + i) + ".JPG").c_str());
            content()->patchInt32(start + 4, content()->size() - start - 8);
        }
        return supNoErr;
    }

private:
    const Library& mLibrary;
};

class ContainersResponse : public ShDatabaseContainersResponse {
public:
    ContainersResponse(ShAppAdapter* adapter, const Library& library)
        : ShDatabaseContainersResponse(adapter), mLibrary(library) {}
    uint32_t build(ShParsedRequest*, uint32_t* outTotal) override {
        *outTotal = 1 + shared();
        return *outTotal;
    }
    OSStatus writeItems(ShParsedRequest*) override {
        addContainer(1, mLibrary.name.c_str(), mLibrary.photoCount, true);
        for (const Album& album : mLibrary.albums)
            if (album.shared) addContainer(album.id, album.name, uint32_t(album.photos.size()), false);
        return supNoErr;
    }

private:
    uint32_t shared() const {
        uint32_t n = 0;
        for (const Album& album : mLibrary.albums) n += album.shared;
        return n;
    }
    void addContainer(uint32_t id, const char* name, uint32_t count, bool base) {
        uint32_t start = content()->size();
        content()->addItemHeader(FourCC("mlit"), 0);
        content()->addInt32(FourCC("miid"), id);
        content()->addString(FourCC("minm"), name);
        content()->addInt32(FourCC("mimc"), count);
        if (base) content()->addInt8(FourCC("abpl"), 1);
        content()->patchInt32(start + 4, content()->size() - start - 8);
    }
    const Library& mLibrary;
};

class Adapter : public ShAppAdapter {
public:
    explicit Adapter(Library& library) : library(library) { MessageSenderInit(&sender); }
    ~Adapter() override { MessageSenderDispose(&sender); }
    ShServer* server() override { return mServer; }
    void setServer(ShServer* server) { mServer = server; }
    bool isSharingEnabled() override { return library.sharing; }
    bool isRemoteControlEnabled() override { return false; }
    ShParsedRequest* createParsedRequest() override { return new ShParsedRequest(this); }
    const HFSUniStr255* libraryName() override { return &(mName = Unicode(library.name)); }
    uint32_t databaseCount() override { return 1; }
    const HFSUniStr255* password() override { return &(mPassword = Unicode(library.password)); }
    bool isPasswordRequired() override { return !library.password.empty(); }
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
    void lock() override { ++locks; }
    void unlock() override { --locks; }
    void revisionChanged() override {}
    ShAppObject databaseForKey(uint32_t id) override { return id == 1 ? &library : nullptr; }
    ShAppObject firstDatabase() override { return &library; }
    bool hasControlInterfaces(ShParsedRequest*) override { return false; }
    bool hasServerDatabases(ShParsedRequest*) override { return true; }
    bool hasDatabaseItems(ShParsedRequest* r) override { return r->database() != nullptr; }
    bool hasContainerItems(ShParsedRequest* r) override { return r->container() != nullptr; }
    bool hasDatabaseContainers(ShParsedRequest* r) override { return r->database() != nullptr; }
    bool hasBrowseItems(ShParsedRequest*) override { return false; }
    bool hasItemData(ShParsedRequest*) override { return false; }
    bool hasProperty(ShParsedRequest*) override { return false; }
    ShHTTPResponse* makeDatabaseItemsResponse(ShParsedRequest* request) override {
        return ShResponses::listing(new ItemsResponse(this, library), request, hasDatabaseItems(request),
                                    FourCC("adbs"));
    }
    ShHTTPResponse* makeDatabaseContainersResponse(ShParsedRequest* request) override {
        return ShResponses::listing(new ContainersResponse(this, library), request, hasDatabaseContainers(request),
                                    FourCC("aply"));
    }

    ShHTTPResponse* makeItemDataResponse(ShParsedRequest* request) override {
        return itemData ? itemData(request) : ShAppAdapter::makeItemDataResponse(request);
    }
    MessageSender* messageSender() override { return &sender; }

    Library& library;
    int locks = 0;
    std::function<ShHTTPResponse*(ShParsedRequest*)> itemData;
    MessageSender sender{};

private:
    ShServer* mServer = nullptr;
    HFSUniStr255 mName{}, mPassword{};
};

class ContainerIterator : public ShContainerIterator {
public:
    explicit ContainerIterator(Library& library) : mLibrary(library) {}
    ShAppObject next() override {
        return mIndex < mLibrary.albums.size() ? reinterpret_cast<ShAppObject>(uintptr_t(mLibrary.albums[mIndex++].id))
                                               : nullptr;
    }

private:
    Library& mLibrary;
    size_t mIndex = 0;
};

class Hooks : public ShAppHooks {
public:
    ShAppObject nextDatabase(ShAppObject) override { return nullptr; }
    bool isDatabaseShared(ShAppObject) override { return true; }
    void setDatabaseSharedImages(ShAppObject, bool) override { ++sharedImages; }
    uint32_t databaseRevision(ShAppObject) override { return 5; }
    MessageSender* messageSenderOf(ShAppObject) override { return nullptr; }
    ShContainerIterator* newContainerIterator(ShAppObject db) override {
        return new ContainerIterator(*static_cast<Library*>(db));
    }
    void deleteContainerIterator(ShContainerIterator* iterator) override { delete iterator; }
    bool isContainerShared(ShAppObject container) override { return ContainerTag(container) == 2; }
    ShAppObject containerForKey(ShAppObject db, uint32_t id) override {
        for (const Album& album : static_cast<Library*>(db)->albums)
            if (album.id == id && album.shared) return reinterpret_cast<ShAppObject>(uintptr_t(id));
        return nullptr;
    }
    ShAppObject itemForKey(ShAppObject db, uint32_t id) override {
        return id && id <= static_cast<Library*>(db)->photoCount ? reinterpret_cast<ShAppObject>(uintptr_t(id)) : nullptr;
    }
    void serverMessageHandler(ShServer*, uint32_t message, SupportWord, SupportWord, SupportWord) override {
        if (message == kMsgDone) ++doneMessages;
    }
    uint32_t serverHeader(char* buffer, uint32_t size) override {
        int n = std::snprintf(buffer, size, "DPAP-Server: Kestro/%s (Mac OS X)", "9.0");
        return n > 0 && uint32_t(n) < size ? uint32_t(n) : 0;
    }
    const char* clientVersionHeaderName() override { return "Client-DPAP-Version"; }
    uint32_t browseCategory(const std::string& word) override { return word == "photos" ? 1 : 0; }
    uint64_t fieldBitsForMetaList(const std::vector<std::string>& names) override { return names.size(); }
    uint32_t fieldIndexForBit(uint64_t bit) override { return uint32_t(bit); }
    bool addQueryTerm(ShParsedRequest* request, const std::string& field, bool negated, char op,
                      const std::string& value, SearchList* node) override {
        if (field == "dmap.itemid") return request->addNumberCriterion(node, 1, negated, op, value) == supNoErr;
        return request->addStringCriterion(node, 2, negated, value) == supNoErr;
    }
    bool resolve(ShHTTPResponse*, ShParsedRequest*, uint32_t outIds[4]) override {
        outIds[0] = 1;
        return false;
    }
    OSStatus playSpecified(ShHTTPResponse*, ShParsedRequest*) override { return -43; }
    OSStatus getProperty(ShHTTPResponse*, ShParsedRequest*) override { return supParamErr; }
    uint32_t serverDatabasesCode() override { return FourCC("avdb"); }
    uint32_t databaseItemsCode() override { return FourCC("adbs"); }
    uint32_t databaseContainersCode() override { return FourCC("aply"); }
    uint32_t containerItemsCode() override { return FourCC("apso"); }
    uint32_t controlInterfacesCode() override { return FourCC("caci"); }
    uint32_t resolveCode() override { return FourCC("arsv"); }
    uint32_t resolveResultCode() override { return FourCC("arif"); }
    void addServerInfoFields(ShHTTPResponse* response) override {
        response->content()->addInt32(FourCC("ppro"), 0x10001);
    }
    void addContentCodes(ShHTTPResponse* response) override {
        ShAddContentCodeEntries(response->content(), kShCoreCodeCount, kShPhotoCodeCount);
    }
    int sharedImages = 0;
    int doneMessages = 0;
};

}  // namespace fake
