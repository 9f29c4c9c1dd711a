// Finding a photo's original file again when it is missing at its recorded
// path: through its alias (our locator file in the library), through the
// relocations the user made earlier in this process, or by asking the user.
//
// What the resolver needs of the photo model, the alias resolution and the
// user interface is taken through small interfaces:
// - KRResolvableFile: the photo's file reference (its record's paths and
//   format, relinking, writing the found path back inside a library
//   transaction, running work on the main thread);
// - KRAliasFileResolver: resolves an alias file to a path or to one of the
//   two outcomes "volume not found" (-35) and "file not found" (-43);
// - KRResolverUserInterface: the alert and the open panel. The default one
//   answers "Cancel" to every alert and cancels every panel.
#pragma once
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

inline constexpr int kKRVolumeNotFoundErr = -35;
inline constexpr int kKRFileNotFoundErr = -43;

// Alert answers, as the platform's alert panel gives them.
inline constexpr int kKRAlertDefaultReturn = 1;
inline constexpr int kKRAlertAlternateReturn = 0;
inline constexpr int kKRAlertOtherReturn = -1;

class KRFileValidator;

class KRResolvableFile {
public:
    virtual ~KRResolvableFile() = default;
    virtual Ref<NSString> root() const = 0;          // the library folder
    virtual Ref<NSString> aliasPath() const = 0;     // relative to the root; nil when none
    virtual Ref<NSString> relativePath() const = 0;
    virtual bool isMovieFormat() const = 0;
    virtual Ref<NSString> formatExtension() const = 0;  // the file type's one extension
    // For an existing file: a new alias to it, stored at the alias path, and
    // the relative path set to it. False when that cannot be done.
    virtual bool relinkToResolvedFile(const Ref<NSString> &path) = 0;
    // Sets the record's path (absolute) inside a transaction of the library
    // database that owns the record.
    virtual void setRelativePathInTransaction(const Ref<NSString> &path) = 0;
    // Runs work on the main thread and waits, giving up the calling thread's
    // library transaction meanwhile. The default runs it at once on the main
    // thread and otherwise queues it to the main run loop and waits.
    virtual void performOnMainThread(const std::function<void()> &work);
};

struct KRAliasResolution {
    int error = 0;  // 0, kKRVolumeNotFoundErr, kKRFileNotFoundErr or another error
    Ref<NSString> path;
};

class KRAliasFileResolver {
public:
    virtual ~KRAliasFileResolver() = default;
    // withUI: volumes may be mounted with user interaction.
    virtual KRAliasResolution resolveAliasFile(const Ref<NSString> &aliasFile, bool withUI) = 0;
};

// The locator files of the utilities: a target that cannot be found is
// reported as a missing file.
class KRLocatorAliasResolver : public KRAliasFileResolver {
public:
    KRAliasResolution resolveAliasFile(const Ref<NSString> &aliasFile, bool withUI) override;
};

class KRResolverUserInterface {
public:
    virtual ~KRResolverUserInterface() = default;
    // Answers kKRAlertDefaultReturn, kKRAlertAlternateReturn or kKRAlertOtherReturn.
    virtual int runAlert(const Ref<NSString> &title, const Ref<NSString> &message, const Ref<NSString> &defaultButton,
                         const Ref<NSString> &alternateButton, const Ref<NSString> &otherButton);
    // Files only, aliases resolved, single selection, only the given
    // extension, items filtered by the validator. nil when cancelled.
    virtual Ref<NSString> runOpenPanel(const Ref<NSString> &title, const Ref<NSString> &allowedExtension,
                                       const Ref<KRFileValidator> &validator);
};

class KRSmartResolver : public NSObject {
    KR_DECLARE_CLASS(KRSmartResolver, NSObject)
public:
    KRSmartResolver() = default;

    // The file's current path, or nil.
    static Ref<NSString> resolvePath(const Ref<NSString> &path, KRResolvableFile *forFileInfo, bool withUI);
    // Remembers a relocation (new path, old path) for the rest of the process.
    static void addResolution(const Ref<NSString> &newPath, const Ref<NSString> &forPath);
    // The remembered (old prefix, new prefix) pairs, oldest first.
    static std::vector<std::pair<Ref<NSString>, Ref<NSString>>> resolutionHistory();
    static void clearResolutionHistory();  // for tests

    // Replaceable collaborators (nullptr: the defaults).
    static void setUserInterface(std::shared_ptr<KRResolverUserInterface> ui);
    static void setAliasResolver(std::shared_ptr<KRAliasFileResolver> resolver);

    void _initWithPath(const Ref<NSString> &path, KRResolvableFile *forFileInfo, bool withUI);
    Ref<NSString> _checkResolveHistory(const Ref<NSString> &path) const;
    void _resolvePathOnMainThread(const id &ignored);
    void _setResolvedPath(const Ref<NSString> &path) { mResolvedPath = path; }
    Ref<NSString> _resolvedPath() const { return mResolvedPath; }

private:
    Ref<NSString> pickFile(const Ref<NSString> &findButton);

    Ref<NSString> mPath;
    KRResolvableFile *mFileInfo = nullptr;  // not owned
    bool mWithUI = false;
    Ref<NSString> mResolvedPath;
};

class KRFileValidator : public NSObject {
    KR_DECLARE_CLASS(KRFileValidator, NSObject)
public:
    KRFileValidator() = default;
    static Ref<KRFileValidator> fileValidatorForFilename(const Ref<NSString> &name);
    void initWithFilename(const Ref<NSString> &name) { mFilename = name; }
    // The open panel's question: folders and missing items are shown, files
    // only when their name equals the file name exactly.
    bool panel(const id &panel, const Ref<NSString> &shouldShowFilename) const;

private:
    Ref<NSString> mFilename;
};
