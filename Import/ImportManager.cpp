#include "Import/ImportManager.h"

#include "DB/ImageDB.h"
#include "Import/ImportFiles.h"
#include "Import/ImportLoad.h"
#include "Utils/FilePath.h"
#include "Utils/KRLogger.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <set>

namespace {

std::vector<std::string> pathsOf(const Ref<NSArray> &paths) {
    std::vector<std::string> list;
    if (paths)
        for (const id &p : *paths)
            if (auto path = kr_cast<NSString>(p)) list.push_back(path->UTF8String());
    return list;
}

void post(const char *name) {
    NSNotificationCenter::defaultCenter()->postNotificationName(NSString::stringWithUTF8String(name), nullptr);
}

// A fresh folder for the copies, never one that already holds anything.
std::string makeImportFolder(const Ref<NSString> &root) {
    auto name = StringUtil::stringFromTable("ImageDB"_ns, "IDBImportDirectory"_ns);
    auto folder = FilePath::makeUniquePath(root->stringByAppendingPathComponent(name ? name : "Import"_ns));
    if (!folder || !kr::fs::createDirectory(folder->UTF8String(), false, 0755)) return {};
    return folder->UTF8String();
}

void removeImportFolder(const Ref<NSString> &root, const std::string &folder) {
    kr::fs::FileDescriptor rootFolder = kr::fs::openFolder(root->UTF8String());
    std::string name;
    kr::fs::FileDescriptor parent = rootFolder ? kr::fs::openParentInside(folder, rootFolder.get(), name)
                                               : kr::fs::FileDescriptor();
    if (parent) kr::fs::removeItemAt(parent.get(), name);
}

// Sources whose photos the database file holds, copied in without a link.
void deleteCommittedSources(ImageDB *db, const std::vector<ImportFileRoll> &rolls, ImportOutcome &outcome) {
    std::vector<uint32_t> keys;
    for (const ImportFileRoll &roll : rolls)
        for (const ImportFileItem &item : roll.items)
            if (item.key && item.copied) keys.push_back(item.key);
    std::vector<uint32_t> found = ImportCommittedKeys(db, keys);
    std::set<uint32_t> inFile(found.begin(), found.end());
    for (const ImportFileRoll &roll : rolls)
        for (const ImportFileItem &item : roll.items)
            if (inFile.count(item.key) && ImportDeleteSource(item)) outcome.deleted.push_back(item.source);
}

}  // namespace

ImportManager &ImportManager::sharedImportManager() {
    static ImportManager shared;
    return shared;
}

void ImportManager::importFiles(const Ref<NSArray> &paths, ImageDB *db, DBAlbum *, bool forceCopy,
                                bool deleteSourceFiles, bool, int reference, bool) {
    mLast = ImportOutcome();
    const bool copy = forceCopy || !NSUserDefaults::standardUserDefaults()->boolForKey("ImportAsLinks"_ns);
    auto root = db ? db->root() : nullptr;
    // Importing by reference is not part of this build: such imports bring
    // nothing in and leave every file where it is.
    if (!root || !copy || !ImportCheckDiskSpaceAtPath(root, copy)) {
        if (db) db->importCanceled(reference);
        return;
    }
    mRunning = true;
    mLast.started = true;
    post("ICImportStarted");
    std::vector<ImportFileRoll> rolls = ImportGatherRolls(pathsOf(paths), mLast.failed);
    std::string importFolder = makeImportFolder(root);
    if (importFolder.empty())
        for (ImportFileRoll &roll : rolls)
            for (ImportFileItem &item : roll.items) mLast.failed.push_back(item.source);
    else ImportCopyIntoFolder(rolls, importFolder, mLast.failed);
    if (!importFolder.empty()) ImportCommitRolls(db, rolls, mLast.failed);
    for (const ImportFileRoll &roll : rolls)
        for (const ImportFileItem &item : roll.items)
            if (item.key) mLast.committed.push_back(item.source);
    if (deleteSourceFiles) {
        post("ICImportDeletingSourceImages");
        deleteCommittedSources(db, rolls, mLast);
    }
    if (!importFolder.empty()) removeImportFolder(root, importFolder);
    for (const std::string &path : mLast.failed)
        KRLoggerLog("Import"_ns, "Failed"_ns, 3, __FILE__, __LINE__, "not imported: %@"_ns,
                    NSString::stringWithUTF8String(path));
    mRunning = false;
    post("ICImportDone");
    // The store's own imports: its files go only when every one came in.
    if (mLast.failed.empty() && (!deleteSourceFiles || mLast.deleted.size() == mLast.committed.size()))
        db->importFinished(reference);
    else db->importCanceled(reference);
    post("ICPostImport");
}
