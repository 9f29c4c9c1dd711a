// The commit of a library upgrade and the steps that finish it.
//
// Phase 1 builds the new library in the folder "upgrade temp" inside the
// library root and changes nothing the user had: moves it needs go through
// the library's file journal, deletions and placeholder writes are only
// recorded (UpgradeFinishPlan). The commit flushes everything, moves
// "KestroAux.db" and the face databases into the root through the journal,
// renames "KestroMain.db" into the root (the commit point) and commits the
// journal. Phase 2 then runs its steps from the plan stored in "upgrade
// temp"; each step can be repeated after a kill and is marked done; removing
// "upgrade temp" is the last one.
//
// What the folder shows at start (state()):
//   no "upgrade temp", no root "KestroMain.db"  kNotStarted
//   "upgrade temp" without root "KestroMain.db" kUncommitted: startOver()
//       undoes the journalled moves and empties "upgrade temp"
//   both                                        kCommitted: finish()
//   root "KestroMain.db" alone                  kAlreadyCurrent
#pragma once

#include "SqDB/FileJournal.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSString.h"

#include <functional>
#include <string>
#include <vector>

// A small file that takes the place of an older library file.
struct UpgradePlaceholder {
    std::string path;   // relative to the library root
    std::string bytes;  // the whole content

    bool operator==(const UpgradePlaceholder &) const = default;
};

// What phase 1 recorded for phase 2. Every path is relative, of plain
// components; anything else is refused when the plan is stored or read.
struct UpgradeFinishPlan {
    // Items of "upgrade temp" that move to the same place in the root once
    // the library is committed ("Metadata Backup", thumbnail caches); what
    // stands there is replaced.
    std::vector<std::string> moveIn;
    // Older library files and folders that go once the library is committed.
    std::vector<std::string> deletions;
    // Older library folders that go once the library is committed, when
    // they are empty then (deepest first).
    std::vector<std::string> emptyFolders;
    // Older library files replaced by placeholders; an original whose bytes
    // differ from its placeholder is kept under a unique ".bak" name.
    std::vector<UpgradePlaceholder> placeholders;

    bool operator==(const UpgradeFinishPlan &) const = default;
};

class SqDB;

enum class UpgradeFolderState { kNotStarted, kUncommitted, kCommitted, kAlreadyCurrent };

class LibraryCommit {
public:
    static constexpr const char *kTempFolderName = "upgrade temp";
    static constexpr const char *kMainDatabaseName = "KestroMain.db";
    static constexpr const char *kAuxDatabaseName = "KestroAux.db";
    static constexpr const char *kJournalName = "FileJournal.txt";
    static constexpr const char *kLockFileName = "KestroLock.data";
    static constexpr const char *kPlanFileName = "Upgrade Plan.plist";
    static constexpr const char *kDoneFileName = "Upgrade Steps Done.txt";

    enum class LockResult { kLocked, kBusy, kFailed };

    explicit LibraryCommit(std::string root);
    ~LibraryCommit();
    LibraryCommit(const LibraryCommit &) = delete;
    LibraryCommit &operator=(const LibraryCommit &) = delete;

    // Takes the exclusive lock on root/"KestroLock.data" (created when
    // missing); kBusy when another process holds it. Held until destruction.
    LockResult lockLibrary();

    UpgradeFolderState state() const;
    // Undoes the moves of an uncommitted upgrade (journal recovery) and
    // leaves "upgrade temp" empty; false when either fails.
    bool startOver();
    // The commit. The databases in "upgrade temp" must be closed. On false
    // nothing is committed: the journal still holds the moves made, and
    // startOver() undoes them.
    bool commit(const UpgradeFinishPlan &plan, FileJournal *journal);
    // Phase 2 from the stored plan. writeRootDirectory records the library
    // in the preferences; it is a step like the others. False when a step
    // failed; a later call goes on from there.
    bool finish(const std::function<bool()> &writeRootDirectory);

    const std::string &root() const { return mRoot; }
    // The open lock file while the lock is held, else -1.
    int lockFile() const { return mLockFile; }
    std::string tempFolder() const;

    // Where the metadata backup of a store is built: beside its databases
    // ("upgrade temp" while a library is upgraded, so nothing is written
    // into the library before the commit), and after the commit still in
    // "upgrade temp" until the finishing steps move it in. Without a
    // database, the library root.
    static Ref<NSString> metadataBackupRoot(const SqDB *db, const Ref<NSString> &libraryRoot);

    // The package mark "Contents/PkgInfo", written in place (the library
    // folder is never renamed away); true when it stands.
    static bool writePackageInfo(const std::string &root);
    // "Data" becomes "Data.noindex" with the link "Data" to it; every state
    // a kill can leave goes on to the same end. True when there is nothing
    // (yet) to do.
    static bool noIndexDataFolder(const std::string &root);

    // The stored form of a plan (a binary property list) and its reader;
    // the reader refuses anything but a well-formed plan of plain paths.
    static std::string encodePlan(const UpgradeFinishPlan &plan);
    static bool decodePlan(const std::string &bytes, UpgradeFinishPlan &plan);

private:
    bool moveDatabasesIn(FileJournal *journal);
    bool runStep(const char *name, const std::function<bool()> &step);
    bool stepDiscardJournal();
    bool stepMoveIn();
    bool stepDeletions();
    bool stepPlaceholders();
    bool stepRemoveTemp();
    bool placeholderIn(const UpgradePlaceholder &placeholder);
    bool makeFoldersInside(const std::string &item);
    void removeEmptyFolder(const std::string &item);
    // The folder that holds root/item, when it lies in the library (checked
    // by its descriptor); name gets item's last component.
    kr::fs::FileDescriptor openParentInRoot(const std::string &item, std::string &name) const;

    std::string mRoot;
    int mLockFile = -1;
    kr::fs::FileDescriptor mRootFolder;  // while finish() runs
    UpgradeFinishPlan mPlan;
    std::vector<std::string> mDone;
};
