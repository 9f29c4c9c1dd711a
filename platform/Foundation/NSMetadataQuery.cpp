#include "platform/Foundation/NSMetadataQuery.h"

#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

KR_DEFINE_CLASS(NSMetadataItem, NSObject)
KR_DEFINE_CLASS(NSMetadataQuery, NSObject)

const Ref<NSString> NSMetadataItemPathKey = "kMDItemPath"_ns;
const Ref<NSString> NSMetadataItemKindKey = "kMDItemKind"_ns;
const Ref<NSString> NSMetadataItemDisplayNameKey = "kMDItemDisplayName"_ns;
const Ref<NSString> NSMetadataQueryUserHomeScope = "kMDQueryScopeHome"_ns;
const Ref<NSString> NSMetadataQueryDidStartGatheringNotification = "NSMetadataQueryDidStartGatheringNotification"_ns;
const Ref<NSString> NSMetadataQueryGatheringProgressNotification = "NSMetadataQueryGatheringProgressNotification"_ns;
const Ref<NSString> NSMetadataQueryDidFinishGatheringNotification = "NSMetadataQueryDidFinishGatheringNotification"_ns;

id NSMetadataItem::valueForAttribute(const Ref<NSString> &attribute) const
{
    if (!attribute)
        return nullptr;
    if (attribute->isEqualToString(NSMetadataItemPathKey))
        return mPath;
    if (attribute->isEqualToString(NSMetadataItemKindKey))
        return mKind;
    if (attribute->isEqualToString(NSMetadataItemDisplayNameKey))
        return mPath ? mPath->lastPathComponent() : nullptr;
    return nullptr;
}

// -- Registered kinds -------------------------------------------------------------------------

namespace {

using KindList = std::vector<std::pair<Ref<NSString>, NSMetadataQuery::KindTest>>;

std::mutex &kindLock()
{
    static std::mutex lock;
    return lock;
}

KindList &kinds()
{
    static KindList list;
    return list;
}

KindList copyKinds()
{
    std::lock_guard<std::mutex> hold(kindLock());
    return kinds();
}

Ref<NSString> kindIn(const KindList &list, const Ref<NSString> &path, bool isFolder)
{
    for (const auto &[kind, test] : list)
        if (test && test(path, isFolder))
            return kind;
    return nullptr;
}

}  // namespace

void NSMetadataQuery::registerItemKind(const Ref<NSString> &kind, KindTest test)
{
    std::lock_guard<std::mutex> hold(kindLock());
    for (auto &entry : kinds())
        if (entry.first->isEqualToString(kind)) {
            entry.second = std::move(test);
            return;
        }
    kinds().emplace_back(kind->copy(), std::move(test));
}

void NSMetadataQuery::unregisterItemKind(const Ref<NSString> &kind)
{
    std::lock_guard<std::mutex> hold(kindLock());
    std::erase_if(kinds(), [&](const auto &entry) { return entry.first->isEqualToString(kind); });
}

bool NSMetadataQuery::isItemKindRegistered(const Ref<NSString> &kind)
{
    std::lock_guard<std::mutex> hold(kindLock());
    return std::any_of(kinds().begin(), kinds().end(),
                       [&](const auto &entry) { return entry.first->isEqualToString(kind); });
}

Ref<NSString> NSMetadataQuery::kindOfItemAtPath(const Ref<NSString> &path, bool isFolder)
{
    return kindIn(copyKinds(), path, isFolder);
}

// -- The walk ---------------------------------------------------------------------------------

struct NSMetadataQuery::Walk {
    Ref<NSMetadataQuery> query;
    Ref<NSPredicate> predicate;
    std::vector<std::string> scopes;
    KindList kinds;
    std::shared_ptr<std::atomic<bool>> cancel;
    int maxDepth = 0, foldersLeft = 0;
    Ref<NSMutableArray> batch = NSMutableArray::array();

    void send(bool finished)
    {
        Ref<NSArray> items = NSArray::arrayWithArray(batch);
        batch = NSMutableArray::array();
        Ref<NSMetadataQuery> q = query;
        auto flag = cancel;
        NSRunLoop::mainRunLoop()->performInModes([q, items, flag, finished] {
            if (!flag->load())
                q->deliver(items, finished);
        });
    }

    void consider(const std::string &path, bool isFolder, bool *isItem)
    {
        Ref<NSString> p = NSString::stringWithUTF8String(path.c_str());
        Ref<NSString> kind = kindIn(kinds, p, isFolder);
        *isItem = kind != nullptr;
        auto item = makeRef<NSMetadataItem>(p, kind);
        if (predicate->evaluateWithObject(item))
            batch->addObject(item);
        if (batch->count() >= 32)
            send(false);
    }

    // Folder by folder through descriptors; links are never followed.
    void walkFolder(int fd, const std::string &path, int depth)
    {
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        std::vector<std::string> folders;
        while (struct dirent *entry = ::readdir(dir)) {
            if (cancel->load())
                break;
            if (entry->d_name[0] == '.')
                continue;  // ".", ".." and hidden names
            struct stat st;
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const bool isFolder = S_ISDIR(st.st_mode);
            if (!isFolder && !S_ISREG(st.st_mode))
                continue;
            bool isItem = false;
            consider(path + "/" + entry->d_name, isFolder, &isItem);
            if (isFolder && !isItem && depth < maxDepth)
                folders.push_back(entry->d_name);
        }
        for (const std::string &name : folders) {
            if (cancel->load() || foldersLeft <= 0)
                break;
            --foldersLeft;
            int child = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                walkFolder(child, path + "/" + name, depth + 1);
        }
        ::closedir(dir);
    }

    void run()
    {
        for (const std::string &scope : scopes) {
            int fd = ::open(scope.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0)
                walkFolder(fd, scope, 1);
        }
        send(true);
    }
};

NSMetadataQuery::~NSMetadataQuery()
{
    if (mCancel)
        mCancel->store(true);
}

void NSMetadataQuery::setWalkLimits(int maxDepth, int maxFolders)
{
    mMaxDepth = maxDepth;
    mMaxFolders = maxFolders;
}

bool NSMetadataQuery::startQuery()
{
    if (mStarted || !mPredicate)
        return false;
    auto walk = std::make_shared<Walk>();
    walk->query = Ref<NSMetadataQuery>(this);
    walk->predicate = mPredicate;
    walk->kinds = copyKinds();
    walk->maxDepth = mMaxDepth;
    walk->foldersLeft = mMaxFolders;
    Ref<NSArray> scopes = mScopes ? mScopes : NSArray::arrayWithObject(NSMetadataQueryUserHomeScope);
    for (NSUInteger i = 0; i < scopes->count(); ++i) {
        Ref<NSString> scope = kr_cast<NSString>(scopes->objectAtIndex(i));
        if (scope && scope->isEqualToString(NSMetadataQueryUserHomeScope))
            scope = NSHomeDirectory();
        if (scope && scope->length() > 0)
            walk->scopes.push_back(scope->fileSystemRepresentation());
    }
    mCancel = std::make_shared<std::atomic<bool>>(false);
    walk->cancel = mCancel;
    mStarted = mGathering = true;
    NSNotificationCenter::defaultCenter()->postNotificationName(NSMetadataQueryDidStartGatheringNotification,
                                                                Ref<NSObject>(this));
    NSThread::detachNewThreadWithBlock([walk] { walk->run(); }, "desktop search");
    return true;
}

void NSMetadataQuery::stopQuery()
{
    if (mCancel)
        mCancel->store(true);
    mGathering = false;
    mStopped = true;
}

void NSMetadataQuery::deliver(const Ref<NSArray> &items, bool finished)
{
    mResults->addObjectsFromArray(items);
    if (items->count() > 0)
        NSNotificationCenter::defaultCenter()->postNotificationName(NSMetadataQueryGatheringProgressNotification,
                                                                    Ref<NSObject>(this));
    if (finished) {
        mGathering = false;
        NSNotificationCenter::defaultCenter()->postNotificationName(NSMetadataQueryDidFinishGatheringNotification,
                                                                    Ref<NSObject>(this));
    }
}
