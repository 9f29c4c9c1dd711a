#include "SqDB/KRSmartResolver.h"

#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <sys/stat.h>

#include <mutex>
#include <string>

KR_DEFINE_CLASS(KRSmartResolver, NSObject)
KR_DEFINE_CLASS(KRFileValidator, NSObject)

namespace {

struct ResolverGlobals {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> history;  // (old prefix, new prefix)
    std::shared_ptr<KRResolverUserInterface> ui;
    std::shared_ptr<KRAliasFileResolver> aliasResolver;
};

ResolverGlobals &globals()
{
    static ResolverGlobals *g = new ResolverGlobals;  // lives for the process
    return *g;
}

std::shared_ptr<KRResolverUserInterface> userInterface()
{
    std::lock_guard<std::mutex> lock(globals().mutex);
    if (!globals().ui)
        globals().ui = std::make_shared<KRResolverUserInterface>();
    return globals().ui;
}

std::shared_ptr<KRAliasFileResolver> aliasResolver()
{
    std::lock_guard<std::mutex> lock(globals().mutex);
    if (!globals().aliasResolver)
        globals().aliasResolver = std::make_shared<KRLocatorAliasResolver>();
    return globals().aliasResolver;
}

bool itemExists(const std::string &path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

Ref<NSString> text(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

}  // namespace

// ---- Collaborators

void KRResolvableFile::performOnMainThread(const std::function<void()> &work)
{
    if (NSThread::isMainThread())
        work();
    else
        KRPerformOnMainThread(work, true);
}

KRAliasResolution KRLocatorAliasResolver::resolveAliasFile(const Ref<NSString> &aliasFile, bool)
{
    KRAliasResolution r;
    r.path = FilePath::pathContentOfAliasAtPath(aliasFile);
    if (!r.path)
        r.error = kKRFileNotFoundErr;
    return r;
}

int KRResolverUserInterface::runAlert(const Ref<NSString> &, const Ref<NSString> &, const Ref<NSString> &,
                                      const Ref<NSString> &, const Ref<NSString> &)
{
    return kKRAlertAlternateReturn;  // "Cancel"
}

Ref<NSString> KRResolverUserInterface::runOpenPanel(const Ref<NSString> &, const Ref<NSString> &,
                                                    const Ref<KRFileValidator> &)
{
    return nullptr;
}

// ---- History

void KRSmartResolver::addResolution(const Ref<NSString> &newPath, const Ref<NSString> &forPath)
{
    if (!newPath || !forPath)
        return;
    const std::string n = newPath->UTF8String(), o = forPath->UTF8String();
    // The longest common tail that begins with a "/".
    size_t tail = 0;
    for (size_t i = 1; i <= n.size() && i <= o.size() && n[n.size() - i] == o[o.size() - i]; ++i)
        if (o[o.size() - i] == '/')
            tail = i;
    std::string oldPrefix = o.substr(0, o.size() - tail), newPrefix = n.substr(0, n.size() - tail);
    if (oldPrefix.empty())  // an empty prefix would rewrite every path
        oldPrefix = o, newPrefix = n;
    std::lock_guard<std::mutex> lock(globals().mutex);
    globals().history.emplace_back(oldPrefix, newPrefix);
}

std::vector<std::pair<Ref<NSString>, Ref<NSString>>> KRSmartResolver::resolutionHistory()
{
    std::lock_guard<std::mutex> lock(globals().mutex);
    std::vector<std::pair<Ref<NSString>, Ref<NSString>>> out;
    for (const auto &[o, n] : globals().history)
        out.emplace_back(NSString::stringWithUTF8String(o), NSString::stringWithUTF8String(n));
    return out;
}

void KRSmartResolver::clearResolutionHistory()
{
    std::lock_guard<std::mutex> lock(globals().mutex);
    globals().history.clear();
}

void KRSmartResolver::setUserInterface(std::shared_ptr<KRResolverUserInterface> ui)
{
    std::lock_guard<std::mutex> lock(globals().mutex);
    globals().ui = std::move(ui);
}

void KRSmartResolver::setAliasResolver(std::shared_ptr<KRAliasFileResolver> resolver)
{
    std::lock_guard<std::mutex> lock(globals().mutex);
    globals().aliasResolver = std::move(resolver);
}

Ref<NSString> KRSmartResolver::_checkResolveHistory(const Ref<NSString> &path) const
{
    if (!path)
        return nullptr;
    const std::string p = path->UTF8String();
    std::vector<std::pair<std::string, std::string>> history;
    {
        std::lock_guard<std::mutex> lock(globals().mutex);
        history = globals().history;
    }
    for (const auto &[oldPrefix, newPrefix] : history) {
        // The prefix must end at a path component boundary: "/Volumes/A"
        // does not stand for "/Volumes/AB".
        if (p.compare(0, oldPrefix.size(), oldPrefix) != 0)
            continue;
        if (p.size() > oldPrefix.size() && p[oldPrefix.size()] != '/')
            continue;
        std::string candidate = newPrefix + p.substr(oldPrefix.size());
        if (itemExists(candidate))
            return NSString::stringWithUTF8String(candidate);
    }
    return nullptr;
}

// ---- Resolution

void KRSmartResolver::_initWithPath(const Ref<NSString> &path, KRResolvableFile *forFileInfo, bool withUI)
{
    mPath = path;
    mFileInfo = forFileInfo;
    mWithUI = withUI;
    mResolvedPath = nullptr;
}

Ref<NSString> KRSmartResolver::resolvePath(const Ref<NSString> &path, KRResolvableFile *forFileInfo, bool withUI)
{
    if (!forFileInfo)
        return nullptr;
    auto resolver = makeRef<KRSmartResolver>();
    resolver->_initWithPath(path, forFileInfo, withUI);
    forFileInfo->performOnMainThread([&] { resolver->_resolvePathOnMainThread(nullptr); });
    return resolver->_resolvedPath();
}

Ref<NSString> KRSmartResolver::pickFile(const Ref<NSString> &findButton)
{
    Ref<NSString> relative = mFileInfo->relativePath();
    Ref<NSString> name = relative ? relative->lastPathComponent() : nullptr;
    auto validator = KRFileValidator::fileValidatorForFilename(name);
    Ref<NSString> picked = userInterface()->runOpenPanel(findButton, mFileInfo->formatExtension(), validator);
    return picked;
}

void KRSmartResolver::_resolvePathOnMainThread(const id &)
{
    mResolvedPath = nullptr;
    Ref<NSString> alias = mFileInfo->aliasPath();
    Ref<NSString> root = mFileInfo->root();
    if (!alias || !root)
        return;
    Ref<NSString> aliasFile = root->stringByAppendingPathComponent(alias);
    if (!itemExists(aliasFile->fileSystemRepresentation()))
        return;

    const auto aliases = aliasResolver();
    const auto ui = userInterface();
    KRAliasResolution r = aliases->resolveAliasFile(aliasFile, mWithUI);
    const bool movie = mFileInfo->isMovieFormat();
    Ref<NSString> findButton = text(movie ? "FindMovieButton" : "FindPhotoButton");
    Ref<NSString> relative = mFileInfo->relativePath();
    Ref<NSString> fileName = relative ? relative->lastPathComponent() : ""_ns;

    // A file the user picked: relinked, remembered and taken as the result.
    auto takePicked = [&](const Ref<NSString> &picked) {
        if (!itemExists(picked->fileSystemRepresentation())) {
            r.error = 1;  // cannot be turned into a file reference
            return;
        }
        mFileInfo->relinkToResolvedFile(picked);
        addResolution(picked, mPath);
        r.error = 0;
        r.path = picked;
    };

    if (r.error == kKRVolumeNotFoundErr && mWithUI) {
        Ref<NSString> title = StringUtil::localizedStringWithFormatKey("VolumeNotFoundTitle"_ns, fileName);
        if (title && title->length() == 0)
            title = nullptr;
        while (r.error == kKRVolumeNotFoundErr) {
            int answer = ui->runAlert(title, text("VolumeNotFoundMsg"), text("OK"), text("Cancel"), findButton);
            if (answer == kKRAlertDefaultReturn) {
                r = aliases->resolveAliasFile(aliasFile, mWithUI);  // the user mounted the volume
            } else if (answer == kKRAlertOtherReturn) {
                if (Ref<NSString> picked = pickFile(findButton))
                    takePicked(picked);
            } else {
                break;
            }
        }
    }
    if (r.error == kKRFileNotFoundErr) {
        if (Ref<NSString> found = _checkResolveHistory(mPath)) {
            mFileInfo->setRelativePathInTransaction(found);
            mResolvedPath = found;
            return;
        }
        if (mWithUI) {
            Ref<NSString> message =
                StringUtil::localizedStringWithFormatKey(movie ? "MovieNotFoundMsg"_ns : "PhotoNotFoundMsg"_ns, fileName);
            while (r.error == kKRFileNotFoundErr) {
                int answer = ui->runAlert(text("FileNotFoundTitle"), message, findButton, text("Cancel"), nullptr);
                if (answer != kKRAlertDefaultReturn)
                    break;
                if (Ref<NSString> picked = pickFile(findButton))
                    takePicked(picked);
            }
        }
    }
    if (r.error != 0 || !r.path)
        return;
    mFileInfo->setRelativePathInTransaction(r.path);
    mResolvedPath = r.path;
}

// ---- File validator

Ref<KRFileValidator> KRFileValidator::fileValidatorForFilename(const Ref<NSString> &name)
{
    auto v = makeRef<KRFileValidator>();
    v->initWithFilename(name);
    return v;
}

bool KRFileValidator::panel(const id &, const Ref<NSString> &shouldShowFilename) const
{
    if (!mFilename || mFilename->length() == 0 || !shouldShowFilename)
        return true;
    struct stat st;
    if (::stat(shouldShowFilename->fileSystemRepresentation().c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return true;
    return shouldShowFilename->lastPathComponent()->isEqualToString(mFilename);
}
