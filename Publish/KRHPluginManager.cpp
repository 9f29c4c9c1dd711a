#include "Publish/KRHPluginManager.h"

#include "Publish/KRHKeychain.h"
#include "Publish/KRHNetworkErrorFormater.h"
#include "Publish/KRHPluginEllipsizerImpl.h"
#include "Publish/KRHUnpublishOperation.h"
#include "Publish/KRHUpdateManager.h"

#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "images/QTUtils.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSPropertyList.h"

#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

KR_DEFINE_CLASS(KRHPluginManager, NSObject)

KR_METHODS(KRHPluginManager) {
    cls.addMethod("listAlbumsReplyHandler:", &KRHPluginManager::listAlbumsReplyHandler);
    cls.addMethod("listAlbumContentsReplyHandler:", &KRHPluginManager::listAlbumContentsReplyHandler);
    cls.addMethod("processAlbumsReplyHandler:", &KRHPluginManager::processAlbumsReplyHandler);
    cls.addMethod("_plugin:retrievedAlbumList:error:contextInfo:", &KRHPluginManager::pluginRetrievedAlbumList);
    cls.addMethod("_plugin:retrievedAlbumContents:error:contextInfo:",
                  &KRHPluginManager::pluginRetrievedAlbumContents);
}

KR_DEFINE_CLASS(KRHListingCompletion, NSObject)

void KRHListingCompletion::send(const id &target, SEL selector, const id &plugin, const Ref<NSArray> &results,
                                const Ref<NSError> &error, const id &contextInfo) {
    if (!target) return;
    auto completion = makeRef<KRHListingCompletion>();
    completion->plugin = plugin;
    completion->results = results;
    completion->error = error;
    completion->contextInfo = contextInfo;
    target->performSelector(selector, id(completion));
}

// ---------------------------------------------------------------------------
// Class sides

namespace {

struct ClassSides {
    std::mutex lock;
    std::map<const NSClass *, KRHPublishServiceClass *> byClass;
};

ClassSides &classSides() {
    static ClassSides *const sides = new ClassSides();
    return *sides;
}

}  // namespace

KRHPublishServiceClass *KRHPublishServiceClassOf(const NSClass *cls) {
    auto &sides = classSides();
    std::lock_guard<std::mutex> g(sides.lock);
    auto it = sides.byClass.find(cls);
    return it == sides.byClass.end() ? nullptr : it->second;
}

void KRHRegisterPublishServiceClass(NSClass *cls, KRHPublishServiceClass *classSide) {
    auto &sides = classSides();
    std::lock_guard<std::mutex> g(sides.lock);
    sides.byClass[cls] = classSide;
}

void KRHUnregisterPublishServiceClass(NSClass *cls) {
    auto &sides = classSides();
    std::lock_guard<std::mutex> g(sides.lock);
    sides.byClass.erase(cls);
}

// ---------------------------------------------------------------------------
// Identification strings

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }
Ref<NSString> S(const std::string &s) { return NSString::stringWithUTF8String(s); }

// "1.2" → "1.2"; every component as an unsigned decimal number.
std::string numericComponents(const std::vector<std::string> &parts, size_t from) {
    std::string out;
    for (size_t i = from; i < parts.size(); ++i) {
        if (!out.empty()) out += ".";
        out += std::to_string(std::strtoul(parts[i].c_str(), nullptr, 10));
    }
    return out;
}

std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

}  // namespace

KRHIdentificationStrings KRHMakeIdentificationStrings(const Ref<NSString> &name, const Ref<NSString> &version,
                                                      const std::optional<KRHSystemVersion> &system,
                                                      const Ref<NSString> &localization) {
    std::string n = text(name), v = text(version);
    std::string agent = n + "/" + v, client = n;
    auto parts = split(v, '.');
    std::string major = parts.empty() ? std::string() : parts[0];
    std::string minor = numericComponents(parts, 1);
    if (!major.empty() && !minor.empty()) client += "-" + major + "-" + minor;
    if (system) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, " (Macintosh; U; Intel Mac OS X %d.%d.%d; ", system->major,
                      system->minor, system->update);
        agent += buffer + text(localization) + ")";
        std::snprintf(buffer, sizeof buffer, "-Macintosh;Intel Mac OS X-%d.%d-%d", system->major, system->minor,
                      system->update);
        client += buffer;
    }
    client += "-";
    return {S(agent), S(client)};
}

std::optional<KRHSystemVersion> KRHCurrentSystemVersion() {
    struct utsname names {};
    if (uname(&names) != 0) return std::nullopt;
    KRHSystemVersion v;
    if (std::sscanf(names.release, "%d.%d.%d", &v.major, &v.minor, &v.update) < 1) return std::nullopt;
    return v;
}

// ---------------------------------------------------------------------------
// The shared manager

namespace {

std::atomic<NSClass *> gManagerClass{nullptr};

NSClass *managerClass() {
    NSClass *cls = gManagerClass.load();
    return cls ? cls : KRHPluginManager::classObject();
}

}  // namespace

KRHPluginManager::~KRHPluginManager() = default;

Ref<KRHPluginManager> KRHPluginManager::sharedPluginManager() {
    static std::mutex lock;
    static KRHPluginManager *shared = nullptr;
    {
        std::lock_guard<std::mutex> g(lock);
        if (shared) return Ref<KRHPluginManager>(shared);
        NSClass *cls = managerClass();
        Ref<KRHPluginManager> made = cls->isSubclassOfClass(classObject()) ? kr_cast<KRHPluginManager>(cls->createInstance())
                                                                          : nullptr;
        if (!made) made = makeRef<KRHPluginManager>();
        made->init();
        made->retain();  // never released
        shared = made.get();
    }
    // Recorded first, so that plug-ins made during the scan find it.
    shared->scanForPlugins();
    return Ref<KRHPluginManager>(shared);
}

void KRHPluginManager::setPluginManagerClass(NSClass *cls) { gManagerClass = cls; }

NSInteger KRHPluginManager::messageCategory() {
    static const NSInteger category = DVMessage::registerMessageCategoryForName("KRHPluginManager"_ns);
    return category;
}

id KRHPluginManager::classNimboUtils() { return sharedPluginManager()->nimboUtils(); }

Ref<NSString> KRHPluginManager::preferredLocalization() {
    static const Ref<NSString> cached = [] {
        auto list = NSBundle::mainBundle()->preferredLocalizations();
        auto first = list && list->count() ? kr_cast<NSString>(list->objectAtIndex(0)) : nullptr;
        return first ? kr_cast<NSString>(first->copy()) : Ref<NSString>();
    }();
    return cached;
}

void KRHPluginManager::init() { initUserAgents(); }

void KRHPluginManager::initUserAgents() {
    auto bundle = NSBundle::mainBundle();
    auto name = kr_cast<NSString>(bundle->objectForInfoDictionaryKey("CFBundleName"_ns));
    auto version = kr_cast<NSString>(bundle->objectForInfoDictionaryKey("CFBundleVersion"_ns));
    auto strings = KRHMakeIdentificationStrings(name, version, KRHCurrentSystemVersion(), preferredLocalization());
    std::lock_guard<std::mutex> g(mAgentsMutex);
    mDefaultUserAgent = strings.userAgent;
    mDefaultAuthoringClient = strings.authoringClient;
}

Ref<NSArray> KRHPluginManager::directoriesToScan() {
    auto folder = NSBundle::mainBundle()->builtInPlugInsPath();
    return folder ? NSArray::arrayWithObject(folder) : NSArray::array();
}

// ---------------------------------------------------------------------------
// The scan

void KRHPluginManager::scanForPlugins() {
    std::set<std::string> claimed;
    mPlugins = NSMutableDictionary::dictionary();
    mPluginClasses.clear();
    if (auto folders = directoriesToScan())
        for (const id &folder : *folders)
            if (auto path = kr_cast<NSString>(folder)) _scanDirectoryForPlugins(path, claimed);
}

KRHPublishServiceClass *KRHPluginManager::_validPluginClass(NSClass *cls) const {
    if (!cls || !cls->canCreateInstance()) return nullptr;
    return KRHPublishServiceClassOf(cls);
}

id KRHPluginManager::makePlugin(NSClass *cls) {
    id instance = cls->createInstance();
    auto *plugin = KRHPublishService(instance);
    if (!plugin) return nullptr;
    plugin->initWithManager(this);
    initializePlugin(instance);
    return instance;
}

void KRHPluginManager::_scanDirectoryForPlugins(const Ref<NSString> &directory, std::set<std::string> &foundBundles) {
    auto entries = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(directory);
    if (!entries) return;
    for (const id &entry : *entries) {
        auto name = kr_cast<NSString>(entry);
        if (!name || text(name->pathExtension()) != "publisher") continue;
        auto bundlePath = directory->stringByAppendingPathComponent(name);
        auto info = kr_cast<NSDictionary>(kr::propertyListWithContentsOfFile(
            bundlePath->stringByAppendingPathComponent("Contents/Info.plist"_ns), NSPropertyListImmutable));
        auto identifier = info ? kr_cast<NSString>(info->objectForKey("CFBundleIdentifier"_ns)) : nullptr;
        if (!identifier || !identifier->length() || foundBundles.count(text(identifier))) continue;
        auto bundle = NSBundle::bundleWithPath(bundlePath);
        try {
            NSClass *cls = bundle ? bundle->principalClass() : nullptr;
            KRHPublishServiceClass *classSide = _validPluginClass(cls);
            if (!classSide) continue;
            id plugin = makePlugin(cls);
            Ref<NSString> key = plugin ? classSide->serviceKey() : nullptr;
            if (!key || !key->length()) continue;
            mPlugins->setObject(plugin, key);
            mPluginClasses[text(key)] = cls;
            foundBundles.insert(text(identifier));
        } catch (const std::exception &e) {
            NSLog("Publisher plug-in %@ refused: %s"_ns, name, e.what());
        }
    }
}

// ---------------------------------------------------------------------------
// Lookups

std::vector<NSClass *> KRHPluginManager::allPluginClasses() const {
    std::vector<NSClass *> classes;
    for (const auto &entry : mPluginClasses) classes.push_back(entry.second);
    std::stable_sort(classes.begin(), classes.end(), [](NSClass *a, NSClass *b) {
        auto *sa = KRHPublishServiceClassOf(a), *sb = KRHPublishServiceClassOf(b);
        int pa = sa->servicePriority(), pb = sb->servicePriority();
        if (pa != pb) return pa > pb;
        Ref<NSString> la = sa->sectionLabel(), lb = sb->sectionLabel();
        if (!la || !lb) return !la && lb;
        return la->caseInsensitiveCompare(lb) == NSOrderedAscending;
    });
    return classes;
}

NSClass *KRHPluginManager::pluginClassForServiceKey(const Ref<NSString> &key) const {
    auto it = mPluginClasses.find(text(key));
    return key && it != mPluginClasses.end() ? it->second : nullptr;
}

id KRHPluginManager::pluginForServiceKey(const Ref<NSString> &key) {
    id plugin = key && mPlugins ? mPlugins->objectForKey(key) : nullptr;
    if (auto *p = KRHPublishService(plugin)) p->setServiceUsername(p->defaultUsername());
    return plugin;
}

id KRHPluginManager::newPluginForServiceKey(const Ref<NSString> &key) { return newPluginForServiceKey(key, nullptr); }

id KRHPluginManager::newPluginForServiceKey(const Ref<NSString> &key, const Ref<NSString> &username) {
    NSClass *cls = pluginClassForServiceKey(key);
    if (!cls) return nullptr;
    try {
        id plugin = makePlugin(cls);
        auto *p = KRHPublishService(plugin);
        if (!p) return nullptr;
        p->setServiceUsername(username ? username : p->defaultUsername());
        return plugin;
    } catch (const std::exception &e) {
        NSLog("Publisher plug-in %@ failed to start: %s"_ns, key, e.what());
        return nullptr;
    }
}

id KRHPluginManager::nimboUtils() {
    NSClass *cls = pluginClassForServiceKey(KRHPublishServiceCumulo.str());
    KRHPublishServiceClass *side = cls ? KRHPublishServiceClassOf(cls) : nullptr;
    return side ? side->nimboUtils() : nullptr;
}

// ---------------------------------------------------------------------------
// Listings

namespace {

const SEL kListAlbumsReply("listAlbumsReplyHandler:");
const SEL kListContentsReply("listAlbumContentsReplyHandler:");
const SEL kProcessAlbumsReply("processAlbumsReplyHandler:");
const SEL kRetrievedAlbumList("_plugin:retrievedAlbumList:error:contextInfo:");

// One listing handed to a plug-in: answered once, by the plug-in or, when it
// takes longer than the deadline, by the watch with a timeout error.
class ListingWatch {
public:
    bool claim() { return !mAnswered.exchange(true); }
    void answered() {
        std::lock_guard<std::mutex> g(mMutex);
        mDone = true;
        mWake.notify_all();
    }
    // Waits up to `seconds`; true when nothing answered by then.
    bool expired(NSTimeInterval seconds) {
        std::unique_lock<std::mutex> l(mMutex);
        return !mWake.wait_for(l, std::chrono::duration<double>(seconds), [&] { return mDone; });
    }

private:
    std::atomic<bool> mAnswered{false};
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mDone = false;
};

// The message a plug-in's completion hands back: the listing message with
// its watch.
class ListingContext : public NSObject {
public:
    Ref<DVMessage> message;
    std::shared_ptr<ListingWatch> watch = std::make_shared<ListingWatch>();
};

void answerListing(const Ref<DVMessage> &message, const id &plugin, const Ref<NSArray> &results,
                   const Ref<NSError> &error) {
    if (results) message->setValue(id(results), KRHPayloadResults.str());
    if (plugin) message->setValue(plugin, KRHPayloadPlugin.str());
    if (error) message->setValue(id(error), KRHPayloadError.str());
    message->replyWithPayload(message->payload());
}

}  // namespace

void KRHPluginManager::sendToListThread(const Ref<DVMessage> &message, const Ref<DVThread> &thread,
                                        SEL replySelector) {
    Ref<KRHPluginManager> self(this);
    DVThread::generalThread()->perform(
        [self, message, thread, replySelector] { DVThread::sendLocalMessage(message, thread, id(self), replySelector); });
}

void KRHPluginManager::listAlbumsForServiceKey(const Ref<NSString> &key, const id &contextInfo) {
    auto thread = DVThread::newThreadWithType(2);
    thread->setName("KRHListAlbums"_ns);
    thread->setPriority(1);
    thread->start();
    thread->addObjectSubscriber(
        this, [this](const Ref<DVMessage> &m) { retrieveAlbumList(m); }, KRHPluginTaskAlbumListReady);
    thread->addObjectSubscriber(
        this, [this](const Ref<DVMessage> &m) { retrieveAlbumContents(m); }, KRHPluginTaskAlbumContentsReady);
    auto message = DVMessage::messageWithTarget(id(this), KRHPluginTaskAlbumListReady);
    message->setValue(id(key), KRHPayloadServiceKey.str());
    message->setValue(contextInfo, KRHPayloadContextInfo.str());
    message->setToBeReturned(id(thread));
    sendToListThread(message, thread, kListAlbumsReply);
}

void KRHPluginManager::listContentsOfAlbum(const Ref<NSString> &location, const Ref<NSString> &key,
                                           const Ref<DVMessage> &replyToMessage, const id &contextInfo) {
    auto thread = replyToMessage ? kr_cast<DVThread>(replyToMessage->toBeReturned()) : nullptr;
    if (!thread) return;
    auto message = DVMessage::messageWithTarget(id(this), KRHPluginTaskAlbumContentsReady);
    message->setValue(id(key), KRHPayloadServiceKey.str());
    message->setValue(contextInfo, KRHPayloadContextInfo.str());
    message->setValue(id(location), KRHPayloadLocation.str());
    message->setValue(id(replyToMessage), KRHListPayloadMessage.str());
    sendToListThread(message, thread, kListContentsReply);
}

void KRHPluginManager::callPlugin(const Ref<DVMessage> &message, bool contents) {
    auto key = kr_cast<NSString>(message->valueForKey(KRHPayloadServiceKey.str()));
    id plugin = newPluginForServiceKey(key);
    auto *service = KRHPublishService(plugin);
    if (!service) {  // no plug-in for the key: answered at once, without results
        message->replyWithPayload(message->payload());
        return;
    }
    auto context = makeRef<ListingContext>();
    context->message = message;
    std::shared_ptr<ListingWatch> watch = context->watch;
    try {
        if (contents)
            service->listContentsOfPublishedAlbum(kr_cast<NSString>(message->valueForKey(KRHPayloadLocation.str())),
                                                  id(this), kRetrievedAlbumList, id(context));
        else
            service->listPublishedAlbumsToTarget(id(this), kRetrievedAlbumList, id(context));
    } catch (const std::exception &e) {
        NSLog("Publisher plug-in %@ failed to list: %s"_ns, key, e.what());
        if (watch->claim()) answerListing(message, plugin, nullptr, NSError::posixError(EIO));
        watch->answered();
        return;
    }
    NSTimeInterval timeout = mListingTimeout;
    std::thread([watch, message, plugin, timeout] {
        if (watch->expired(timeout) && watch->claim())
            answerListing(message, plugin, nullptr, NSError::posixError(ETIMEDOUT));
    }).detach();
}

void KRHPluginManager::retrieveAlbumList(const Ref<DVMessage> &message) { callPlugin(message, false); }
void KRHPluginManager::retrieveAlbumContents(const Ref<DVMessage> &message) { callPlugin(message, true); }

void KRHPluginManager::pluginRetrievedAlbumList(const Ref<KRHListingCompletion> &completion) {
    auto context = completion ? dynamic_cast<ListingContext *>(completion->contextInfo.get()) : nullptr;
    if (!context) return;
    if (context->watch->claim())
        answerListing(context->message, completion->plugin, completion->results, completion->error);
    context->watch->answered();
}

void KRHPluginManager::pluginRetrievedAlbumContents(const Ref<KRHListingCompletion> &completion) {
    pluginRetrievedAlbumList(completion);
}

void KRHPluginManager::listAlbumsReplyHandler(const Ref<DVMessage> &message) {
    auto thread = kr_cast<DVThread>(message->toBeReturned());
    auto ready = DVMessage::messageWithCategory(messageCategory(), KRHPluginTaskAlbumListReady);
    ready->setPayload(message->payload());
    ready->setToBeReturned(id(thread));
    // Nobody to answer: the list thread ends now.
    if (DVThread::threadsSubscribedTo(ready).empty()) {
        processAlbumsReplyHandler(ready);
        return;
    }
    DVThread::currentThread()->sendMessage(ready, id(this), kProcessAlbumsReply);
}

void KRHPluginManager::listAlbumContentsReplyHandler(const Ref<DVMessage> &message) {
    DVMessage::sendMessageWithCategory(messageCategory(), KRHPluginTaskAlbumContentsReady, message->payload());
}

void KRHPluginManager::processAlbumsReplyHandler(const Ref<DVMessage> &message) {
    auto thread = kr_cast<DVThread>(message->toBeReturned());
    if (!thread) return;
    thread->removeSubscriber(this);
    thread->stop();
}

// ---------------------------------------------------------------------------
// What the host offers

Ref<NSString> KRHPluginManager::defaultUserAgent() {
    std::lock_guard<std::mutex> g(mAgentsMutex);
    return mDefaultUserAgent;
}

void KRHPluginManager::setDefaultUserAgent(const Ref<NSString> &agent) {
    std::lock_guard<std::mutex> g(mAgentsMutex);
    mDefaultUserAgent = agent;
}

Ref<NSString> KRHPluginManager::defaultAuthoringClient() {
    std::lock_guard<std::mutex> g(mAgentsMutex);
    return mDefaultAuthoringClient;
}

void KRHPluginManager::setDefaultAuthoringClient(const Ref<NSString> &client) {
    std::lock_guard<std::mutex> g(mAgentsMutex);
    mDefaultAuthoringClient = client;
}

void KRHPluginManager::saveKeychainInformationForURL(const Ref<NSURL> &url, const Ref<NSString> &password) {
    KRHKeychain::sharedKeychain()->saveKeychainInformationsForURL(url, password);
}

id KRHPluginManager::loadKeychainInformationForURL(const Ref<NSURL> &url) {
    return KRHKeychain::sharedKeychain()->loadKeychainInformationsForURL(url);
}

void KRHPluginManager::removeKeychainInformationForURL(const Ref<NSURL> &url) {
    KRHKeychain::sharedKeychain()->removeKeychainInformationsForURL(url);
}

Ref<NSString> KRHPluginManager::generateUUID() { return FilePath::generateUUID(); }

uint64_t KRHPluginManager::sizeAtPath(const Ref<NSString> &path, bool physical) {
    return FilePath::sizeAtPath(path, physical);
}

Ref<NSString> KRHPluginManager::incrementTrailingCount(const Ref<NSString> &string, const Ref<NSString> &delim,
                                                       bool first) {
    return StringUtil::incrementTrailingCount(string, delim, first);
}

id KRHPluginManager::ellipsizerWithAttributes(const Ref<NSDictionary> &attributes) {
    return KRHPluginEllipsizerImpl::ellipsizerWithAttributes(attributes);
}

Ref<NSString> KRHPluginManager::extensionForImageFormat(uint32_t format) {
    return QTUtils::getExtensionForImageFormat(format);
}

uint32_t KRHPluginManager::imageFormatForExtension(const Ref<NSString> &extension) {
    return QTUtils::getImageFormatForExtension(extension);
}

Ref<NSString> KRHPluginManager::mimeTypeForExtension(const Ref<NSString> &extension) {
    return QTUtils::mimeTypeForExtension(extension);
}

Ref<NSError> KRHPluginManager::errorFromNBKitTransaction(const id &transaction) {
    return KRHNetworkErrorFormater::errorFromNBKitTransaction(transaction);
}

Ref<NSString> KRHPluginManager::errorDisplayStringForError(const Ref<NSError> &error, const Ref<NSURL> &url) {
    return KRHNetworkErrorFormater::errorDisplayStringForError(error, url);
}

Ref<KRHUpdateOperation> KRHPluginManager::unpublishOperationForDB(const Ref<KRHArchivedPhotoDB> &db,
                                                                  const Ref<NSURL> &url, const id &service) {
    return makeRef<KRHUnpublishOperation>(db, url, service);
}

void KRHPluginManager::addUpdateOperation(const Ref<KRHUpdateOperation> &operation) {
    KRHUpdateManager::sharedInstance()->addUpdateOperation(operation);
}
