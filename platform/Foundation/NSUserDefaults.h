// NSUserDefaults: settings by key, looked up through a list of domains:
//   1. the argument domain ("-Key value" pairs of the command line),
//   2. the application's persistent domain (its identifier, default
//      "vnd.zenta.Kestro"), then any suites added with addSuiteNamed,
//   3. the global persistent domain (NSGlobalDomain),
//   4. the registration domain (registerDefaults; never written to disk).
//
// Persistent domains are property-list files "<domain>.plist" in the
// preferences folder: the one given to setDefaultsRoot(), else $KR_DEFAULTS_ROOT, else
// $XDG_CONFIG_HOME/Kestro/Preferences (~/.config/Kestro/Preferences).
//
// Writes change memory at once; synchronize() merges them with what other
// processes wrote in the meantime (key by key: only keys changed here are
// taken from here) and writes the result atomically (temporary file, fsync,
// rename) under an advisory lock on "<domain>.plist.lock", so two processes
// writing different keys lose neither. Pending changes of the standard
// defaults are also synchronized at normal process exit.
//
// Every change posts NSUserDefaultsDidChangeNotification (object: the
// defaults) on the default notification center; so does a synchronize that
// brings in values changed by another process.
//
// Thread-safe.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <memory>
#include <string>
#include <vector>

inline constexpr NSStringConstant NSUserDefaultsDidChangeNotification{"NSUserDefaultsDidChangeNotification"};
inline constexpr NSStringConstant NSGlobalDomain{"NSGlobalDomain"};
inline constexpr NSStringConstant NSArgumentDomain{"NSArgumentDomain"};
inline constexpr NSStringConstant NSRegistrationDomain{"NSRegistrationDomain"};

// The application's and the family's domains.
inline constexpr NSStringConstant KRApplicationDomain{"vnd.zenta.Kestro"};
inline constexpr NSStringConstant KRFamilyDomain{"vnd.zenta.Tamix"};

class NSUserDefaults : public NSObject {
    KR_DECLARE_CLASS(NSUserDefaults, NSObject)
public:
    NSUserDefaults();
    ~NSUserDefaults() override;

    // The process's shared defaults for the application identifier.
    static Ref<NSUserDefaults> standardUserDefaults();
    // Forgets the shared instance (after synchronizing it); the next
    // standardUserDefaults() starts afresh from the files.
    static void resetStandardUserDefaults();

    // --- Process-wide settings (set before first use)
    // Preferences folder; nil or empty goes back to the environment / default.
    static void setDefaultsRoot(const Ref<NSString> &path);
    static Ref<NSString> defaultsRoot();
    // The application's domain name (default "vnd.zenta.Kestro").
    static void setApplicationIdentifier(const Ref<NSString> &identifier);
    static Ref<NSString> applicationIdentifier();
    // The command line for the argument domain. Without a call the process's
    // own command line (/proc/self/cmdline) is used. "-Key value": the value
    // is read as an old-style property list when it is one ("(a, b)",
    // "{k = v;}", "<0a0b>"), else taken as the string.
    static void setArguments(int argc, const char *const *argv);
    static void setArguments(const std::vector<std::string> &arguments);

    // --- Reading (through the search list)
    id objectForKey(const Ref<NSString> &key);
    Ref<NSString> stringForKey(const Ref<NSString> &key);  // strings, and numbers as text
    Ref<NSArray> arrayForKey(const Ref<NSString> &key);
    Ref<NSArray> stringArrayForKey(const Ref<NSString> &key);  // nil unless every element is a string
    Ref<NSDictionary> dictionaryForKey(const Ref<NSString> &key);
    Ref<NSData> dataForKey(const Ref<NSString> &key);
    // Numbers, and strings read as numbers; 0 otherwise.
    NSInteger integerForKey(const Ref<NSString> &key);
    float floatForKey(const Ref<NSString> &key);
    double doubleForKey(const Ref<NSString> &key);
    // Numbers (non-zero), and strings starting with Y, y, T, t or a non-zero
    // digit ("YES", "true", "1"); false otherwise.
    bool boolForKey(const Ref<NSString> &key);
    Ref<NSDictionary> dictionaryRepresentation();  // the merged view of the search list

    // --- Writing (into the application's domain)
    void setObject(const id &value, const Ref<NSString> &key);  // nil removes; non-property-list values are refused
    void setInteger(NSInteger value, const Ref<NSString> &key);
    void setFloat(float value, const Ref<NSString> &key);
    void setDouble(double value, const Ref<NSString> &key);
    void setBool(bool value, const Ref<NSString> &key);
    void removeObjectForKey(const Ref<NSString> &key);
    bool synchronize();

    // --- Domains
    void registerDefaults(const Ref<NSDictionary> &registrationDictionary);
    void addSuiteNamed(const Ref<NSString> &suiteName);
    void removeSuiteNamed(const Ref<NSString> &suiteName);
    Ref<NSArray> persistentDomainNames();
    // A copy of the stored domain (from memory, loading the file on first use); nil when there is none.
    Ref<NSDictionary> persistentDomainForName(const Ref<NSString> &domainName);
    // Replaces the whole domain (written by the next synchronize).
    void setPersistentDomain(const Ref<NSDictionary> &domain, const Ref<NSString> &forName);
    void removePersistentDomainForName(const Ref<NSString> &domainName);
    Ref<NSDictionary> volatileDomainForName(const Ref<NSString> &domainName);  // argument or registration domain

    // --- Single values in any persistent domain (used by the preference functions)
    id objectForKey(const Ref<NSString> &key, const Ref<NSString> &inDomain);
    void setObject(const id &value, const Ref<NSString> &key, const Ref<NSString> &inDomain);
    bool synchronizeDomain(const Ref<NSString> &domainName);

    struct State;

private:
    std::unique_ptr<State> mState;
    void postChange();
};

// ---- Core Foundation style preferences over the same store -----------------

inline constexpr NSStringConstant kCFPreferencesCurrentApplication{"kCFPreferencesCurrentApplication"};
inline constexpr NSStringConstant kCFPreferencesAnyApplication{"kCFPreferencesAnyApplication"};
inline constexpr NSStringConstant kCFPreferencesCurrentUser{"kCFPreferencesCurrentUser"};
inline constexpr NSStringConstant kCFPreferencesAnyUser{"kCFPreferencesAnyUser"};
inline constexpr NSStringConstant kCFPreferencesCurrentHost{"kCFPreferencesCurrentHost"};
inline constexpr NSStringConstant kCFPreferencesAnyHost{"kCFPreferencesAnyHost"};

// The value of a key in an application's domain (the standard defaults'
// persistent domains; kCFPreferencesCurrentApplication is the application
// identifier). nil when absent.
id CFPreferencesCopyAppValue(const Ref<NSString> &key, const Ref<NSString> &applicationID);
// nil removes the key. Written by CFPreferencesAppSynchronize.
void CFPreferencesSetAppValue(const Ref<NSString> &key, const id &value, const Ref<NSString> &applicationID);
bool CFPreferencesAppSynchronize(const Ref<NSString> &applicationID);
// The user and host forms: the current user only; kCFPreferencesCurrentHost
// values live in a separate domain "<application>.ByHost".
id CFPreferencesCopyValue(const Ref<NSString> &key, const Ref<NSString> &applicationID, const Ref<NSString> &userName,
                          const Ref<NSString> &hostName);
void CFPreferencesSetValue(const Ref<NSString> &key, const id &value, const Ref<NSString> &applicationID,
                           const Ref<NSString> &userName, const Ref<NSString> &hostName);
void CFPreferencesSetMultiple(const Ref<NSDictionary> &keysToSet, const Ref<NSArray> &keysToRemove,
                              const Ref<NSString> &applicationID, const Ref<NSString> &userName,
                              const Ref<NSString> &hostName);
bool CFPreferencesSynchronize(const Ref<NSString> &applicationID, const Ref<NSString> &userName,
                              const Ref<NSString> &hostName);
