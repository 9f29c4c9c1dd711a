// What the sharing server asks of the application. The server knows nothing
// of photos, albums or libraries: databases, containers and items are opaque
// objects that it hands back to the adapter and the hooks. Every call comes on
// the main thread, except ShAppHooks::clientVersionHeaderName (connection
// threads) and the chunks of a streamed answer (its connection's thread).
#pragma once

#include "support/MessageChannel.h"
#include "support/SearchList.h"
#include "support/UnicodeText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ShServer;
class ShParsedRequest;
class ShHTTPResponse;

using ShAppObject = void*;  // a database, container or item of the application

class ShContainerIterator {
public:
    virtual ~ShContainerIterator() = default;
    virtual ShAppObject next() = 0;  // null at the end
};

class ShAppAdapter {
public:
    virtual ~ShAppAdapter() = default;

    virtual ShServer* server() = 0;
    virtual bool isSharingEnabled() = 0;
    virtual bool isRemoteControlEnabled() = 0;
    virtual ShParsedRequest* createParsedRequest() = 0;
    virtual const HFSUniStr255* libraryName() = 0;
    virtual uint32_t databaseCount() = 0;
    virtual const HFSUniStr255* password() = 0;
    virtual bool isPasswordRequired() = 0;
    virtual bool requiresClientValidation() = 0;
    virtual bool isLoginRequired() = 0;
    virtual uint32_t remoteControlId() = 0;
    virtual bool supportsAutoLogout() = 0;
    virtual bool supportsUpdate() = 0;
    virtual bool supportsPersistentIds() = 0;
    virtual bool supportsExtensions() = 0;
    virtual bool supportsBrowse() = 0;
    virtual bool supportsQuery() = 0;
    virtual bool supportsIndex() = 0;
    virtual bool supportsResolve() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual void revisionChanged() = 0;
    virtual ShAppObject databaseForKey(uint32_t id) = 0;
    virtual ShAppObject firstDatabase() = 0;
    virtual MessageSender* messageSender() = 0;
    virtual bool hasControlInterfaces(ShParsedRequest* request) = 0;
    virtual bool hasServerDatabases(ShParsedRequest* request) = 0;
    virtual bool hasDatabaseItems(ShParsedRequest* request) = 0;
    virtual bool hasContainerItems(ShParsedRequest* request) = 0;
    virtual bool hasDatabaseContainers(ShParsedRequest* request) = 0;
    virtual bool hasBrowseItems(ShParsedRequest* request) = 0;
    virtual bool hasItemData(ShParsedRequest* request) = 0;
    virtual bool hasProperty(ShParsedRequest* request) = 0;

    // Answers; the base ones are the server's own (null: the request gets 500).
    virtual ShHTTPResponse* makeServerInfoResponse(ShParsedRequest* request);
    virtual ShHTTPResponse* makeLoginResponse(ShParsedRequest* request, uint32_t* outSessionId);
    virtual ShHTTPResponse* makeUpdateResponse(ShParsedRequest* request);
    virtual ShHTTPResponse* makeContentCodesResponse(ShParsedRequest* request);
    virtual ShHTTPResponse* makeResolveResponse(ShParsedRequest* request);
    virtual ShHTTPResponse* makeServerDatabasesResponse(ShParsedRequest* request);
    virtual ShHTTPResponse* makeDatabaseItemsResponse(ShParsedRequest* request);
    virtual ShHTTPResponse* makeDatabaseBrowseResponse(ShParsedRequest* request);
    virtual ShHTTPResponse* makeContainerItemsResponse(ShParsedRequest* request);
    virtual ShHTTPResponse* makeDatabaseContainersResponse(ShParsedRequest* request);
    virtual ShHTTPResponse* makeItemDataResponse(ShParsedRequest* request);
    virtual ShHTTPResponse* makeControlInterfacesResponse(ShParsedRequest* request);
    virtual ShHTTPResponse* makeGetPropertyResponse(ShParsedRequest* request);
    virtual ShHTTPResponse* makeSimpleControlResponse(ShParsedRequest* request);
    virtual ShHTTPResponse* makeUnknownRequestResponse(ShParsedRequest* request);

    virtual void* document() { return nullptr; }
};

// The application's plain hooks, one object installed before a server starts.
class ShAppHooks {
public:
    virtual ~ShAppHooks() = default;

    virtual ShAppObject nextDatabase(ShAppObject database) = 0;
    virtual bool isDatabaseShared(ShAppObject database) = 0;
    virtual void setDatabaseSharedImages(ShAppObject database, bool flag) = 0;
    virtual uint32_t databaseRevision(ShAppObject database) = 0;
    virtual MessageSender* messageSenderOf(ShAppObject databaseOrContainer) = 0;
    virtual ShContainerIterator* newContainerIterator(ShAppObject database) = 0;
    virtual void deleteContainerIterator(ShContainerIterator* iterator) = 0;
    virtual bool isContainerShared(ShAppObject container) = 0;
    virtual ShAppObject containerForKey(ShAppObject database, uint32_t id) = 0;
    virtual ShAppObject itemForKey(ShAppObject database, uint32_t id) = 0;
    virtual void serverMessageHandler(ShServer* server, uint32_t message, SupportWord data1, SupportWord data2,
                                      SupportWord data3) = 0;
    // Writes the server's identification line; answers its length.
    virtual uint32_t serverHeader(char* buffer, uint32_t size) = 0;
    virtual const char* clientVersionHeaderName() = 0;
    virtual uint32_t browseCategory(const std::string& word) = 0;
    virtual uint64_t fieldBitsForMetaList(const std::vector<std::string>& names) = 0;
    virtual uint32_t fieldIndexForBit(uint64_t bit) = 0;
    // One query term into node (through the request's criterion helpers).
    virtual bool addQueryTerm(ShParsedRequest* request, const std::string& field, bool negated, char op,
                              const std::string& value, SearchList* node) = 0;
    virtual bool resolve(ShHTTPResponse* response, ShParsedRequest* request, uint32_t outIds[4]) = 0;
    virtual OSStatus playSpecified(ShHTTPResponse* response, ShParsedRequest* request) = 0;
    virtual OSStatus getProperty(ShHTTPResponse* response, ShParsedRequest* request) = 0;
    virtual uint32_t serverDatabasesCode() = 0;
    virtual uint32_t databaseItemsCode() = 0;
    virtual uint32_t databaseContainersCode() = 0;
    virtual uint32_t containerItemsCode() = 0;
    virtual uint32_t controlInterfacesCode() = 0;
    virtual uint32_t resolveCode() = 0;
    virtual uint32_t resolveResultCode() = 0;
    virtual void addServerInfoFields(ShHTTPResponse* response) = 0;
    virtual void addContentCodes(ShHTTPResponse* response) = 0;
};

// The installed hooks (null before ShInstallAppHooks).
ShAppHooks* ShHooks();
void ShInstallAppHooks(ShAppHooks* hooks);

// The hooks as the server calls them: each passes its call to the installed
// hooks. With none installed they answer nothing: null, false, 0 (an empty
// header line), and supParamErr for the two answers that return a status.
ShAppObject ShAppNextDatabase(ShAppObject database);
bool ShAppIsDatabaseShared(ShAppObject database);
void ShAppSetDatabaseSharedImages(ShAppObject database, bool flag);
uint32_t ShAppDatabaseRevision(ShAppObject database);
MessageSender* ShAppMessageSenderOf(ShAppObject databaseOrContainer);
ShContainerIterator* ShAppNewContainerIterator(ShAppObject database);
void ShAppDeleteContainerIterator(ShContainerIterator* iterator);
bool ShAppIsContainerShared(ShAppObject container);
ShAppObject ShAppContainerForKey(ShAppObject database, uint32_t id);
ShAppObject ShAppItemForKey(ShAppObject database, uint32_t id);
void ShAppServerMessageHandler(ShServer* server, uint32_t message, SupportWord data1, SupportWord data2,
                               SupportWord data3);
uint32_t ShAppServerHeader(char* buffer, uint32_t size);
const char* ShAppClientVersionHeaderName();
uint32_t ShAppBrowseCategory(const std::string& word);
uint64_t ShAppFieldBitsForMetaList(const std::vector<std::string>& names);
uint32_t ShAppFieldIndexForBit(uint64_t bit);
bool ShAppAddQueryTerm(ShParsedRequest* request, const std::string& field, bool negated, char op,
                       const std::string& value, SearchList* node);
bool ShAppResolve(ShHTTPResponse* response, ShParsedRequest* request, uint32_t outIds[4]);
OSStatus ShAppPlaySpecified(ShHTTPResponse* response, ShParsedRequest* request);
OSStatus ShAppGetProperty(ShHTTPResponse* response, ShParsedRequest* request);
uint32_t ShAppServerDatabasesCode();
uint32_t ShAppDatabaseItemsCode();
uint32_t ShAppDatabaseContainersCode();
uint32_t ShAppContainerItemsCode();
uint32_t ShAppControlInterfacesCode();
uint32_t ShAppResolveCode();
uint32_t ShAppResolveResultCode();
void ShAppAddServerInfoFields(ShHTTPResponse* response);
void ShAppAddContentCodes(ShHTTPResponse* response);
// Deletes the adapter through its virtual destructor; null is ignored.
void ShAppDeleteAdapter(ShAppAdapter* adapter);
