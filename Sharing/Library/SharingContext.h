// Turning the in-process sharing server on and off and announcing it on the
// local network. One SharingContext, held by the program, carries everything
// that exists while sharing is on: the settings read at each switch, the
// library adapter, the server, the service registration and the queue of
// actions the server hands to the main thread. All switching runs on the
// main thread.
#pragma once

#include "Sharing/Server/ShServerEvents.h"
#include "platform/Foundation/NSTimer.h"
#include "support/MessageChannel.h"
#include "support/UnicodeText.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DBDocument;
class GenericPasswordKeychain;
class ShAppAdapter;
class ShServer;
class SharingContext;

// The DNS-SD reply of a name already taken on the network.
constexpr int32_t kSharingNameConflictErr = -65548;

// Registers a service announcement; the reply (0, a name conflict or another
// error) arrives later from any thread.
class SharingServiceRegistrar {
public:
    virtual ~SharingServiceRegistrar() = default;
    using Reply = std::function<void(int32_t error)>;
    // A registration handle, or null when nothing could be registered.
    virtual void* registerService(const std::string& name, const std::string& type, uint16_t port,
                                  const std::vector<std::string>& txt, Reply reply) = 0;
    virtual void deallocate(void* registration) = 0;
};

// What switching needs of the program (the application delegate).
class SharingHost {
public:
    virtual ~SharingHost() = default;
    virtual DBDocument* archiveDocument() = 0;
    // The shared library's name from the preferences; empty when none is set.
    virtual std::string normalizedSharedLibraryName() = 0;
    // The keychain that holds the sharing password (null: none readable).
    virtual GenericPasswordKeychain* keychain() = 0;
    virtual SharingServiceRegistrar* registrar() = 0;
    // The machine's hardware address; false when it cannot be read.
    virtual bool ethernetAddress(uint8_t out[6]) = 0;
    virtual std::string shortVersionString() = 0;
    virtual std::string executableName() { return "Kestro"; }
};
void SharingSetHost(SharingHost* host);  // not owned
SharingHost* SharingGetHost();

struct UserPrefsInfo {
    bool sharePhotoLibrary = false;
    bool findSharedPhotoLibraries = false;
    bool shareSelectedAlbums = false;
    bool sharingPasswordEnabled = false;
    HFSUniStr255 sharingPassword{};
    HFSUniStr255 sharedLibraryName{};
};

struct KRSharedServiceInfo {
    SharingContext* sharingContext = nullptr;
    bool active = false;
    uint32_t nameIteration = 0;
    int32_t sharingError = 0;
    void* serviceRef = nullptr;
};

class SharingContext {
public:
    SharingContext() = default;
    ~SharingContext();
    SharingContext(const SharingContext&) = delete;
    SharingContext& operator=(const SharingContext&) = delete;

    // Password required: the option is on and the password is not empty.
    bool passwordRequired() const;

    KRShDelayedActionQueue queue;
    ShAppAdapter* adapter = nullptr;
    ShServer* server = nullptr;
    KRSharedServiceInfo serviceInfo;
    uint16_t port = 0;
    bool restartPending = false;
    MessageSender messageSender{};
    UserPrefsInfo settings;
    bool queueInitialized = false;
    // The seconds between two looks at a stopping server.
    double shutdownCheckInterval = 2.0;
    // The shutdown checkers' timers; they end with the context.
    std::vector<Ref<NSTimer>> checkerTimers;
};

// The context of the most recent switch (null before the first).
SharingContext* SharingCurrentContext();
void SetSharingEnabled(SharingContext* context, bool on);
OSStatus SharingSetServiceRegistered(SharingContext* context, bool on);
void SharingRegisterService(SharingContext* context, KRSharedServiceInfo* info);
// The 0x01-separated TXT text (0 or an error code).
OSStatus SharingBuildTXTRecord(SharingContext* context, std::string* outText);
// The announced name for a library name, the password flag and the conflict count.
std::string SharingServiceName(const HFSUniStr255& libraryName, bool passwordRequired, uint32_t nameIteration,
                               const uint8_t* ethernetAddress);
void SharingRegistrationReply(int32_t error, KRSharedServiceInfo* info);
void SharingHandleRegistrationReply(SharingContext* context, KRSharedServiceInfo* info);
bool SharingFinishShutdown(SharingContext* context);
bool SharingCheckShutdown(SharingContext* context);
bool SharingStopAndWait(SharingContext* context);
bool SharingHasConnectedClients();
bool SharingHasConnectedClients(SharingContext* context);
void SharingPostToMainThread(KRShDelayedActionProc function, uint32_t a1, uint32_t a2, uint32_t a3);
uint32_t SharingServerEventCount(SharingContext* context);
// The machine's host name, or the server's listening address when it cannot
// be read, into a buffer of 256 bytes; false without a server or when empty.
bool SharingServerHostName(SharingContext* context, char* buffer);
// The albums that may be offered to the network (null without an album list).
std::vector<class DBAlbum*> GetSharableAlbums(DBDocument* document);
// Reads the settings of the context anew (the switch's argument aside).
void SharingReadSettings(SharingContext* context, bool on);

// Repeating checks of a stopping server until it is gone.
class KRShShutdownChecker {
public:
    static void startChecking(SharingContext* context);
};
