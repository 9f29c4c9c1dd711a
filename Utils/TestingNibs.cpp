#include "Utils/TestingNibs.h"

#include "Utils/FilePath.h"
#include "Utils/WorkspaceAdditions.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSLog.h"
#include "support/SupportBase.h"

#include <atomic>
#include <mutex>
#include <vector>

KR_DEFINE_CLASS(TestingNibs, NSObject)

// ---- The layout loader ---------------------------------------------------------------------

namespace {
std::atomic<KRLayoutLoader *> gLayoutLoader{nullptr};
}  // namespace

KRLayoutLoader::~KRLayoutLoader() = default;
void KRLayoutLoader::install(KRLayoutLoader *loader) { gLayoutLoader.store(loader); }
KRLayoutLoader *KRLayoutLoader::installed() { return gLayoutLoader.load(); }

Ref<NSData> DecodeEmbeddedFile(const uint32_t *elements) {
    std::vector<uint8_t> bytes;
    for (const uint32_t *e = elements; e && *e != kEmbeddedFileEnd; ++e) bytes.push_back(uint8_t(*e & 0xFF));
    return NSData::dataWithBytes(bytes.data(), bytes.size());
}

// ---- The embedded layouts -------------------------------------------------------------------
// Each layout: the classes it connects to its owner (classes.nib), the
// layout's name and format (info.nib), and its objects (keyedobjects.nib), as
// XML property lists. The file list, TestingNibs::kFiles, is generated from
// their descriptions (tools/testing-nibs).

namespace {
constexpr char kHiddenPrefs[] = "HiddenPrefs.nib";
constexpr char kDebugReport[] = "DebugReport.nib";
constexpr char kPeopleViewNaming[] = "PeopleView_Naming.nib";
}  // namespace

// ---- The object -------------------------------------------------------------------------------

TestingNibs::TestingNibs() {
    auto support = StandardFolderPathForType(FourCC("asup"));
    if (!support) return;
    setBaseDir(support->stringByAppendingPathComponent("Kestro/TestingNibs/"_ns));
    FilePath::createDir(_baseDir);
    for (const EmbeddedFile &file : kFiles) {
        auto folder = _baseDir->stringByAppendingPathComponent(NSSTR(file.folder));
        FilePath::createDir(folder);
        auto path = folder->stringByAppendingPathComponent(NSSTR(file.name));
        auto bytes = DecodeEmbeddedFile(file.elements);
        if (!kr::fs::writeFileAtomically(path->UTF8String(), bytes->bytes(), bytes->length()))
            NSLog("TestingNibs: cannot write %@", path);
    }
}

Ref<TestingNibs> TestingNibs::singleton() {
    static std::once_flag once;
    static Ref<TestingNibs> shared;
    std::call_once(once, [] { shared = makeRef<TestingNibs>(); });
    return shared;
}

bool TestingNibs::loadLayout(const char *folder, const id &owner) const {
    KRLayoutLoader *loader = KRLayoutLoader::installed();
    if (!loader || !_baseDir) return false;
    return loader->loadLayout(_baseDir->stringByAppendingPathComponent(NSSTR(folder)), owner);
}

bool TestingNibs::loadHiddenPrefsWithOwner(const id &owner) const { return loadLayout(kHiddenPrefs, owner); }
bool TestingNibs::loadDebugReportWithOwner(const id &owner) const { return loadLayout(kDebugReport, owner); }
bool TestingNibs::loadPeopleViewNamingWithOwner(const id &owner) const { return loadLayout(kPeopleViewNaming, owner); }
