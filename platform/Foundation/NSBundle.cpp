#include "platform/Foundation/NSBundle.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/KRUTF.h"
#include "platform/Foundation/KRPropertyListCodec.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <unordered_map>

KR_DEFINE_CLASS(NSBundle, NSObject)

namespace {

Ref<NSString> str(const std::string &s) { return NSString::stringWithUTF8String(std::string_view(s)); }
std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

using StringTable = std::unordered_map<std::u16string, std::u16string>;

struct Globals {
    std::mutex lock;
    std::string mainResources;  // set with setMainResourcesPath
    std::optional<std::vector<std::string>> languages;
    Ref<NSBundle> main;
    std::string mainPath;
};

Globals &globals() {
    static Globals *g = new Globals();
    return *g;
}

const std::map<std::string, std::string> &olderLanguageNames() {
    // Never destroyed: worker threads may still look texts up at exit.
    static const auto &names = *new std::map<std::string, std::string>{
        {"en", "English"}, {"de", "German"},   {"fr", "French"},    {"ja", "Japanese"}, {"es", "Spanish"},
        {"nl", "Dutch"},   {"it", "Italian"},  {"pt", "Portuguese"}, {"sv", "Swedish"}, {"da", "Danish"},
        {"fi", "Finnish"}, {"nb", "Norwegian"}, {"no", "Norwegian"}, {"ko", "Korean"},  {"pl", "Polish"},
        {"ru", "Russian"}, {"zh", "Chinese"},
    };
    return names;
}

std::vector<std::string> environmentLanguages() {
    std::vector<std::string> raw;
    auto add = [&](std::string entry) {
        size_t cut = entry.find_first_of(".@");
        if (cut != std::string::npos) entry.resize(cut);
        if (entry.empty() || entry == "C" || entry == "POSIX") return;
        raw.push_back(entry);
    };
    if (const char *list = std::getenv("LANGUAGE"); list && *list) {
        std::string s = list;
        size_t start = 0;
        while (start <= s.size()) {
            size_t end = s.find(':', start);
            if (end == std::string::npos) end = s.size();
            add(s.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char *v = std::getenv(name); v && *v) {
            add(v);
            break;
        }
    }
    std::vector<std::string> out;
    auto push = [&](const std::string &l) {
        for (const std::string &o : out)
            if (o == l) return;
        out.push_back(l);
    };
    for (const std::string &l : raw) {
        push(l);
        size_t sep = l.find_first_of("_-");
        if (sep != std::string::npos) push(l.substr(0, sep));
    }
    push("en");
    return out;
}

std::vector<std::string> userLanguages() {
    {
        std::lock_guard<std::mutex> guard(globals().lock);
        if (globals().languages) return *globals().languages;
    }
    return environmentLanguages();
}

std::string executableFolder() {
    std::string exe;
    if (!kr::fs::readSymbolicLink("/proc/self/exe", exe)) return std::string();
    return kr::fs::parentPath(exe);
}

std::string probedResourcesPath() {
    bool isDir = false;
    std::string exeDir = executableFolder();
    if (!exeDir.empty()) {
        for (const std::string &candidate : {kr::fs::joinPath(exeDir, "resources"),
                                            kr::fs::joinPath(kr::fs::parentPath(exeDir), "resources")})
            if (kr::fs::exists(candidate, &isDir) && isDir) return candidate;
    }
    // The source tree's resources, for programs run from the build tree.
    return KR_SOURCE_RESOURCES;
}

std::string mainResourcesPath() {
    {
        std::lock_guard<std::mutex> guard(globals().lock);
        if (!globals().mainResources.empty()) return globals().mainResources;
    }
    if (const char *env = std::getenv("KR_RESOURCES_DIR"); env && *env) return env;
    // The executable does not move while it runs: look for its resources once.
    static const std::string &probed = *new std::string(probedResourcesPath());
    return probed;
}

StringTable readTable(const std::string &path) {
    StringTable table;
    std::string bytes;
    if (!kr::fs::readFile(path, bytes)) return table;
    kr::plist::Node node;
    std::string error;
    if (!kr::plist::parseStringsTable(bytes.data(), bytes.size(), node, error)) return table;
    for (auto &entry : node.dictionary) table[entry.first] = entry.second.string;
    return table;
}

}  // namespace

struct NSBundle::State {
    std::string bundlePath;
    std::string resourcePath;
    std::mutex lock;
    std::map<std::string, StringTable> tables;  // by file path
    std::optional<Ref<NSDictionary>> info;
    Ref<NSArray> localizations;
    // The last choice of localizations and the user's languages it was made
    // for: looked up for every localized string.
    std::vector<std::string> chosenFor;
    Ref<NSArray> chosen;
    // Strings already looked up (none where no table has the key), by table
    // and key, for the choice of localizations they were found under.
    std::unordered_map<std::u16string, Ref<NSString>> resolved;
    Ref<NSArray> resolvedFor;

    const StringTable &table(const std::string &path) {
        auto it = tables.find(path);
        if (it == tables.end()) it = tables.emplace(path, readTable(path)).first;
        return it->second;
    }
};

NSBundle::NSBundle(std::string bundlePath, std::string resourcePath) : mState(std::make_unique<State>()) {
    mState->bundlePath = std::move(bundlePath);
    mState->resourcePath = std::move(resourcePath);
}

NSBundle::~NSBundle() = default;

Ref<NSBundle> NSBundle::mainBundle() {
    std::string path = mainResourcesPath();
    std::lock_guard<std::mutex> guard(globals().lock);
    if (!globals().main || globals().mainPath != path) {
        globals().main = makeRef<NSBundle>(path, path);
        globals().mainPath = path;
    }
    return globals().main;
}

Ref<NSBundle> NSBundle::bundleWithPath(const Ref<NSString> &path) {
    std::string p = text(path);
    bool isDir = false;
    if (p.empty() || !kr::fs::exists(p, &isDir) || !isDir) return nullptr;
    std::string resources = p;
    for (const char *sub : {"Contents/Resources", "Resources"}) {
        std::string candidate = kr::fs::joinPath(p, sub);
        if (kr::fs::exists(candidate, &isDir) && isDir) {
            resources = candidate;
            break;
        }
    }
    return makeRef<NSBundle>(p, resources);
}

Ref<NSBundle> NSBundle::bundleForClass(const NSClass *) { return mainBundle(); }

void NSBundle::setMainResourcesPath(const Ref<NSString> &path) {
    std::lock_guard<std::mutex> guard(globals().lock);
    globals().mainResources = text(path);
    globals().main = nullptr;
}

void NSBundle::setPreferredLanguages(const Ref<NSArray> &languages) {
    std::lock_guard<std::mutex> guard(globals().lock);
    if (!languages) {
        globals().languages.reset();
        return;
    }
    std::vector<std::string> list;
    for (const id &l : *languages)
        if (auto s = kr_cast<NSString>(l)) list.push_back(s->UTF8String());
    globals().languages = list;
}

Ref<NSArray> NSBundle::preferredLanguages() {
    std::vector<id> items;
    for (const std::string &l : userLanguages()) items.push_back(str(l));
    return NSArray::arrayWithVector(std::move(items));
}

Ref<NSString> NSBundle::bundlePath() const { return str(mState->bundlePath); }
Ref<NSString> NSBundle::resourcePath() const { return str(mState->resourcePath); }

Ref<NSString> NSBundle::builtInPlugInsPath() const {
    std::string contents = kr::fs::joinPath(mState->bundlePath, "Contents");
    bool isDir = false;
    if (kr::fs::exists(contents, &isDir) && isDir) return str(kr::fs::joinPath(contents, "PlugIns"));
    return str(kr::fs::joinPath(mState->bundlePath, "PlugIns"));
}

Ref<NSDictionary> NSBundle::infoDictionary() const {
    std::lock_guard<std::mutex> guard(mState->lock);
    if (!mState->info) {
        Ref<NSDictionary> info;
        for (const std::string &candidate : {kr::fs::joinPath(mState->bundlePath, "Contents/Info.plist"),
                                            kr::fs::joinPath(mState->bundlePath, "Info.plist"),
                                            kr::fs::joinPath(mState->resourcePath, "Info.plist")}) {
            if (!kr::fs::exists(candidate)) continue;
            info = kr_cast<NSDictionary>(kr::propertyListWithContentsOfFile(str(candidate), NSPropertyListImmutable));
            if (info) break;
        }
        mState->info = info ? info : NSDictionary::dictionary();
    }
    return *mState->info;
}

id NSBundle::objectForInfoDictionaryKey(const Ref<NSString> &key) const {
    return key ? infoDictionary()->objectForKey(key) : nullptr;
}

Ref<NSString> NSBundle::bundleIdentifier() const {
    if (auto s = kr_cast<NSString>(objectForInfoDictionaryKey("CFBundleIdentifier"_ns))) return s;
    if (this == mainBundle().get()) return NSUserDefaults::applicationIdentifier();
    return nullptr;
}

Ref<NSArray> NSBundle::localizations() const {
    std::lock_guard<std::mutex> guard(mState->lock);
    if (!mState->localizations) {
        // Read once: a bundle's language folders do not change while it runs.
        std::vector<std::string> names;
        std::vector<id> items;
        if (kr::fs::listDirectory(mState->resourcePath, names))
            for (const std::string &n : names)
                if (n.size() > 6 && n.compare(n.size() - 6, 6, ".lproj") == 0)
                    items.push_back(str(n.substr(0, n.size() - 6)));
        mState->localizations = NSArray::arrayWithVector(std::move(items));
    }
    return mState->localizations;
}

Ref<NSString> NSBundle::developmentLocalization() const {
    auto locs = localizations();
    for (const id &l : *locs) {
        std::string n = text(kr_cast<NSString>(l));
        if (n == "en" || n == "English") return str(n);
    }
    return "en"_ns;
}

Ref<NSArray> NSBundle::preferredLocalizations() const {
    std::vector<std::string> wanted = userLanguages();
    {
        std::lock_guard<std::mutex> guard(mState->lock);
        if (mState->chosen && mState->chosenFor == wanted) return mState->chosen;
    }
    Ref<NSArray> chosen = chooseLocalizations(wanted);
    std::lock_guard<std::mutex> guard(mState->lock);
    mState->chosenFor = std::move(wanted);
    mState->chosen = chosen;
    return chosen;
}

Ref<NSArray> NSBundle::chooseLocalizations(std::vector<std::string> wanted) const {
    std::vector<std::string> available;
    Ref<NSArray> locs = localizations();
    for (const id &l : *locs) available.push_back(text(kr_cast<NSString>(l)));
    std::vector<std::string> chosen;
    auto choose = [&](const std::string &name) {
        for (const std::string &a : available) {
            if (a == name) {
                for (const std::string &c : chosen)
                    if (c == a) return;
                chosen.push_back(a);
                return;
            }
        }
    };
    wanted.push_back(text(developmentLocalization()));
    for (const std::string &lang : wanted) {
        choose(lang);
        std::string dashed = lang;
        for (char &c : dashed)
            if (c == '_') c = '-';
        choose(dashed);
        std::string base = lang.substr(0, lang.find_first_of("_-"));
        choose(base);
        auto older = olderLanguageNames().find(base);
        if (older != olderLanguageNames().end()) choose(older->second);
    }
    if (chosen.empty() && !available.empty()) chosen.push_back(available.front());
    std::vector<id> items;
    for (const std::string &c : chosen) items.push_back(str(c));
    return NSArray::arrayWithVector(std::move(items));
}

Ref<NSString> NSBundle::pathForResource(const Ref<NSString> &name, const Ref<NSString> &type) const {
    return pathForResource(name, type, nullptr);
}

Ref<NSString> NSBundle::pathForResource(const Ref<NSString> &name, const Ref<NSString> &type,
                                        const Ref<NSString> &inDirectory) const {
    std::string file = text(name);
    if (file.empty() || file.find("..") != std::string::npos) return nullptr;
    if (type && type->length() > 0) file += "." + text(type);
    std::string folder = mState->resourcePath;
    std::string sub = text(inDirectory);
    if (sub.find("..") != std::string::npos) return nullptr;
    if (!sub.empty()) folder = kr::fs::joinPath(folder, sub);
    std::string candidate = kr::fs::joinPath(folder, file);
    if (kr::fs::exists(candidate)) return str(candidate);
    Ref<NSArray> preferred = preferredLocalizations();
    for (const id &l : *preferred) {
        std::string lproj = text(kr_cast<NSString>(l)) + ".lproj";
        for (const std::string &c : {kr::fs::joinPath(kr::fs::joinPath(folder, lproj), file),
                                    kr::fs::joinPath(kr::fs::joinPath(kr::fs::joinPath(mState->resourcePath, lproj), sub), file)})
            if (kr::fs::exists(c)) return str(c);
    }
    return nullptr;
}

Ref<NSArray> NSBundle::pathsForResourcesOfType(const Ref<NSString> &type, const Ref<NSString> &inDirectory) const {
    std::string folder = mState->resourcePath;
    std::string sub = text(inDirectory);
    if (sub.find("..") != std::string::npos) return NSArray::array();
    if (!sub.empty()) folder = kr::fs::joinPath(folder, sub);
    std::string ext = text(type);
    std::vector<std::string> names;
    std::vector<id> items;
    if (kr::fs::listDirectory(folder, names))
        for (const std::string &n : names)
            if (ext.empty() || (n.size() > ext.size() + 1 && n.compare(n.size() - ext.size(), ext.size(), ext) == 0 &&
                                n[n.size() - ext.size() - 1] == '.'))
                items.push_back(str(kr::fs::joinPath(folder, n)));
    return NSArray::arrayWithVector(std::move(items));
}

Ref<NSString> NSBundle::lookUpLocalizedString(const Ref<NSString> &key, const Ref<NSString> &table) const {
    if (!key) return nullptr;
    std::string tableName = table && table->length() > 0 ? text(table) : std::string("Localizable");
    if (tableName.find('/') != std::string::npos) return nullptr;
    auto localizations = preferredLocalizations();
    std::u16string name = kr::utf8ToUtf16(tableName);
    name += u'\0';
    name += key->utf16();
    std::lock_guard<std::mutex> guard(mState->lock);
    if (mState->resolvedFor != localizations) {
        mState->resolved.clear();
        mState->resolvedFor = localizations;
    }
    auto known = mState->resolved.find(name);
    if (known != mState->resolved.end()) return known->second;
    return mState->resolved.emplace(std::move(name), findLocalizedString(key, tableName + ".strings", localizations))
        .first->second;
}

// The string of `key` in the first localization's table `file` that has
// it, or in the table outside the localizations; the state's lock is held.
Ref<NSString> NSBundle::findLocalizedString(const Ref<NSString> &key, const std::string &file,
                                            const Ref<NSArray> &localizations) const {
    auto find = [&](const std::string &path) -> Ref<NSString> {
        const StringTable &t = mState->table(path);
        auto it = t.find(key->utf16());
        return it == t.end() ? nullptr : NSString::stringWithUTF16(it->second);
    };
    for (const id &l : *localizations) {
        std::string lproj = text(kr_cast<NSString>(l)) + ".lproj";
        if (auto s = find(kr::fs::joinPath(kr::fs::joinPath(mState->resourcePath, lproj), file))) return s;
    }
    return find(kr::fs::joinPath(mState->resourcePath, file));
}

Ref<NSString> NSBundle::localizedStringForKey(const Ref<NSString> &key, const Ref<NSString> &value,
                                              const Ref<NSString> &table) const {
    if (auto s = lookUpLocalizedString(key, table)) return s;
    if (value && value->length() > 0) return value;
    return key ? key : ""_ns;
}

Ref<NSString> NSLocalizedString(const Ref<NSString> &key, const Ref<NSString> &) {
    return NSBundle::mainBundle()->localizedStringForKey(key, nullptr, nullptr);
}

Ref<NSString> NSLocalizedStringFromTable(const Ref<NSString> &key, const Ref<NSString> &table, const Ref<NSString> &) {
    return NSBundle::mainBundle()->localizedStringForKey(key, nullptr, table);
}

Ref<NSString> NSLocalizedStringFromTableInBundle(const Ref<NSString> &key, const Ref<NSString> &table,
                                                 const Ref<NSBundle> &bundle, const Ref<NSString> &) {
    return (bundle ? bundle : NSBundle::mainBundle())->localizedStringForKey(key, nullptr, table);
}

std::string KRGeneratedResourceFolder(const char *environmentVariable, const char *subfolder, const char *buildFolder) {
    if (const char *env = std::getenv(environmentVariable); env && *env) return env;
    Ref<NSString> resources = NSBundle::mainBundle()->resourcePath();
    if (resources) {
        const std::string bundled = kr::fs::joinPath(resources->UTF8String(), subfolder);
        bool folder = false;
        if (kr::fs::exists(bundled, &folder) && folder) return bundled;
    }
    return buildFolder;
}
