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
// layout's name and format (info.nib), and its objects (keyedobjects.nib),
// as XML property lists.

namespace {

#define KR_PLIST_HEAD "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"

constexpr auto kHiddenPrefsClasses = EmbeddedFileFromText(
    KR_PLIST_HEAD "<dict>\n\t<key>classes</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>class</key>\n"
                  "\t\t\t<string>FileOwner</string>\n\t\t\t<key>outlets</key>\n\t\t\t<array>\n"
                  "\t\t\t\t<string>hiddenPrefsPanel</string>\n\t\t\t</array>\n\t\t\t<key>actions</key>\n"
                  "\t\t\t<array>\n\t\t\t\t<string>closeHiddenPrefs:</string>\n\t\t\t</array>\n\t\t</dict>\n"
                  "\t</array>\n</dict>\n</plist>\n");
constexpr auto kHiddenPrefsInfo = EmbeddedFileFromText(
    KR_PLIST_HEAD "<dict>\n\t<key>format</key>\n\t<integer>1</integer>\n\t<key>layout</key>\n"
                  "\t<string>HiddenPrefs</string>\n</dict>\n</plist>\n");
constexpr auto kHiddenPrefsObjects = EmbeddedFileFromText(
    KR_PLIST_HEAD "<dict>\n\t<key>objects</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>class</key>\n"
                  "\t\t\t<string>NSPanel</string>\n\t\t\t<key>outlet</key>\n\t\t\t<string>hiddenPrefsPanel</string>\n"
                  "\t\t\t<key>title</key>\n\t\t\t<string>Hidden Preferences</string>\n\t\t</dict>\n\t</array>\n"
                  "</dict>\n</plist>\n");

constexpr auto kDebugReportClasses = EmbeddedFileFromText(
    KR_PLIST_HEAD "<dict>\n\t<key>classes</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>class</key>\n"
                  "\t\t\t<string>FileOwner</string>\n\t\t\t<key>outlets</key>\n\t\t\t<array>\n"
                  "\t\t\t\t<string>debugReportWindow</string>\n\t\t\t\t<string>reportTextView</string>\n"
                  "\t\t\t</array>\n\t\t\t<key>actions</key>\n\t\t\t<array>\n\t\t\t\t<string>saveReport:</string>\n"
                  "\t\t\t</array>\n\t\t</dict>\n\t</array>\n</dict>\n</plist>\n");
constexpr auto kDebugReportInfo = EmbeddedFileFromText(
    KR_PLIST_HEAD "<dict>\n\t<key>format</key>\n\t<integer>1</integer>\n\t<key>layout</key>\n"
                  "\t<string>DebugReport</string>\n</dict>\n</plist>\n");
constexpr auto kDebugReportObjects = EmbeddedFileFromText(
    KR_PLIST_HEAD "<dict>\n\t<key>objects</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>class</key>\n"
                  "\t\t\t<string>NSWindow</string>\n\t\t\t<key>outlet</key>\n\t\t\t<string>debugReportWindow</string>\n"
                  "\t\t\t<key>title</key>\n\t\t\t<string>Debug Report</string>\n\t\t</dict>\n\t</array>\n"
                  "</dict>\n</plist>\n");

constexpr auto kNamingClasses = EmbeddedFileFromText(
    KR_PLIST_HEAD "<dict>\n\t<key>classes</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>class</key>\n"
                  "\t\t\t<string>FileOwner</string>\n\t\t\t<key>outlets</key>\n\t\t\t<array>\n"
                  "\t\t\t\t<string>namingPanel</string>\n\t\t\t\t<string>nameField</string>\n\t\t\t</array>\n"
                  "\t\t\t<key>actions</key>\n\t\t\t<array>\n\t\t\t\t<string>nameFace:</string>\n"
                  "\t\t\t</array>\n\t\t</dict>\n\t</array>\n</dict>\n</plist>\n");
constexpr auto kNamingInfo = EmbeddedFileFromText(
    KR_PLIST_HEAD "<dict>\n\t<key>format</key>\n\t<integer>1</integer>\n\t<key>layout</key>\n"
                  "\t<string>PeopleView_Naming</string>\n</dict>\n</plist>\n");
constexpr auto kNamingObjects = EmbeddedFileFromText(
    KR_PLIST_HEAD "<dict>\n\t<key>objects</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>class</key>\n"
                  "\t\t\t<string>NSPanel</string>\n\t\t\t<key>outlet</key>\n\t\t\t<string>namingPanel</string>\n"
                  "\t\t\t<key>title</key>\n\t\t\t<string>Name Faces</string>\n\t\t</dict>\n\t</array>\n"
                  "</dict>\n</plist>\n");

#undef KR_PLIST_HEAD

constexpr char kHiddenPrefs[] = "HiddenPrefs.nib";
constexpr char kDebugReport[] = "DebugReport.nib";
constexpr char kPeopleViewNaming[] = "PeopleView_Naming.nib";

}  // namespace

const TestingNibs::EmbeddedFile TestingNibs::kFiles[9] = {
    {kHiddenPrefs, "classes.nib", kHiddenPrefsClasses.data()},
    {kHiddenPrefs, "info.nib", kHiddenPrefsInfo.data()},
    {kHiddenPrefs, "keyedobjects.nib", kHiddenPrefsObjects.data()},
    {kDebugReport, "classes.nib", kDebugReportClasses.data()},
    {kDebugReport, "info.nib", kDebugReportInfo.data()},
    {kDebugReport, "keyedobjects.nib", kDebugReportObjects.data()},
    {kPeopleViewNaming, "classes.nib", kNamingClasses.data()},
    {kPeopleViewNaming, "info.nib", kNamingInfo.data()},
    {kPeopleViewNaming, "keyedobjects.nib", kNamingObjects.data()},
};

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
