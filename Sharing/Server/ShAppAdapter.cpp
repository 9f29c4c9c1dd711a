#include "Sharing/Server/ShAppAdapter.h"

#include <atomic>
#include <utility>

namespace {
std::atomic<ShAppHooks*> gHooks{nullptr};
}

ShAppHooks* ShHooks() { return gHooks.load(std::memory_order_acquire); }
void ShInstallAppHooks(ShAppHooks* hooks) { gHooks.store(hooks, std::memory_order_release); }
void ShAppDeleteAdapter(ShAppAdapter* adapter) { delete adapter; }

namespace {
// The installed hooks' answer, or `none` without hooks.
template <typename R, typename... P, typename... A>
R ask(R (ShAppHooks::*call)(P...), R none, A&&... args)
{
    ShAppHooks* hooks = ShHooks();
    return hooks ? (hooks->*call)(std::forward<A>(args)...) : none;
}
template <typename... P, typename... A>
void tell(void (ShAppHooks::*call)(P...), A&&... args)
{
    if (ShAppHooks* hooks = ShHooks()) (hooks->*call)(std::forward<A>(args)...);
}
}  // namespace

ShAppObject ShAppNextDatabase(ShAppObject database) { return ask(&ShAppHooks::nextDatabase, ShAppObject(), database); }
bool ShAppIsDatabaseShared(ShAppObject database) { return ask(&ShAppHooks::isDatabaseShared, false, database); }
void ShAppSetDatabaseSharedImages(ShAppObject database, bool flag)
{
    tell(&ShAppHooks::setDatabaseSharedImages, database, flag);
}
uint32_t ShAppDatabaseRevision(ShAppObject database) { return ask(&ShAppHooks::databaseRevision, 0u, database); }
MessageSender* ShAppMessageSenderOf(ShAppObject databaseOrContainer)
{
    return ask(&ShAppHooks::messageSenderOf, static_cast<MessageSender*>(nullptr), databaseOrContainer);
}
ShContainerIterator* ShAppNewContainerIterator(ShAppObject database)
{
    return ask(&ShAppHooks::newContainerIterator, static_cast<ShContainerIterator*>(nullptr), database);
}
void ShAppDeleteContainerIterator(ShContainerIterator* iterator)
{
    if (iterator) tell(&ShAppHooks::deleteContainerIterator, iterator);
}
bool ShAppIsContainerShared(ShAppObject container) { return ask(&ShAppHooks::isContainerShared, false, container); }
ShAppObject ShAppContainerForKey(ShAppObject database, uint32_t id)
{
    return ask(&ShAppHooks::containerForKey, ShAppObject(), database, id);
}
ShAppObject ShAppItemForKey(ShAppObject database, uint32_t id)
{
    return ask(&ShAppHooks::itemForKey, ShAppObject(), database, id);
}
void ShAppServerMessageHandler(ShServer* server, uint32_t message, SupportWord data1, SupportWord data2,
                               SupportWord data3)
{
    tell(&ShAppHooks::serverMessageHandler, server, message, data1, data2, data3);
}
uint32_t ShAppServerHeader(char* buffer, uint32_t size) { return ask(&ShAppHooks::serverHeader, 0u, buffer, size); }
const char* ShAppClientVersionHeaderName()
{
    return ask(&ShAppHooks::clientVersionHeaderName, static_cast<const char*>(nullptr));
}
uint32_t ShAppBrowseCategory(const std::string& word) { return ask(&ShAppHooks::browseCategory, 0u, word); }
uint64_t ShAppFieldBitsForMetaList(const std::vector<std::string>& names)
{
    return ask(&ShAppHooks::fieldBitsForMetaList, uint64_t(0), names);
}
uint32_t ShAppFieldIndexForBit(uint64_t bit) { return ask(&ShAppHooks::fieldIndexForBit, 0u, bit); }
bool ShAppAddQueryTerm(ShParsedRequest* request, const std::string& field, bool negated, char op,
                       const std::string& value, SearchList* node)
{
    return ask(&ShAppHooks::addQueryTerm, false, request, field, negated, op, value, node);
}
bool ShAppResolve(ShHTTPResponse* response, ShParsedRequest* request, uint32_t outIds[4])
{
    return ask(&ShAppHooks::resolve, false, response, request, outIds);
}
OSStatus ShAppPlaySpecified(ShHTTPResponse* response, ShParsedRequest* request)
{
    return ask(&ShAppHooks::playSpecified, OSStatus(supParamErr), response, request);
}
OSStatus ShAppGetProperty(ShHTTPResponse* response, ShParsedRequest* request)
{
    return ask(&ShAppHooks::getProperty, OSStatus(supParamErr), response, request);
}
uint32_t ShAppServerDatabasesCode() { return ask(&ShAppHooks::serverDatabasesCode, 0u); }
uint32_t ShAppDatabaseItemsCode() { return ask(&ShAppHooks::databaseItemsCode, 0u); }
uint32_t ShAppDatabaseContainersCode() { return ask(&ShAppHooks::databaseContainersCode, 0u); }
uint32_t ShAppContainerItemsCode() { return ask(&ShAppHooks::containerItemsCode, 0u); }
uint32_t ShAppControlInterfacesCode() { return ask(&ShAppHooks::controlInterfacesCode, 0u); }
uint32_t ShAppResolveCode() { return ask(&ShAppHooks::resolveCode, 0u); }
uint32_t ShAppResolveResultCode() { return ask(&ShAppHooks::resolveResultCode, 0u); }
void ShAppAddServerInfoFields(ShHTTPResponse* response) { tell(&ShAppHooks::addServerInfoFields, response); }
void ShAppAddContentCodes(ShHTTPResponse* response) { tell(&ShAppHooks::addContentCodes, response); }
