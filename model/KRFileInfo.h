// The reference from an image variant to its file: a root folder, a path
// relative to it (or absolute for a file outside the library), the image
// format, and for relinked files the path of the locator file ("alias") left
// at the old place. The reference owns its SqFileInfo record until the record
// is attached to a database engine.
#pragma once

#include "SqDB/KRSmartResolver.h"
#include "SqDB/SqDB.h"

#include "platform/Foundation/NSString.h"

#include <cstdint>

class KRLibraryStore;

// Path modes: 0 raw (an alias path names the alias file); 1 resolve
// silently; 2 resolve with the user's help; 3 resolve and fall back to the
// alias location.
enum : int32_t { kKRPathRaw = 0, kKRPathResolve = 1, kKRPathResolveWithUI = 2, kKRPathResolveOrAlias = 3 };

class KRFileInfo : public KRResolvableFile {
public:
    KRFileInfo();
    KRFileInfo(const Ref<NSString> &root, const Ref<NSString> &path, uint32_t format);
    KRFileInfo(const Ref<NSString> &root, SqFileInfo *record);  // adopts the record
    KRFileInfo(const KRFileInfo &other);                         // copies root, flags and columns
    KRFileInfo &operator=(const KRFileInfo &other);
    ~KRFileInfo() override;

    Ref<NSString> root() const override { return mRoot; }
    bool pathIsAbsolute() const { return mPathIsAbsolute; }
    bool haveTriedToResolve() const { return mHaveTriedToResolve; }
    uint32_t format() const;
    Ref<NSString> relativePath() const override;
    Ref<NSString> aliasPath() const override;
    bool hasAliasPath() const { return aliasPath() != nullptr; }
    SqFileInfo *record() const { return mSqFileInfo; }

    void setRoot(const Ref<NSString> &root);
    void setPathIsAbsolute(bool absolute) { mPathIsAbsolute = absolute; }
    void setHaveTriedToResolve(bool tried) { mHaveTriedToResolve = tried; }
    void setAliasPath(const Ref<NSString> &path);
    // nil or an equal path changes nothing.
    void setRelativePath(const Ref<NSString> &path, bool updateAbsolute);
    void clear();

    void addToDatabase(SqDB *engine);
    void removeFromDatabase();

    // The file's path in a mode (kKRPath...); nil when it cannot be formed.
    Ref<NSString> path(int32_t mode);
    // Points the reference at an existing file and leaves a locator file at the old place.
    bool relinkToFile(const Ref<NSString> &newPath);
    bool relinkToResolvedFile(const Ref<NSString> &newPath) override;
    // A locator file at path naming target (an existing file there is replaced).
    static bool writeAliasFile(const Ref<NSString> &path, const Ref<NSString> &target);
    // Stores the format; with renameFile a file whose extension names another
    // known format is moved to a unique name with the new extension (through
    // the store's file operations when given), and the new path is stored only
    // when the move succeeded.
    void setFormat(uint32_t format, bool renameFile, KRLibraryStore *store = nullptr);

    // KRResolvableFile
    bool isMovieFormat() const override;
    Ref<NSString> formatExtension() const override;
    void setRelativePathInTransaction(const Ref<NSString> &path) override;
    void setStore(KRLibraryStore *store) { mStore = store; }  // for transactions; not retained

private:
    Ref<NSString> mRoot;
    bool mPathIsAbsolute = false;
    bool mHaveTriedToResolve = false;
    SqFileInfo *mSqFileInfo = nullptr;
    KRLibraryStore *mStore = nullptr;
};

// ---- Outside names become paths

// A path below root for an outside relative path, or nil when it is empty,
// absolute or would leave the root ("..", a component that climbs out).
Ref<NSString> KRSafeRelativePath(const Ref<NSString> &relative);
// A single path component from outside text; nil for "", ".", ".." or text
// holding a "/" or a NUL.
Ref<NSString> KRSafeFileName(const Ref<NSString> &name);
