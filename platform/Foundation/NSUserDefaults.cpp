#include "platform/Foundation/NSUserDefaults.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/KRPropertyListCodec.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSPropertyList.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/file.h>
#include <unistd.h>

KR_DEFINE_CLASS(NSUserDefaults, NSObject)

namespace {

// ---- Process-wide settings -----------------------------------------------------

struct Settings {
    std::mutex lock;
    std::string root;  // explicit root, empty for the environment/default
    std::string applicationIdentifier = KRApplicationDomain.UTF8String();
    std::optional<std::vector<std::string>> arguments;
};

Settings &settings() {
    static Settings *s = new Settings();  // never destroyed: used from the exit handler
    return *s;
}

std::string resolvedRoot() {
    {
        std::lock_guard<std::mutex> guard(settings().lock);
        if (!settings().root.empty()) return settings().root;
    }
    if (const char *env = std::getenv("KR_DEFAULTS_ROOT"); env && *env) return env;
    std::string config;
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/') config = xdg;
    else config = kr::fs::joinPath(kr::fs::homeDirectory(), ".config");
    return kr::fs::joinPath(config, "Kestro/Preferences");
}

std::vector<std::string> processArguments() {
    {
        std::lock_guard<std::mutex> guard(settings().lock);
        if (settings().arguments) return *settings().arguments;
    }
    std::vector<std::string> args;
    std::string cmdline;
    if (kr::fs::readFile("/proc/self/cmdline", cmdline)) {
        size_t start = 0;
        while (start < cmdline.size()) {
            size_t end = cmdline.find('\0', start);
            if (end == std::string::npos) end = cmdline.size();
            args.push_back(cmdline.substr(start, end - start));
            start = end + 1;
        }
    }
    return args;
}

Ref<NSString> str(const std::string &s) { return NSString::stringWithUTF8String(std::string_view(s)); }

// "-Key value" pairs; values that read as an old-style array, dictionary or
// data are taken as such, everything else as the text itself.
Ref<NSDictionary> argumentDomain(const std::vector<std::string> &args) {
    auto d = NSMutableDictionary::dictionary();
    for (size_t i = 1; i + 1 < args.size(); ++i) {
        const std::string &a = args[i];
        if (a.size() < 2 || a[0] != '-') continue;
        const std::string &text = args[i + 1];
        id value;
        kr::plist::Node node;
        std::string error;
        if (kr::plist::parseOpenStep(text.data(), text.size(), node, error) &&
            (node.kind == kr::plist::Kind::Array || node.kind == kr::plist::Kind::Dictionary ||
             node.kind == kr::plist::Kind::Data))
            value = kr::plist::objectFromNode(node, NSPropertyListImmutable);
        else
            value = str(text);
        if (value) d->setObject(value, str(a.substr(1)));
        ++i;
    }
    return d;
}

// A domain name becomes a file name: refuse names that could leave the folder.
bool validDomainName(const std::string &name) {
    return !name.empty() && name.find('/') == std::string::npos && name[0] != '.' && name.find('\0') == std::string::npos;
}

Ref<NSMutableDictionary> readDomainFile(const std::string &path) {
    std::string error;
    if (!kr::fs::exists(path)) return NSMutableDictionary::dictionary();
    auto d = kr_cast<NSDictionary>(kr::propertyListWithContentsOfFile(str(path), NSPropertyListImmutable, &error));
    if (!d) {
        // Keep the unreadable file aside: the next write replaces it.
        std::string aside = path + ".unreadable";
        kr::fs::Status ignored;
        if (!kr::fs::exists(aside)) kr::fs::copyItem(path, aside, &ignored);
        NSLog("Preferences cannot be read (%s); a copy is kept as %s; starting from an empty domain", error.c_str(),
              aside.c_str());
        return NSMutableDictionary::dictionary();
    }
    return NSMutableDictionary::dictionaryWithDictionary(d);
}

// An advisory lock on "<domain>.plist.lock", held while a domain's file is
// read, merged and replaced.
class FileLock {
public:
    FileLock(const std::string &path, bool exclusive) {
        mFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (mFd >= 0) {
            while (::flock(mFd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock() {
        if (mFd >= 0) {
            ::flock(mFd, LOCK_UN);
            ::close(mFd);
        }
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    int mFd = -1;
};

}  // namespace

// ---- State ------------------------------------------------------------------------

struct NSUserDefaults::State {
    struct Domain {
        Ref<NSMutableDictionary> values;
        std::set<std::u16string> dirtyKeys;  // set or removed here since the last synchronize
        bool replaced = false;               // the whole domain was replaced or removed here
        bool removed = false;
    };

    std::recursive_mutex lock;
    std::string applicationDomain;
    std::map<std::string, Domain> domains;
    Ref<NSMutableDictionary> registration = NSMutableDictionary::dictionary();
    Ref<NSDictionary> arguments;
    std::vector<std::string> suites;

    Domain &domain(const std::string &name) {
        Domain &d = domains[name];
        if (!d.values) d.values = readDomainFile(kr::fs::joinPath(resolvedRoot(), name + ".plist"));
        return d;
    }

    Ref<NSDictionary> argumentValues() {
        if (!arguments) arguments = argumentDomain(processArguments());
        return arguments;
    }

    bool dirty() const {
        for (const auto &[name, d] : domains)
            if (d.replaced || !d.dirtyKeys.empty()) return true;
        return false;
    }

    // Merges one domain with its file and writes it when something changed
    // here. Sets `changedElsewhere` when the merged values differ from what
    // this process saw before (another process wrote).
    bool synchronize(const std::string &name, bool &changedElsewhere) {
        if (!validDomainName(name)) return false;
        Domain &d = domain(name);
        std::string root = resolvedRoot();
        kr::fs::Status status;
        bool writing = d.replaced || !d.dirtyKeys.empty();
        if (writing && !kr::fs::createDirectory(root, true, 0700, &status)) {
            NSLog("Cannot create the preferences folder: %s", status.message.c_str());
            return false;
        }
        std::string path = kr::fs::joinPath(root, name + ".plist");
        if (!writing && !kr::fs::exists(path)) return true;
        FileLock fileLock(path + ".lock", writing);
        Ref<NSMutableDictionary> merged;
        Ref<NSMutableDictionary> expected;  // what this process would have without other writers
        if (d.replaced) {
            merged = NSMutableDictionary::dictionaryWithDictionary(d.values);
        } else {
            merged = readDomainFile(path);
            for (const std::u16string &k : d.dirtyKeys) {
                Ref<NSString> key = NSString::stringWithUTF16(k);
                id local = d.values->objectForKey(key);
                if (local) merged->setObject(local, key);
                else merged->removeObjectForKey(key);
            }
        }
        bool ok = true;
        if (writing) {
            if (d.removed && merged->count() == 0) {
                if (kr::fs::exists(path)) ok = kr::fs::removeItem(path, &status);
            } else {
                std::string error;
                ok = kr::writePropertyListToFile(merged, str(path), NSPropertyListXMLFormat_v1_0, true, &error);
                if (!ok) status.message = error;
            }
            if (!ok) {
                NSLog("Cannot write preferences %s: %s", path.c_str(), status.message.c_str());
                return false;  // keep the pending changes for the next attempt
            }
        }
        changedElsewhere = changedElsewhere || !merged->isEqual(d.values);
        d.values = merged;
        d.dirtyKeys.clear();
        d.replaced = d.removed = false;
        return ok;
    }
};

// ---- Process-wide -------------------------------------------------------------------

namespace {

std::mutex &sharedLock() {
    static std::mutex *m = new std::mutex();
    return *m;
}

Ref<NSUserDefaults> &sharedDefaults() {
    static auto *shared = new Ref<NSUserDefaults>();  // never destroyed: used from the exit handler
    return *shared;
}

// Set while the exit handler runs: no notifications then, as observers and the
// notification center may already be gone.
std::atomic<bool> gExiting{false};

void synchronizeAtExit() {
    gExiting = true;
    Ref<NSUserDefaults> defaults;
    {
        std::lock_guard<std::mutex> guard(sharedLock());
        defaults = sharedDefaults();
    }
    if (defaults) defaults->synchronize();
}

}  // namespace

NSUserDefaults::NSUserDefaults() : mState(std::make_unique<State>()) {
    mState->applicationDomain = applicationIdentifier()->UTF8String();
}

NSUserDefaults::~NSUserDefaults() = default;

Ref<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
    std::lock_guard<std::mutex> guard(sharedLock());
    static bool exitHandlerInstalled = false;
    if (!exitHandlerInstalled) {
        exitHandlerInstalled = true;
        std::atexit(synchronizeAtExit);
    }
    if (!sharedDefaults()) sharedDefaults() = makeRef<NSUserDefaults>();
    return sharedDefaults();
}

void NSUserDefaults::resetStandardUserDefaults() {
    Ref<NSUserDefaults> old;
    {
        std::lock_guard<std::mutex> guard(sharedLock());
        old = sharedDefaults();
        sharedDefaults() = nullptr;
    }
    if (old) old->synchronize();
}

void NSUserDefaults::setDefaultsRoot(const Ref<NSString> &path) {
    std::lock_guard<std::mutex> guard(settings().lock);
    settings().root = path ? path->UTF8String() : std::string();
}

Ref<NSString> NSUserDefaults::defaultsRoot() { return str(resolvedRoot()); }

void NSUserDefaults::setApplicationIdentifier(const Ref<NSString> &identifier) {
    std::lock_guard<std::mutex> guard(settings().lock);
    settings().applicationIdentifier =
        identifier && identifier->length() > 0 ? identifier->UTF8String() : std::string(KRApplicationDomain.UTF8String());
}

Ref<NSString> NSUserDefaults::applicationIdentifier() {
    std::lock_guard<std::mutex> guard(settings().lock);
    return str(settings().applicationIdentifier);
}

void NSUserDefaults::setArguments(int argc, const char *const *argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc && argv; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    setArguments(args);
}

void NSUserDefaults::setArguments(const std::vector<std::string> &arguments) {
    {
        std::lock_guard<std::mutex> guard(settings().lock);
        settings().arguments = arguments;
    }
    // Existing instances read the new command line on their next lookup.
    std::lock_guard<std::mutex> guard(sharedLock());
    if (sharedDefaults()) {
        std::lock_guard<std::recursive_mutex> stateGuard(sharedDefaults()->mState->lock);
        sharedDefaults()->mState->arguments = nullptr;
    }
}

// ---- Reading -------------------------------------------------------------------------

id NSUserDefaults::objectForKey(const Ref<NSString> &key) {
    if (!key) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(mState->lock);
    if (id v = mState->argumentValues()->objectForKey(key)) return v;
    if (id v = mState->domain(mState->applicationDomain).values->objectForKey(key)) return v;
    for (const std::string &suite : mState->suites)
        if (id v = mState->domain(suite).values->objectForKey(key)) return v;
    if (id v = mState->domain(NSGlobalDomain.UTF8String()).values->objectForKey(key)) return v;
    return mState->registration->objectForKey(key);
}

Ref<NSString> NSUserDefaults::stringForKey(const Ref<NSString> &key) {
    id v = objectForKey(key);
    if (auto s = kr_cast<NSString>(v)) return s;
    if (auto n = kr_cast<NSNumber>(v)) return n->stringValue();
    return nullptr;
}

Ref<NSArray> NSUserDefaults::arrayForKey(const Ref<NSString> &key) { return kr_cast<NSArray>(objectForKey(key)); }

Ref<NSArray> NSUserDefaults::stringArrayForKey(const Ref<NSString> &key) {
    auto a = arrayForKey(key);
    if (!a) return nullptr;
    for (const id &e : *a)
        if (!kr_cast<NSString>(e)) return nullptr;
    return a;
}

Ref<NSDictionary> NSUserDefaults::dictionaryForKey(const Ref<NSString> &key) {
    return kr_cast<NSDictionary>(objectForKey(key));
}

Ref<NSData> NSUserDefaults::dataForKey(const Ref<NSString> &key) { return kr_cast<NSData>(objectForKey(key)); }

NSInteger NSUserDefaults::integerForKey(const Ref<NSString> &key) {
    id v = objectForKey(key);
    if (auto n = kr_cast<NSNumber>(v)) return n->integerValue();
    if (auto s = kr_cast<NSString>(v)) return s->integerValue();
    return 0;
}

float NSUserDefaults::floatForKey(const Ref<NSString> &key) {
    id v = objectForKey(key);
    if (auto n = kr_cast<NSNumber>(v)) return n->floatValue();
    if (auto s = kr_cast<NSString>(v)) return s->floatValue();
    return 0;
}

double NSUserDefaults::doubleForKey(const Ref<NSString> &key) {
    id v = objectForKey(key);
    if (auto n = kr_cast<NSNumber>(v)) return n->doubleValue();
    if (auto s = kr_cast<NSString>(v)) return s->doubleValue();
    return 0;
}

bool NSUserDefaults::boolForKey(const Ref<NSString> &key) {
    id v = objectForKey(key);
    if (auto n = kr_cast<NSNumber>(v)) return n->boolValue();
    if (auto s = kr_cast<NSString>(v)) return s->boolValue();
    return false;
}

Ref<NSDictionary> NSUserDefaults::dictionaryRepresentation() {
    std::lock_guard<std::recursive_mutex> guard(mState->lock);
    auto d = NSMutableDictionary::dictionaryWithDictionary(mState->registration);
    d->addEntriesFromDictionary(mState->domain(NSGlobalDomain.UTF8String()).values);
    for (auto it = mState->suites.rbegin(); it != mState->suites.rend(); ++it)
        d->addEntriesFromDictionary(mState->domain(*it).values);
    d->addEntriesFromDictionary(mState->domain(mState->applicationDomain).values);
    d->addEntriesFromDictionary(mState->argumentValues());
    return d;
}

// ---- Writing -------------------------------------------------------------------------

void NSUserDefaults::setObject(const id &value, const Ref<NSString> &key) {
    setObject(value, key, str(mState->applicationDomain));
}

void NSUserDefaults::setObject(const id &value, const Ref<NSString> &key, const Ref<NSString> &inDomain) {
    if (!key || !inDomain || !validDomainName(inDomain->UTF8String())) return;
    if (value && !NSPropertyListSerialization::propertyList(value, NSPropertyListXMLFormat_v1_0)) {
        NSLog("Refusing to store a value of class %@ under %@: user defaults hold only property-list values",
              value->className(), key);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(mState->lock);
        State::Domain &d = mState->domain(inDomain->UTF8String());
        if (value) d.values->setObject(value->copy(), key);
        else d.values->removeObjectForKey(key);
        d.dirtyKeys.insert(key->utf16());
    }
    postChange();
}

void NSUserDefaults::setInteger(NSInteger value, const Ref<NSString> &key) { setObject(NSNumber::numberWithLong(value), key); }
void NSUserDefaults::setFloat(float value, const Ref<NSString> &key) { setObject(NSNumber::numberWithFloat(value), key); }
void NSUserDefaults::setDouble(double value, const Ref<NSString> &key) { setObject(NSNumber::numberWithDouble(value), key); }
void NSUserDefaults::setBool(bool value, const Ref<NSString> &key) { setObject(NSNumber::numberWithBool(value), key); }
void NSUserDefaults::removeObjectForKey(const Ref<NSString> &key) { setObject(nullptr, key); }

bool NSUserDefaults::synchronize() {
    bool ok = true, changed = false;
    {
        std::lock_guard<std::recursive_mutex> guard(mState->lock);
        mState->domain(mState->applicationDomain);  // always looked at
        for (auto &[name, d] : mState->domains) ok = mState->synchronize(name, changed) && ok;
    }
    if (changed) postChange();
    return ok;
}

bool NSUserDefaults::synchronizeDomain(const Ref<NSString> &domainName) {
    if (!domainName) return false;
    bool ok, changed = false;
    {
        std::lock_guard<std::recursive_mutex> guard(mState->lock);
        ok = mState->synchronize(domainName->UTF8String(), changed);
    }
    if (changed) postChange();
    return ok;
}

void NSUserDefaults::postChange() {
    if (gExiting) return;
    NSNotificationCenter::defaultCenter()->postNotificationName(NSUserDefaultsDidChangeNotification, self());
}

// ---- Domains -------------------------------------------------------------------------

void NSUserDefaults::registerDefaults(const Ref<NSDictionary> &registrationDictionary) {
    if (!registrationDictionary) return;
    std::lock_guard<std::recursive_mutex> guard(mState->lock);
    mState->registration->addEntriesFromDictionary(registrationDictionary);
}

void NSUserDefaults::addSuiteNamed(const Ref<NSString> &suiteName) {
    if (!suiteName || !validDomainName(suiteName->UTF8String())) return;
    std::lock_guard<std::recursive_mutex> guard(mState->lock);
    std::string name = suiteName->UTF8String();
    for (const std::string &s : mState->suites)
        if (s == name) return;
    mState->suites.push_back(name);
}

void NSUserDefaults::removeSuiteNamed(const Ref<NSString> &suiteName) {
    if (!suiteName) return;
    std::lock_guard<std::recursive_mutex> guard(mState->lock);
    std::string name = suiteName->UTF8String();
    std::erase(mState->suites, name);
}

Ref<NSArray> NSUserDefaults::persistentDomainNames() {
    std::vector<std::string> names;
    std::set<std::string> seen;
    if (kr::fs::listDirectory(resolvedRoot(), names)) {
        for (const std::string &n : names)
            if (n.size() > 6 && n.compare(n.size() - 6, 6, ".plist") == 0) seen.insert(n.substr(0, n.size() - 6));
    }
    std::lock_guard<std::recursive_mutex> guard(mState->lock);
    for (const auto &[name, d] : mState->domains)
        if (d.values->count() > 0) seen.insert(name);
    std::vector<id> items;
    for (const std::string &n : seen) items.push_back(str(n));
    return NSArray::arrayWithVector(std::move(items));
}

Ref<NSDictionary> NSUserDefaults::persistentDomainForName(const Ref<NSString> &domainName) {
    if (!domainName || !validDomainName(domainName->UTF8String())) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(mState->lock);
    State::Domain &d = mState->domain(domainName->UTF8String());
    if (d.values->count() == 0) return nullptr;
    return NSDictionary::dictionaryWithDictionary(d.values);
}

void NSUserDefaults::setPersistentDomain(const Ref<NSDictionary> &domain, const Ref<NSString> &forName) {
    if (!forName || !validDomainName(forName->UTF8String())) return;
    if (domain && !NSPropertyListSerialization::propertyList(domain, NSPropertyListXMLFormat_v1_0)) {
        NSLog("Refusing to store domain %@: it holds values that are not property-list values", forName);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(mState->lock);
        State::Domain &d = mState->domain(forName->UTF8String());
        d.values = NSMutableDictionary::dictionaryWithDictionary(domain);
        d.replaced = true;
        d.removed = !domain;
        d.dirtyKeys.clear();
    }
    postChange();
}

void NSUserDefaults::removePersistentDomainForName(const Ref<NSString> &domainName) {
    if (!domainName || !validDomainName(domainName->UTF8String())) return;
    {
        std::lock_guard<std::recursive_mutex> guard(mState->lock);
        State::Domain &d = mState->domain(domainName->UTF8String());
        d.values = NSMutableDictionary::dictionary();
        d.replaced = d.removed = true;
        d.dirtyKeys.clear();
    }
    postChange();
}

Ref<NSDictionary> NSUserDefaults::volatileDomainForName(const Ref<NSString> &domainName) {
    std::lock_guard<std::recursive_mutex> guard(mState->lock);
    if (domainName && domainName->isEqualToString(NSArgumentDomain)) return mState->argumentValues();
    if (domainName && domainName->isEqualToString(NSRegistrationDomain))
        return NSDictionary::dictionaryWithDictionary(mState->registration);
    return nullptr;
}

id NSUserDefaults::objectForKey(const Ref<NSString> &key, const Ref<NSString> &inDomain) {
    if (!key || !inDomain || !validDomainName(inDomain->UTF8String())) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(mState->lock);
    return mState->domain(inDomain->UTF8String()).values->objectForKey(key);
}

// ---- Core Foundation style preferences -------------------------------------------------

namespace {

Ref<NSString> domainFor(const Ref<NSString> &applicationID, const Ref<NSString> &hostName) {
    Ref<NSString> app = applicationID;
    if (!app || app->isEqualToString(kCFPreferencesCurrentApplication)) app = NSUserDefaults::applicationIdentifier();
    if (app->isEqualToString(kCFPreferencesAnyApplication)) app = NSGlobalDomain;
    if (hostName && hostName->isEqualToString(kCFPreferencesCurrentHost)) return app->stringByAppendingString(".ByHost"_ns);
    return app;
}

}  // namespace

id CFPreferencesCopyAppValue(const Ref<NSString> &key, const Ref<NSString> &applicationID) {
    return NSUserDefaults::standardUserDefaults()->objectForKey(key, domainFor(applicationID, nullptr));
}

void CFPreferencesSetAppValue(const Ref<NSString> &key, const id &value, const Ref<NSString> &applicationID) {
    NSUserDefaults::standardUserDefaults()->setObject(value, key, domainFor(applicationID, nullptr));
}

bool CFPreferencesAppSynchronize(const Ref<NSString> &applicationID) {
    return NSUserDefaults::standardUserDefaults()->synchronizeDomain(domainFor(applicationID, nullptr));
}

id CFPreferencesCopyValue(const Ref<NSString> &key, const Ref<NSString> &applicationID, const Ref<NSString> &,
                          const Ref<NSString> &hostName) {
    return NSUserDefaults::standardUserDefaults()->objectForKey(key, domainFor(applicationID, hostName));
}

void CFPreferencesSetValue(const Ref<NSString> &key, const id &value, const Ref<NSString> &applicationID,
                           const Ref<NSString> &, const Ref<NSString> &hostName) {
    NSUserDefaults::standardUserDefaults()->setObject(value, key, domainFor(applicationID, hostName));
}

void CFPreferencesSetMultiple(const Ref<NSDictionary> &keysToSet, const Ref<NSArray> &keysToRemove,
                              const Ref<NSString> &applicationID, const Ref<NSString> &userName,
                              const Ref<NSString> &hostName) {
    if (keysToSet)
        for (const auto &[key, value] : *keysToSet)
            if (auto k = kr_cast<NSString>(key)) CFPreferencesSetValue(k, value, applicationID, userName, hostName);
    if (keysToRemove)
        for (const id &key : *keysToRemove)
            if (auto k = kr_cast<NSString>(key)) CFPreferencesSetValue(k, nullptr, applicationID, userName, hostName);
}

bool CFPreferencesSynchronize(const Ref<NSString> &applicationID, const Ref<NSString> &, const Ref<NSString> &hostName) {
    return NSUserDefaults::standardUserDefaults()->synchronizeDomain(domainFor(applicationID, hostName));
}
