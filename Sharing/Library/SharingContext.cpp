#include "Sharing/Library/SharingContext.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "Sharing/Library/KestroSharingAdapter.h"
#include "Sharing/Library/SharingPower.h"
#include "Sharing/Server/ShServer.h"
#include "Utils/SharingPassword.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Security/Keychain.h"

#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

SharingHost* gHost = nullptr;
SharingContext* gCurrentContext = nullptr;

constexpr const char* kServiceType = "_dpap._tcp.";
constexpr uint16_t kSharingSessionLimit = 10;
constexpr size_t kTXTEntryLimit = 255;

void Log(const char* format, const std::string& text) { std::fprintf(stderr, format, text.c_str()); }

HFSUniStr255 Unicode(const std::string& text) {
    HFSUniStr255 out{};
    if (UTF8ToHFSUniStr255(text.data(), uint32_t(std::min<size_t>(text.size(), 1024)), &out) != supNoErr) out = {};
    return out;
}

std::string UTF8(const HFSUniStr255& name, uint32_t limit = 255) {
    char buffer[1024];
    uint32_t length = HFSUniStr255ToUTF8(&name, buffer, std::min<uint32_t>(limit, sizeof buffer - 1));
    return std::string(buffer, std::min<uint32_t>(length, limit));
}

bool Bool(const char* key) {
    return NSUserDefaults::standardUserDefaults()->boolForKey(NSString::stringWithUTF8String(key));
}

std::string HexAddress(const uint8_t address[6]) {
    char text[13];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", address[0], address[1], address[2], address[3],
                  address[4], address[5]);
    return text;
}

bool ReadEthernet(uint8_t out[6]) { return gHost && gHost->ethernetAddress(out); }

// One "key=value" entry followed by 0x01; a value too long is cut.
OSStatus AddTXTEntry(std::string& text, const std::string& key, std::string value) {
    if (key.empty() || value.empty()) return supParamErr;
    if (key.size() > kTXTEntryLimit - 2) return supParamErr;
    if (key.size() + 1 + value.size() > kTXTEntryLimit) value.resize(kTXTEntryLimit - 1 - key.size());
    text += key + "=" + value + '\x01';
    return supNoErr;
}

// The reply's error travels in the action's first word, so that the service
// info is touched on the main thread only.
void ReplyOnMain(KRShDelayedActionQueue*, uint32_t error, uint32_t, uint32_t) {
    SharingContext* context = gCurrentContext;
    if (!context) return;
    context->serviceInfo.sharingError = int32_t(error);
    SharingHandleRegistrationReply(context, &context->serviceInfo);
}

}  // namespace

void SharingSetHost(SharingHost* host) { gHost = host; }
SharingHost* SharingGetHost() { return gHost; }
SharingContext* SharingCurrentContext() { return gCurrentContext; }

SharingContext::~SharingContext() {
    for (const Ref<NSTimer>& timer : checkerTimers) timer->invalidate();
    MessageSenderDispose(&messageSender);
    if (gCurrentContext == this) gCurrentContext = nullptr;
}

bool SharingContext::passwordRequired() const {
    return settings.sharingPasswordEnabled && settings.sharingPassword.length > 0;
}

// ---- settings ----------------------------------------------------------------------------

void SharingReadSettings(SharingContext* context, bool on) {
    UserPrefsInfo& s = context->settings;
    s.sharePhotoLibrary = on;
    std::string name = gHost ? gHost->normalizedSharedLibraryName() : std::string();
    if (name.empty()) name = gHost ? gHost->executableName() : "Kestro";
    s.sharedLibraryName = Unicode(name);
    Log("GetSharingSettings - normalized lib name: %s\n", name);
    GenericPasswordKeychain* keychain = gHost ? gHost->keychain() : nullptr;
    std::optional<std::string> password = keychain ? SharingPasswordRead(*keychain) : std::nullopt;
    s.sharingPassword = Unicode(password.value_or(std::string()));
    s.sharingPasswordEnabled = Bool("DPAPService.isAuthenticationRequired");
    s.shareSelectedAlbums = Bool("DPAPService.isContainerSpecific");
}

// ---- announcement ---------------------------------------------------------------------------

OSStatus SharingBuildTXTRecord(SharingContext* context, std::string* outText) {
    if (!context || !outText) return supParamErr;
    outText->clear();
    std::string text;
    uint8_t address[6];
    OSStatus err = AddTXTEntry(text, "txtvers", "1");
    if (!err) err = AddTXTEntry(text, "Version", "65537");
    if (!err) err = AddTXTEntry(text, "KRSh Version", "131072");
    if (!err && ReadEthernet(address)) err = AddTXTEntry(text, "Machine ID", HexAddress(address));
    if (!err) err = AddTXTEntry(text, "Machine Name", UTF8(context->settings.sharedLibraryName));
    if (!err) err = AddTXTEntry(text, "Password", context->passwordRequired() ? "true" : "false");
    if (err) return err;
    text.pop_back();  // the last separator ends the text
    *outText = text;
    return supNoErr;
}

std::string SharingServiceName(const HFSUniStr255& libraryName, bool passwordRequired, uint32_t nameIteration,
                               const uint8_t* ethernetAddress) {
    std::u16string base(reinterpret_cast<const char16_t*>(libraryName.unicode), libraryName.length);
    if (passwordRequired) base += u"_PW";
    std::string suffix;
    if (nameIteration) {
        suffix = "_" + (ethernetAddress ? HexAddress(ethernetAddress) : std::string());
        if (nameIteration >= 2) suffix += "_" + std::to_string(nameIteration - 1);
    }
    for (;;) {
        HFSUniStr255 part{};
        part.length = uint16_t(std::min<size_t>(base.size(), 255));
        std::memcpy(part.unicode, base.data(), part.length * 2);
        std::string name = UTF8(part) + suffix;
        if (name.size() < 64 || base.empty()) return name;
        base.pop_back();
        // Never leave half of a surrogate pair at the end.
        if (!base.empty() && base.back() >= 0xD800 && base.back() < 0xDC00) base.pop_back();
    }
}

void SharingRegisterService(SharingContext* context, KRSharedServiceInfo* info) {
    info->sharingContext = context;
    SharingServiceRegistrar* registrar = gHost ? gHost->registrar() : nullptr;
    if (info->serviceRef && registrar) registrar->deallocate(info->serviceRef);
    info->serviceRef = nullptr;
    std::string text;
    if (SharingBuildTXTRecord(context, &text) != supNoErr || !registrar) return;
    // Avahi takes the entries as a string list.
    std::vector<std::string> entries;
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\x01', at);
        entries.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    uint8_t address[6];
    bool known = ReadEthernet(address);
    std::string name =
        SharingServiceName(context->settings.sharedLibraryName, context->passwordRequired(), info->nameIteration,
                           known ? address : nullptr);
    info->serviceRef = registrar->registerService(name, kServiceType, context->port, entries,
                                                  [info](int32_t error) { SharingRegistrationReply(error, info); });
}

void SharingRegistrationReply(int32_t error, KRSharedServiceInfo* info) {
    if (!info) return;
    SharingPostToMainThread(ReplyOnMain, uint32_t(error), 0, 0);
}

void SharingHandleRegistrationReply(SharingContext* context, KRSharedServiceInfo* info) {
    if (!context || !info) return;
    if (info->sharingError == kSharingNameConflictErr) {
        ++info->nameIteration;
        SharingRegisterService(context, info);
    } else if (info->sharingError != 0) {
        if (info->serviceRef && gHost && gHost->registrar()) gHost->registrar()->deallocate(info->serviceRef);
        info->serviceRef = nullptr;
    } else {
        info->active = true;
    }
}

OSStatus SharingSetServiceRegistered(SharingContext* context, bool on) {
    if (!context) return supParamErr;
    KRSharedServiceInfo& info = context->serviceInfo;
    if (info.active == on) return supNoErr;
    if (on) {
        SharingRegisterService(context, &info);
        return supNoErr;
    }
    if (info.serviceRef && gHost && gHost->registrar()) gHost->registrar()->deallocate(info.serviceRef);
    info = KRSharedServiceInfo{};
    return supNoErr;
}

// ---- switch ------------------------------------------------------------------------------

namespace {

// Creates, starts and links the server; false leaves sharing unannounced.
bool StartServer(SharingContext* context) {
    context->adapter = new (std::nothrow) KestroSharingAdapter(context);
    if (!context->adapter) return false;
    context->server = new (std::nothrow) ShServer(context->adapter, kShDefaultPort, kSharingSessionLimit);
    if (!context->server) return false;
    context->port = 0;
    if (MessageSenderInit(&context->messageSender) != supNoErr) return false;
    ShCocoaNotification::setUpSharingObserver(context->adapter);
    if (context->server->start() != supNoErr) return false;
    context->port = context->server->port();
    return true;
}

}  // namespace

void SetSharingEnabled(SharingContext* context, bool on) {
    if (!context) return;
    gCurrentContext = context;
    context->queueInitialized = true;
    SharingReadSettings(context, on);
    if (!on) {
        SharingSetServiceRegistered(context, false);
        if (!context->server) return;
        context->restartPending = false;
        context->server->stop();
        if (context->server) KRShShutdownChecker::startChecking(context);
        return;
    }
    if (context->server && context->server->isStopping()) {
        // Any switch-on while the server stops restarts it once it is gone
        // (a switch-off clears that again): a second switch-on must not
        // leave sharing off while the settings say on.
        context->restartPending = true;
        SharingSetServiceRegistered(context, true);
        return;
    }
    if (context->server) return SharingSetServiceRegistered(context, false), void();
    // The password option on without a readable password shares nothing: an
    // open library is not what the user asked for.
    if (context->settings.sharingPasswordEnabled && context->settings.sharingPassword.length == 0) {
        std::fprintf(stderr, "Sharing: a password is required but none could be read; sharing stays off\n");
        SharingSetServiceRegistered(context, false);
        return;
    }
    if (!StartServer(context)) return SharingSetServiceRegistered(context, false), void();
    // Announced already while the previous server stopped: that announcement
    // named the previous server's port, which this one may not have got.
    KRSharedServiceInfo& info = context->serviceInfo;
    if (info.active || info.serviceRef) return SharingRegisterService(context, &info);
    SharingSetServiceRegistered(context, true);
}

bool SharingFinishShutdown(SharingContext* context) {
    if (!context) return true;
    ShServer* server = context->server;
    if (server && server->isStopping() && server->allConnectionsIdle()) {
        ShCocoaNotification::removeSharingObserver();
        delete server;
        context->server = nullptr;
        context->port = 0;
        ShAppDeleteAdapter(context->adapter);
        context->adapter = nullptr;
        // The server's receiver left with it; the next start makes a new sender.
        MessageSenderDispose(&context->messageSender);
    }
    return context->server == nullptr;
}

bool SharingCheckShutdown(SharingContext* context) {
    bool gone = SharingFinishShutdown(context);
    if (context && context->restartPending && !context->server) {
        context->restartPending = false;
        SetSharingEnabled(context, true);
    }
    return gone;
}

bool SharingServerHostName(SharingContext* context, char* buffer) {
    if (!context || !buffer || !context->server) return false;
    if (gethostname(buffer, 256) != 0) context->server->listenerAddressText(buffer);
    buffer[255] = 0;
    return buffer[0] != 0;
}

bool SharingStopAndWait(SharingContext* context) {
    SetSharingEnabled(context, false);
    for (int i = 0; i < 5; ++i) {
        if (SharingFinishShutdown(context)) return true;
        NSRunLoop::runUntil([] { return false; }, 2.0);
    }
    return SharingFinishShutdown(context);
}

void KRShShutdownChecker::startChecking(SharingContext* context) {
    if (!context) return;
    auto timer = NSTimer::timerWithTimeInterval(context->shutdownCheckInterval, true, [context](NSTimer* timer) {
        if (!timer->isValid()) return;
        bool stopping = context->server && context->server->isStopping();
        if (!stopping || SharingCheckShutdown(context)) timer->invalidate();
    });
    NSRunLoop::currentRunLoop()->addTimer(timer.get(), NSDefaultRunLoopMode);
    NSRunLoop::currentRunLoop()->addTimer(timer.get(), NSModalPanelRunLoopMode);
    auto& timers = context->checkerTimers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [](const Ref<NSTimer>& t) { return !t->isValid(); }),
                 timers.end());
    timers.push_back(timer);
}

bool SharingHasConnectedClients(SharingContext* context) {
    return context && context->server && context->settings.sharePhotoLibrary &&
           context->server->activeSessionCount() > 0;
}

bool SharingHasConnectedClients() { return SharingHasConnectedClients(gCurrentContext); }

void SharingPostToMainThread(KRShDelayedActionProc function, uint32_t a1, uint32_t a2, uint32_t a3) {
    if (gCurrentContext) KRShDelayedActions::postDelayedAction(&gCurrentContext->queue, function, a1, a2, a3);
}

std::vector<DBAlbum*> GetSharableAlbums(DBDocument* document) {
    DBAlbumManager* mgr = document ? document->albumMgr() : nullptr;
    return mgr ? mgr->sharableAlbums() : std::vector<DBAlbum*>();
}

namespace {
std::atomic<SystemPowerNotifier*> gPowerNotifier{nullptr};
}  // namespace

void SharingSetPowerNotifier(SystemPowerNotifier* notifier) { gPowerNotifier = notifier; }
SystemPowerNotifier* SharingPowerNotifier() { return gPowerNotifier; }
