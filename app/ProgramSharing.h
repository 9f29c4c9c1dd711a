// The program's side of library sharing: the host the switch asks (the open
// library, the name and password from the preferences, the announcement on
// the Avahi daemon, the hardware address) and the application's sharing
// context with the actions that switch it.
#pragma once

#include "Sharing/Library/SharingContext.h"

#include <map>
#include <memory>
#include <mutex>

class AvahiDiscoveryBackend;

// One entry group on the Avahi daemon per registration; a name taken on the
// network is reported (-65548), never renamed here: the switch picks the next name.
class AvahiSharingRegistrar : public SharingServiceRegistrar {
public:
    void* registerService(const std::string& name, const std::string& type, uint16_t port,
                          const std::vector<std::string>& txt, Reply reply) override;
    void deallocate(void* registration) override;

private:
    std::mutex mLock;
    std::map<void*, std::shared_ptr<AvahiDiscoveryBackend>> mRegistrations;
};

class ProgramSharingHost : public SharingHost {
public:
    // The document of the library the program has open (the lowest store key).
    DBDocument* archiveDocument() override;
    std::string normalizedSharedLibraryName() override;
    GenericPasswordKeychain* keychain() override;
    SharingServiceRegistrar* registrar() override { return &mRegistrar; }
    bool ethernetAddress(uint8_t out[6]) override;
    std::string shortVersionString() override;
    std::string executableName() override;

private:
    AvahiSharingRegistrar mRegistrar;
};

// The application's sharing context (made on first use, lives with the process).
SharingContext* KRSharingContext();
// Switches sharing to the "DPAPService.isEnabled" preference.
void KRToggleSharingServer();
// Off and on again when sharing is on; nothing otherwise.
void KRRestartSharingServerIfRunning();
// Installs the server's hooks and the sharing host (from KRInstallAppServices).
void KRInstallSharing();
