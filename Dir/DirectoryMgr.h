// The table of photo folders of the two oldest library generations.
//
// Photos of those generations name their folder by a small key; the
// directory manager keeps the key-to-folder table and stores it as the
// directory archive in the library folder (string table "Dir", key
// "DMArchiveFileName"): a sequential archive of two objects, an NSNumber with
// the next free key and an NSArray of DirectoryRec.
//
// The archive is outside input: a file that does not decode, or whose objects
// are not of the expected kinds, leaves the manager empty.
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>

class NSArchiver;

class DirectoryRec : public NSObject {
    KR_DECLARE_CLASS(DirectoryRec, NSObject)
public:
    DirectoryRec() = default;
    DirectoryRec(uint32_t key, Ref<NSString> directory) : mKey(key), mDirectory(std::move(directory)) {}
    static Ref<DirectoryRec> initWithKey(uint32_t key, const Ref<NSString> &dir);

    uint32_t key() const { return mKey; }
    void setKey(uint32_t key) { mKey = key; }
    Ref<NSString> directory() const { return mDirectory; }
    void setDirectory(const Ref<NSString> &directory) { mDirectory = directory; }

    void initWithDictionary(const Ref<NSDictionary> &dictionary);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const;
    void initWithCoder(NSCoder &coder) override;
    void encodeWithCoder(NSCoder &coder) const override;
    Ref<NSString> description() const override;

private:
    uint32_t mKey = 0;
    Ref<NSString> mDirectory;
};

class DirectoryMgr : public NSObject {
    KR_DECLARE_CLASS(DirectoryMgr, NSObject)
public:
    DirectoryMgr() = default;
    static Ref<DirectoryMgr> initWithRoot(const Ref<NSString> &root);

    // Keeps the root and reads the directory archive when there is one.
    void setRoot(const Ref<NSString> &root);
    Ref<NSString> root() const { return mRoot; }

    // The folder of the first record with the key, or nil.
    Ref<NSString> directoryForKey(uint32_t key) const;
    // The key of the folder; a new record for a folder not yet known. nil: 0.
    uint32_t keyForDirectory(const Ref<NSString> &path);

    // Writes the archive atomically with the folder's permissions.
    bool archive();
    void encodeWithArchiver(NSArchiver &archiver) const;

    static Ref<NSString> relativePath();
    // Raises NSInternalInconsistencyException when no root is set.
    Ref<NSString> _archivePath() const;

    bool isModified() const { return mIsModified; }
    uint32_t nextKey() const { return mNextKey; }
    NSUInteger count() const { return mDirectories ? mDirectories->count() : 0; }

private:
    void readArchive();

    Ref<NSString> mRoot;
    uint32_t mNextKey = 1;
    Ref<NSMutableArray> mDirectories;
    Ref<DirectoryRec> mLast;
    bool mIsModified = false;
};
