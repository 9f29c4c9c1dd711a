// A sharing host for tests: a document, a keychain in memory, a registrar
// that records each registration, and the hardware address 02:12:34:56:78:9A.
#pragma once

#include "Sharing/Library/SharingContext.h"
#include "platform/Security/Keychain.h"

#include <cstring>
#include <string>
#include <vector>

struct RecordedRegistration {
    std::string name, type;
    uint16_t port = 0;
    std::vector<std::string> txt;
    SharingServiceRegistrar::Reply reply;
    bool deallocated = false;
};

class RecordingRegistrar : public SharingServiceRegistrar {
public:
    void* registerService(const std::string& name, const std::string& type, uint16_t port,
                          const std::vector<std::string>& txt, Reply reply) override {
        registrations.push_back({name, type, port, txt, std::move(reply), false});
        return reinterpret_cast<void*>(uintptr_t(registrations.size()));
    }
    void deallocate(void* registration) override {
        registrations.at(reinterpret_cast<uintptr_t>(registration) - 1).deallocated = true;
    }
    std::vector<RecordedRegistration> registrations;
};

class TestSharingHost : public SharingHost {
public:
    TestSharingHost() { SharingSetHost(this); }
    ~TestSharingHost() override { SharingSetHost(nullptr); }
    DBDocument* archiveDocument() override { return document; }
    std::string normalizedSharedLibraryName() override { return libraryName; }
    GenericPasswordKeychain* keychain() override { return keychainReadable ? &memoryKeychain : nullptr; }
    SharingServiceRegistrar* registrar() override { return &recorder; }
    bool ethernetAddress(uint8_t out[6]) override {
        static const uint8_t address[6] = {0x02, 0x12, 0x34, 0x56, 0x78, 0x9A};
        if (hasAddress) std::memcpy(out, address, 6);
        return hasAddress;
    }
    std::string shortVersionString() override { return "9.0"; }

    DBDocument* document = nullptr;
    std::string libraryName = "Test Library";
    MemoryGenericKeychain memoryKeychain;
    bool keychainReadable = true;
    bool hasAddress = true;
    RecordingRegistrar recorder;
};
