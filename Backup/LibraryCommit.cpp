#include "Backup/LibraryCommit.h"

#include "Backup/LibraryBackup.h"
#include "Backup/UpgradeFiles.h"
#include "SqDB/SqDB.h"
#include "Utils/FilePath.h"
#include "Utils/KRFaultSteps.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSPropertyList.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

using namespace UpgradeFiles;

namespace {
// The files that move into the root at the commit, before the main
// database; the main database's rename is the commit point.
const char *const kFilesMovedBeforeMain[] = {LibraryCommit::kAuxDatabaseName, "face_blob.db", "face.db"};

// Stored plans and done lists are small; anything larger is not ours.
constexpr size_t kPlanSizeLimit = 64u << 20;
constexpr size_t kDoneSizeLimit = 64u << 10;

constexpr const char kPackageFolder[] = "Contents";
constexpr const char kPackageFile[] = "PkgInfo";
constexpr const char kPackageInfo[] = "KrlbKzto";

Ref<NSArray> stringArray(const std::vector<std::string> &paths)
{
    auto array = NSMutableArray::array();
    for (const std::string &p : paths)
        array->addObject(NSString::stringWithUTF8String(p));
    return array;
}

bool readStrings(const id &object, std::vector<std::string> &out)
{
    Ref<NSArray> array = kr_cast<NSArray>(object);
    if (!array)
        return false;
    for (NSUInteger i = 0; i < array->count(); ++i) {
        Ref<NSString> s = kr_cast<NSString>(array->objectAtIndex(i));
        if (!s || !isPlainRelativePath(s->UTF8String()))
            return false;
        out.push_back(s->UTF8String());
    }
    return true;
}

bool readPlaceholders(const id &object, std::vector<UpgradePlaceholder> &out)
{
    Ref<NSArray> array = kr_cast<NSArray>(object);
    if (!array)
        return false;
    for (NSUInteger i = 0; i < array->count(); ++i) {
        Ref<NSDictionary> entry = kr_cast<NSDictionary>(array->objectAtIndex(i));
        Ref<NSString> path = entry ? kr_cast<NSString>(entry->objectForKey("Path"_ns)) : nullptr;
        Ref<NSData> data = entry ? kr_cast<NSData>(entry->objectForKey("Data"_ns)) : nullptr;
        if (!path || !data || !isPlainRelativePath(path->UTF8String()))
            return false;
        out.push_back({path->UTF8String(), std::string(reinterpret_cast<const char *>(data->bytes()), data->length())});
    }
    return true;
}

bool planIsPlain(const UpgradeFinishPlan &plan)
{
    auto plain = [](const std::string &p) { return isPlainRelativePath(p); };
    return std::all_of(plan.moveIn.begin(), plan.moveIn.end(), plain) &&
           std::all_of(plan.deletions.begin(), plan.deletions.end(), plain) &&
           std::all_of(plan.emptyFolders.begin(), plan.emptyFolders.end(), plain) &&
           std::all_of(plan.placeholders.begin(), plan.placeholders.end(),
                       [&](const UpgradePlaceholder &p) { return plain(p.path); });
}
}  // namespace

LibraryCommit::LibraryCommit(std::string root) : mRoot(std::move(root))
{
    while (mRoot.size() > 1 && mRoot.back() == '/')
        mRoot.pop_back();
}

LibraryCommit::~LibraryCommit()
{
    if (mLockFile >= 0)
        ::close(mLockFile);
}

std::string LibraryCommit::tempFolder() const { return join(mRoot, kTempFolderName); }

Ref<NSString> LibraryCommit::metadataBackupRoot(const SqDB *db, const Ref<NSString> &libraryRoot)
{
    if (!db)
        return libraryRoot;
    const std::string folder = db->rootPath(), temp = join(folder, kTempFolderName);
    struct stat st;
    if (::stat(join(temp, LibraryBackup::kFolderName).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return NSString::stringWithUTF8String(temp);
    return NSString::stringWithUTF8String(folder);
}

LibraryCommit::LockResult LibraryCommit::lockLibrary()
{
    if (mLockFile >= 0)
        return LockResult::kLocked;
    const std::string path = join(mRoot, kLockFileName);
    const bool existed = exists(path);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return LockResult::kFailed;
    if (!existed)
        FilePath::copyParentPermissionsForPath(NSString::stringWithUTF8String(path));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? LockResult::kBusy : LockResult::kFailed;
    }
    mLockFile = fd;
    return LockResult::kLocked;
}

UpgradeFolderState LibraryCommit::state() const
{
    const bool temp = exists(tempFolder());
    const bool main = exists(join(mRoot, kMainDatabaseName));
    if (temp)
        return main ? UpgradeFolderState::kCommitted : UpgradeFolderState::kUncommitted;
    return main ? UpgradeFolderState::kAlreadyCurrent : UpgradeFolderState::kNotStarted;
}

bool LibraryCommit::startOver()
{
    auto journal = FileJournal::journalWithRoot(NSString::stringWithUTF8String(mRoot),
                                                NSString::stringWithUTF8String(kJournalName));
    const bool recovered = journal->performRecoveryIfNeeded();
    return removeTree(tempFolder()) && recovered;
}

bool LibraryCommit::moveDatabasesIn(FileJournal *journal)
{
    const std::string temp = tempFolder();
    for (const char *name : kFilesMovedBeforeMain) {
        const std::string from = join(temp, name);
        if (exists(from) && !journal->movePath(NSString::stringWithUTF8String(from),
                                               NSString::stringWithUTF8String(join(mRoot, name))))
            return false;
    }
    return true;
}

bool LibraryCommit::commit(const UpgradeFinishPlan &plan, FileJournal *journal)
{
    const std::string temp = tempFolder();
    if (!planIsPlain(plan) || !isDirectory(temp) || !exists(join(temp, kMainDatabaseName)) ||
        exists(join(mRoot, kMainDatabaseName)))
        return false;
    Ref<FileJournal> own;
    if (!journal) {
        own = FileJournal::journalWithRoot(NSString::stringWithUTF8String(mRoot),
                                           NSString::stringWithUTF8String(kJournalName));
        journal = own.get();
    }
    if (!writeFileAtomically(join(temp, kPlanFileName), encodePlan(plan)) || !syncFileSystem(temp) ||
        !moveDatabasesIn(journal) || !syncFolder(mRoot))
        return false;
    if (!renameNoReplace(join(temp, kMainDatabaseName), join(mRoot, kMainDatabaseName)))
        return false;
    syncFolder(mRoot);
    syncFolder(temp);
    journal->commit();
    return true;
}

// ---- Phase 2

bool LibraryCommit::runStep(const char *name, const std::function<bool()> &step)
{
    if (std::find(mDone.begin(), mDone.end(), name) != mDone.end())
        return true;
    if (!step())
        return false;
    // The mark is rewritten whole, so that a kill leaves the old list or
    // the new one. It is not flushed on its own: every step can be repeated,
    // so a mark lost with the disk's cache only costs its step again, and
    // the folder's removal at the end is flushed.
    mDone.emplace_back(name);
    std::string text;
    for (const std::string &done : mDone)
        text += done + "\n";
    return writeFileAtomically(join(tempFolder(), kDoneFileName), text, false);
}

bool LibraryCommit::finish(const std::function<bool()> &writeRootDirectory)
{
    if (state() != UpgradeFolderState::kCommitted)
        return false;
    // A run killed after the commit may have been writing the databases:
    // what it left half-written beside them is settled before anything else.
    SqDB::settleInterruptedCommit(mRoot.c_str());
    // Every step reaches the library's items from this descriptor, never
    // through a link out of the library.
    mRootFolder = kr::fs::openFolder(mRoot);
    if (!mRootFolder)
        return false;
    const std::string temp = tempFolder();
    std::string planBytes, doneText;
    mPlan = {};
    mDone.clear();
    // Without its plan "upgrade temp" was being removed (or the commit was
    // not ours): only the journal and the folder are left. The journal goes
    // first: once the main database is in, no move may be undone.
    if (!exists(join(temp, kPlanFileName)))
        return stepDiscardJournal() && stepRemoveTemp();
    if (readFile(join(temp, kPlanFileName), planBytes, kPlanSizeLimit)) {
        if (!decodePlan(planBytes, mPlan))
            return false;
        if (readFile(join(temp, kDoneFileName), doneText, kDoneSizeLimit)) {
            size_t start = 0, end;
            while ((end = doneText.find('\n', start)) != std::string::npos) {
                mDone.push_back(doneText.substr(start, end - start));
                start = end + 1;
            }
        }
        const bool done = runStep("journal", [&] { return stepDiscardJournal(); }) &&
                          runStep("move in", [&] { return stepMoveIn(); }) &&
                          runStep("deletions", [&] { return stepDeletions(); }) &&
                          runStep("placeholders", [&] { return stepPlaceholders(); }) &&
                          runStep("package", [&] { return writePackageInfo(mRoot); }) &&
                          runStep("data folder", [&] { return noIndexDataFolder(mRoot); }) &&
                          runStep("RootDirectory", [&] {
                              KRFaultStep("write RootDirectory");
                              return !writeRootDirectory || writeRootDirectory();
                          });
        if (!done)
            return false;
    }
    return stepRemoveTemp();
}

bool LibraryCommit::stepDiscardJournal()
{
    // The commit point has passed: the journal's moves stand, none is undone.
    struct stat st;
    if (::fstatat(mRootFolder.get(), kJournalName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    KRFaultStep("discard journal");
    return ::unlinkat(mRootFolder.get(), kJournalName, 0) == 0 || errno == ENOENT;
}

kr::fs::FileDescriptor LibraryCommit::openParentInRoot(const std::string &item, std::string &name) const
{
    return kr::fs::openParentInside(join(mRoot, item), mRootFolder.get(), name);
}

bool LibraryCommit::stepMoveIn()
{
    const std::string temp = tempFolder();
    for (const std::string &item : mPlan.moveIn) {
        const std::string from = join(temp, item);
        if (!exists(from))
            continue;  // moved in before a kill
        // A write that a kill cut short left its unfinished file behind.
        if (!removeUnfinishedWrites(from) || !makeFoldersInside(item))
            return false;
        // Each end is opened once, checked to lie in the library by that
        // descriptor, and used through it.
        std::string fromName, toName;
        kr::fs::FileDescriptor fromFolder = openParentInRoot(join(kTempFolderName, item), fromName);
        kr::fs::FileDescriptor toFolder = openParentInRoot(item, toName);
        struct stat st;
        if (!fromFolder || !toFolder)
            return false;
        if (::fstatat(toFolder.get(), toName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !removeTreeAt(toFolder.get(), toName))
            return false;
        if (!renameNoReplaceAt(fromFolder.get(), fromName, toFolder.get(), toName))
            return false;
    }
    return true;
}

bool LibraryCommit::makeFoldersInside(const std::string &item)
{
    // The folders above item, made one by one inside the root.
    for (size_t slash = item.find('/'); slash != std::string::npos; slash = item.find('/', slash + 1)) {
        const std::string folder = item.substr(0, slash);
        std::string name;
        kr::fs::FileDescriptor parent = openParentInRoot(folder, name);
        if (!parent || !makeFolder(join(mRoot, folder)))
            return false;
    }
    return true;
}

bool LibraryCommit::stepDeletions()
{
    for (const std::string &item : mPlan.deletions) {
        std::string name;
        struct stat st;
        kr::fs::FileDescriptor parent = openParentInRoot(item, name);
        // The library is committed: an old item reached through a link out
        // of the library is left alone, one that cannot be removed (a folder
        // the user cannot read) stays, and the finishing goes on.
        if (!parent && errno == EPERM)
            NSLog("The old item %s lies outside the library; it is left alone.", join(mRoot, item).c_str());
        else if (!parent || ::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        else if (!removeTreeAt(parent.get(), name))
            NSLog("The old item %s could not be removed; it stays in the library.", join(mRoot, item).c_str());
    }
    std::vector<std::string> folders = mPlan.emptyFolders;
    std::sort(folders.begin(), folders.end(), [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
    for (const std::string &item : folders)
        removeEmptyFolder(item);
    return true;
}

void LibraryCommit::removeEmptyFolder(const std::string &item)
{
    std::string name;
    std::vector<std::string> names;
    kr::fs::FileDescriptor parent = openParentInRoot(item, name);
    kr::fs::FileDescriptor folder = parent ? kr::fs::openFolderAt(parent.get(), name) : kr::fs::FileDescriptor();
    if (!folder || !kr::fs::listDirectoryAt(folder.get(), names) || !names.empty())
        return;
    KRFaultStep("remove an empty old folder");
    if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        NSLog("The old folder %s could not be removed; it stays in the library.", join(mRoot, item).c_str());
}

bool LibraryCommit::placeholderIn(const UpgradePlaceholder &placeholder)
{
    std::string name, present;
    kr::fs::FileDescriptor folder = openParentInRoot(placeholder.path, name);
    if (!folder)
        return false;
    struct stat st;
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (readFileAt(folder.get(), name, present, placeholder.bytes.size()) && present == placeholder.bytes)
            return true;  // written before a kill
        Ref<NSString> backup =
            FilePath::makeUniquePath(NSString::stringWithUTF8String(join(mRoot, placeholder.path) + ".bak"));
        if (!backup || !renameNoReplaceAt(folder.get(), name, folder.get(), backup->lastPathComponent()->UTF8String()))
            return false;
    }
    return writeFileAtomicallyAt(folder.get(), name, placeholder.bytes);
}

bool LibraryCommit::stepPlaceholders()
{
    for (const UpgradePlaceholder &placeholder : mPlan.placeholders)
        if (!placeholderIn(placeholder))
            return false;
    return true;
}

bool LibraryCommit::writePackageInfo(const std::string &root)
{
    kr::fs::FileDescriptor rootFolder = kr::fs::openFolder(root);
    if (!rootFolder || !makeFolder(join(root, kPackageFolder)))
        return false;
    kr::fs::FileDescriptor folder = kr::fs::openFolderAt(rootFolder.get(), kPackageFolder);
    std::string present;
    if (!folder)
        return false;
    if (readFileAt(folder.get(), kPackageFile, present, sizeof kPackageInfo) && present == kPackageInfo)
        return true;
    return writeFileAtomicallyAt(folder.get(), kPackageFile, kPackageInfo);
}

bool LibraryCommit::noIndexDataFolder(const std::string &root)
{
    kr::fs::FileDescriptor folder = kr::fs::openFolder(root);
    if (!folder)
        return false;
    const int fd = folder.get();
    auto present = [fd](const char *name) {
        struct stat st;
        return ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    };
    auto makeLink = [fd] {
        KRFaultStep("data link");
        return ::symlinkat("./Data.noindex", fd, "Data.symlink") == 0;
    };
    if (!present("Data.noindex")) {
        struct stat st;
        if (::fstatat(fd, "Data", &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            return true;  // nothing to do (yet)
        if (present("Data.symlink"))
            removeTreeAt(fd, "Data.symlink");
        if (!makeLink() || !renameNoReplaceAt(fd, "Data", fd, "Data.noindex"))
            return false;
    }
    if (present("Data"))
        return true;
    if (!present("Data.symlink") && !makeLink())
        return false;
    return renameNoReplaceAt(fd, "Data.symlink", fd, "Data");
}

bool LibraryCommit::stepRemoveTemp()
{
    // Everything but the plan and the done list goes first, then the plan:
    // a folder left without its plan by a kill only waits for its removal.
    const int root = mRootFolder.get();
    kr::fs::FileDescriptor temp = kr::fs::openFolderAt(root, kTempFolderName);
    struct stat st;
    if (!temp)
        return ::fstatat(root, kTempFolderName, &st, AT_SYMLINK_NOFOLLOW) != 0 || removeTreeAt(root, kTempFolderName);
    std::vector<std::string> names;
    bool ok = kr::fs::listDirectoryAt(temp.get(), names);
    for (const std::string &name : names)
        if (name != kPlanFileName && name != kDoneFileName)
            ok = removeTreeAt(temp.get(), name) && ok;
    if (ok && ::fstatat(temp.get(), kPlanFileName, &st, AT_SYMLINK_NOFOLLOW) == 0)
        ok = removeTreeAt(temp.get(), kPlanFileName);
    ok = ok && removeTreeAt(root, kTempFolderName);
    return ::fsync(root) == 0 && ok;
}

// ---- The stored plan

std::string LibraryCommit::encodePlan(const UpgradeFinishPlan &plan)
{
    auto placeholders = NSMutableArray::array();
    for (const UpgradePlaceholder &p : plan.placeholders)
        placeholders->addObject(NSDictionary::dictionaryWithObjectsAndKeys(
            NSString::stringWithUTF8String(p.path), "Path"_ns,
            NSData::dataWithBytes(p.bytes.data(), p.bytes.size()), "Data"_ns));
    auto dict = NSDictionary::dictionaryWithObjectsAndKeys(
        NSNumber::numberWithInt(1), "Version"_ns, stringArray(plan.moveIn), "MoveIn"_ns,
        stringArray(plan.deletions), "Delete"_ns, placeholders, "Placeholders"_ns, stringArray(plan.emptyFolders),
        "DeleteIfEmpty"_ns);
    Ref<NSData> data = NSPropertyListSerialization::dataFromPropertyList(dict, NSPropertyListBinaryFormat_v1_0);
    return data ? std::string(reinterpret_cast<const char *>(data->bytes()), data->length()) : std::string();
}

bool LibraryCommit::decodePlan(const std::string &bytes, UpgradeFinishPlan &plan)
{
    plan = {};
    id object = NSPropertyListSerialization::propertyListFromData(NSData::dataWithBytes(bytes.data(), bytes.size()),
                                                                  NSPropertyListImmutable);
    Ref<NSDictionary> dict = kr_cast<NSDictionary>(object);
    Ref<NSNumber> version = dict ? kr_cast<NSNumber>(dict->objectForKey("Version"_ns)) : nullptr;
    if (!version || version->intValue() != 1 || !readStrings(dict->objectForKey("MoveIn"_ns), plan.moveIn) ||
        !readStrings(dict->objectForKey("Delete"_ns), plan.deletions) ||
        !readPlaceholders(dict->objectForKey("Placeholders"_ns), plan.placeholders) ||
        (dict->objectForKey("DeleteIfEmpty"_ns) && !readStrings(dict->objectForKey("DeleteIfEmpty"_ns), plan.emptyFolders))) {
        plan = {};
        return false;
    }
    return true;
}
