// The library store as the photo model sees it. The store itself (ImageDB)
// sits above the model and derives from this class; tests derive a fake. A
// member the store does not override gives the neutral answer (nil, 0, false,
// nothing done).
//
// Rules for callers (model code and everything that calls into it):
// - Every read of a photo, event or stack record happens inside
//   beginTransaction()/endTransaction() (or a write transaction) of that
//   object's store, on the thread that holds it. Every change happens inside
//   beginWriteTransaction()/endTransaction(). Transactions nest per thread;
//   only one thread at a time holds the write transaction.
// - requireTransaction()/requireWriteTransaction() never block: they report a
//   caller that holds no suitable transaction (the real store logs a warning,
//   the test store fails the test).
// - Change messages: outside a write transaction a changed photo sends 'pich'
//   at once on messageSender(), from the changing thread. Inside one it calls
//   photoChangedInTransaction(); the thread that ends the outermost write
//   transaction then calls KRPhotoInfo::flushPendingChanges(photo, true) for
//   every collected photo (and doneWithChanges(true) for stacks and events)
//   before it lets the transaction go.
// - Files: the model never deletes a user's file while a library is being
//   converted. Moves, copies, removals and new folders go through
//   fileOperations() (journalled by the real store); a file that is to go once
//   the converted library is committed is handed to addOldPathToDelete().
// - UI: the store's main-thread helpers are called from the main thread only.
#pragma once

#include "SqDB/SqDB.h"
#include "support/MessageChannel.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>

class KRPhotoInfo;
class KRPhotoList;
class KRRoll;
class KRStack;
class KRAlbumManagerInterface;

// Posted by a library document about to close (its store goes with it).
inline constexpr NSStringConstant kDBDocumentWillClose{"DBDocumentWillClose"};

// File changes of the model. The default acts directly on the file system;
// the store's own keeps a journal so that an interrupted run can be undone.
class KRFileOperations {
public:
    virtual ~KRFileOperations() = default;
    // false when the source is missing or the destination exists.
    virtual bool moveFile(const Ref<NSString> &from, const Ref<NSString> &to);
    virtual bool copyFile(const Ref<NSString> &from, const Ref<NSString> &to);
    // Removes a file or a symbolic link (never what a link points to).
    virtual bool removeFile(const Ref<NSString> &path);
    // Creates the folder and its missing parents.
    virtual bool createDir(const Ref<NSString> &path);

    static KRFileOperations &direct();
};

class KRLibraryStore : public NSObject {
    KR_DECLARE_CLASS(KRLibraryStore, NSObject)
public:
    KRLibraryStore() = default;

    // ---- Transactions
    virtual void beginTransaction() {}
    virtual void beginWriteTransaction() {}
    virtual void endTransaction() {}
    virtual void requireTransaction() {}
    virtual void requireWriteTransaction() {}
    virtual bool isInTransaction() const { return false; }
    virtual bool isWriteTransactionThread() const { return false; }
    virtual bool isInWriteTransaction() const { return false; }
    virtual bool warnTransactions() const { return false; }
    virtual bool finishingWriteTransaction() const { return false; }
    // A photo changed inside a write transaction; the store flushes it when
    // the outermost write transaction ends.
    virtual void photoChangedInTransaction(KRPhotoInfo *photo) {}
    // Tells the library's observers that a batch of changes is over (after
    // the transaction that made them).
    virtual void doneWithChanges() {}
    virtual MessageSender *messageSender() { return nullptr; }

    // ---- Objects the store owns (not retained for the caller)
    virtual KRPhotoInfo *photoForKey(uint32_t key) { return nullptr; }
    virtual KRRoll *rollForKey(uint32_t key) { return nullptr; }
    virtual KRStack *stackForKey(uint32_t key) { return nullptr; }
    virtual KRRoll *rollForUID(const Ref<NSString> &uid) { return nullptr; }
    virtual void addRollToDB(KRRoll *roll) {}
    virtual void removeRollFromDB(KRRoll *roll) {}
    virtual void addStackToDB(KRStack *stack) {}
    virtual void removeStackFromDB(KRStack *stack) {}
    virtual void ensureAlbumsHaveAllStackMembers(KRStack *stack) {}
    virtual uint32_t nextRollIDAndIncrement() { return 0; }
    virtual KRPhotoList *cutList() { return nullptr; }
    // A new list (the caller deletes it) of every photo of the library in
    // ascending key order; null when the store keeps none.
    virtual KRPhotoList *newPhotoListInKeyOrder() { return nullptr; }

    // ---- Identity and state
    virtual Ref<NSString> root() const { return nullptr; }
    virtual SqDB *sqDB() const { return nullptr; }
    virtual uint32_t key() const { return 0; }
    virtual Ref<NSString> uid() const { return nullptr; }
    virtual bool isTemporary() const { return false; }
    virtual bool dbWasUpgraded() const { return false; }
    virtual bool libraryRebuild() const { return false; }
    virtual bool isMounted() const { return false; }  // the owning document's
    virtual KRAlbumManagerInterface *albumManager() { return nullptr; }

    // ---- Old libraries
    // The folder of a directory key of the oldest generation (directoryMgr).
    virtual Ref<NSString> directoryForKey(uint32_t key) { return nullptr; }
    // The keyword objects read from the old archive (nil when none).
    virtual Ref<NSMutableArray> oldKeywordTable() { return nullptr; }
    // The keyed values of an object of an old archive: a dictionary as it is,
    // an old model object (read as the store's generic dictionary holder) by
    // its values; nil for anything else.
    virtual Ref<NSDictionary> dictionaryOfOldObject(const id &object);

    // ---- Keywords (the keyword manager)
    static constexpr uint32_t kKeywordNotFound = 0x7fffffff;
    virtual id keywordWithKey(uint32_t key) { return nullptr; }
    virtual Ref<NSString> keywordStringForKey(uint32_t key) { return nullptr; }
    virtual uint32_t findOrAddKeywordByString(const Ref<NSString> &title) { return kKeywordNotFound; }
    virtual uint32_t findKeywordByString(const Ref<NSString> &title) { return kKeywordNotFound; }
    // The key of a keyword object (an old archive's or the manager's); 0 when none.
    virtual uint32_t keyOfKeywordObject(const id &keyword) { return 0; }

    // ---- Places
    virtual Ref<NSString> localizedNameForPlace(SqPlace *place, const Ref<NSString> &language) { return nullptr; }
    // The saved place whose circle (radius in miles) holds the position and
    // whose centre is nearest (the first in key order on a tie), or null.
    SqUserPlace *closestUserPlaceToLatitude(double latitude, double longitude);

    // ---- Thumbnails
    virtual void generateThumbnailsForPhoto(KRPhotoInfo *photo, bool forceNewIndex) {}

    // ---- Files
    virtual KRFileOperations &fileOperations() { return KRFileOperations::direct(); }
    // A file of the old library to remove after the converted library is committed.
    virtual void addOldPathToDelete(const Ref<NSString> &path) {}
};
