// NSBundle: a folder of resources with per-language sub-folders
// ("<language>.lproj") and localized string tables ("<Table>.strings").
//
// The main bundle's resource folder is the one set with
// setMainResourcesPath(), else $KR_RESOURCES_DIR, else "resources" beside the executable (or one
// folder up), else the source tree's resources/ folder. Another bundle is a
// folder given by path; its resources are in Contents/Resources, Resources or
// the folder itself, its information dictionary in Contents/Info.plist,
// Info.plist or the resource folder's Info.plist.
//
// The user's languages come from LANGUAGE (a colon-separated list), LC_ALL,
// LC_MESSAGES and LANG, in that order, then English. A language matches a
// folder by its full name ("pt_PT"), its language part ("pt"), or its older
// English name ("Portuguese").
//
// String tables are read in the old text form ("key" = "value"; with comments
// and escapes, UTF-8 or UTF-16 with a byte-order mark) or as XML or binary
// property lists. A lookup tries the user's languages in order, then the
// development language, then a table outside any language folder.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <memory>
#include <string>
#include <vector>

class NSBundle : public NSObject {
    KR_DECLARE_CLASS(NSBundle, NSObject)
public:
    NSBundle(std::string bundlePath, std::string resourcePath);
    ~NSBundle() override;

    static Ref<NSBundle> mainBundle();
    // nil when the path is not a folder.
    static Ref<NSBundle> bundleWithPath(const Ref<NSString> &path);
    // Every class lives in the main bundle here.
    static Ref<NSBundle> bundleForClass(const NSClass *cls);
    // Overrides the main bundle's resource folder (nil: back to the default
    // search); tables already read are forgotten.
    static void setMainResourcesPath(const Ref<NSString> &path);
    // Overrides the user's languages (nil: back to the environment).
    static void setPreferredLanguages(const Ref<NSArray> &languages);
    // The user's languages, most preferred first ("de_DE", "de", ..., "en").
    static Ref<NSArray> preferredLanguages();

    Ref<NSString> bundlePath() const;
    Ref<NSString> resourcePath() const;
    Ref<NSString> builtInPlugInsPath() const;  // "PlugIns" inside the bundle's contents
    Ref<NSDictionary> infoDictionary() const;  // empty when the bundle has none
    id objectForInfoDictionaryKey(const Ref<NSString> &key) const;
    // CFBundleIdentifier; the main bundle answers the application identifier
    // when its information dictionary has none.
    Ref<NSString> bundleIdentifier() const;

    // A resource's path, or nil. `type` is the extension (nil or empty when
    // the name carries it); `directory` a sub-folder of the resources.
    // Resources outside the language folders come first, then those of the
    // preferred languages.
    Ref<NSString> pathForResource(const Ref<NSString> &name, const Ref<NSString> &type) const;
    Ref<NSString> pathForResource(const Ref<NSString> &name, const Ref<NSString> &type,
                                  const Ref<NSString> &inDirectory) const;
    Ref<NSArray> pathsForResourcesOfType(const Ref<NSString> &type, const Ref<NSString> &inDirectory) const;

    // The text of a key in a string table (nil or empty table: "Localizable").
    // A missing key gives `value` when that is not empty, else the key.
    Ref<NSString> localizedStringForKey(const Ref<NSString> &key, const Ref<NSString> &value,
                                        const Ref<NSString> &table) const;
    // Like localizedStringForKey, but nil when the table lacks the key, so the
    // caller chooses what a missing key gives.
    Ref<NSString> lookUpLocalizedString(const Ref<NSString> &key, const Ref<NSString> &table) const;

    // Loadable code. A bundle's executable is the shared object
    // Contents/Linux/<name>.so, where <name> is what its information
    // dictionary gives under CFBundleExecutable (one plain file name, else
    // executablePath is nil); loading it runs its class registrations. It is
    // loaded only when it is a regular file and it, Contents and
    // Contents/Linux are no symbolic links, are owned by root or the
    // effective user and are writable by neither group nor others; the file
    // so checked is the one loaded. A bundle that names none has its classes
    // in the program already. load answers whether the bundle's classes are
    // there (tried once per path; a refusal or failure is logged in one line
    // naming the bundle); principalClass is then the registered class named
    // by NSPrincipalClass, or nil.
    Ref<NSString> executablePath() const;
    bool load();
    bool isLoaded() const;
    NSClass *principalClass();

    Ref<NSArray> localizations() const;           // the language folders' names
    Ref<NSArray> preferredLocalizations() const;  // those the user prefers, best first
    Ref<NSString> developmentLocalization() const;  // "en" or "English", whichever the bundle has

    struct State;

private:
    // The bundle's localizations best matching `wanted` (the user's languages).
    Ref<NSArray> chooseLocalizations(std::vector<std::string> wanted) const;
    Ref<NSString> findLocalizedString(const Ref<NSString> &key, const std::string &file,
                                      const Ref<NSArray> &localizations) const;

    std::unique_ptr<State> mState;
};

// The platform's helpers (the comment is for translators and not used).
Ref<NSString> NSLocalizedString(const Ref<NSString> &key, const Ref<NSString> &comment);
Ref<NSString> NSLocalizedStringFromTable(const Ref<NSString> &key, const Ref<NSString> &table,
                                         const Ref<NSString> &comment);
Ref<NSString> NSLocalizedStringFromTableInBundle(const Ref<NSString> &key, const Ref<NSString> &table,
                                                 const Ref<NSBundle> &bundle, const Ref<NSString> &comment);

// A folder of content the build generates: the environment variable's value
// when it is set, else the subfolder of the main bundle's resources when it
// is there (an installed program), else the folder the build writes it to.
std::string KRGeneratedResourceFolder(const char *environmentVariable, const char *subfolder,
                                      const char *buildFolder);
