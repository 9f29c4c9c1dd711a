// Test interfaces carried inside the program: three interface layouts (a
// hidden preferences panel, a debug-report window and the people view's
// face-naming panel), each a folder of three files, written out below the
// application-support folder ($XDG_DATA_HOME/Kestro/TestingNibs/) and loaded
// from there with an owner by the layout loader the interface layer installs.
#pragma once
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstddef>
#include <cstdint>

// Builds the interface a layout folder describes, with the owner as the
// object its outlets and actions are connected to; true when it was built.
class KRLayoutLoader {
public:
    virtual ~KRLayoutLoader();
    virtual bool loadLayout(const Ref<NSString> &layoutFolder, const id &owner) = 0;
    // The loader the interface layer installs at start-up (not owned); null
    // when none.
    static void install(KRLayoutLoader *loader);
    static KRLayoutLoader *installed();
};

// An embedded file: one byte in the low 8 bits of each element, ended by the
// element 0xFFFFFFFF.
inline constexpr uint32_t kEmbeddedFileEnd = 0xFFFFFFFFu;
Ref<NSData> DecodeEmbeddedFile(const uint32_t *elements);

class TestingNibs : public NSObject {
    KR_DECLARE_CLASS(TestingNibs, NSObject)
public:
    // The base folder below the application-support folder, made with the
    // nine files in it (each written to a temporary file that then replaces
    // any earlier one); a file that cannot be written is logged.
    TestingNibs();
    static Ref<TestingNibs> singleton();

    // False when no layout loader is installed or it fails.
    bool loadHiddenPrefsWithOwner(const id &owner) const;
    bool loadDebugReportWithOwner(const id &owner) const;
    bool loadPeopleViewNamingWithOwner(const id &owner) const;

    Ref<NSString> baseDir() const { return _baseDir; }
    void setBaseDir(const Ref<NSString> &baseDir) { _baseDir = baseDir ? kr_cast<NSString>(baseDir->copy()) : nullptr; }

    struct EmbeddedFile {
        const char *folder;
        const char *name;
        const uint32_t *elements;
    };
    static const EmbeddedFile kFiles[9];

private:
    bool loadLayout(const char *folder, const id &owner) const;
    Ref<NSString> _baseDir;
};
