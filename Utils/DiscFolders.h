// Virtual folder trees of a disc to be written: folders that exist only in
// the tree, holding other folders and real files by path. The tree is what a
// disc writer is given; nothing here touches the disc or the files.
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

class DRFolder;

// An item of the tree: a name and the folder that holds it (weak).
class DRFSObject : public NSObject {
    KR_DECLARE_CLASS(DRFSObject, NSObject)
public:
    DRFSObject() = default;
    Ref<NSString> baseName() const { return mBaseName; }
    DRFolder *parent() const { return mParent; }
    virtual bool isVirtual() const { return true; }

protected:
    friend class DRFolder;
    Ref<NSString> mBaseName;
    DRFolder *mParent = nullptr;
};

// A real file (or folder) of the file system, put into the tree by path.
class DRFile : public DRFSObject {
    KR_DECLARE_CLASS(DRFile, DRFSObject)
public:
    DRFile() = default;
    // nil for a nil or empty path; the base name is its last component.
    static Ref<DRFile> fileWithPath(const Ref<NSString> &path);
    Ref<NSString> sourcePath() const { return mSourcePath; }
    bool isVirtual() const override { return false; }

private:
    Ref<NSString> mSourcePath;
};

class DRFolder : public DRFSObject {
    KR_DECLARE_CLASS(DRFolder, DRFSObject)
public:
    DRFolder() = default;
    ~DRFolder() override;
    // nil for a nil or empty name or one holding "/".
    static Ref<DRFolder> virtualFolderWithName(const Ref<NSString> &name);
    // The children in the order they were added.
    Ref<NSArray> children() const;
    // Takes the child out of its former folder first; nothing for nil, for
    // the folder itself or for one of its ancestors.
    void addChild(const Ref<DRFSObject> &child);
    void removeChild(const Ref<DRFSObject> &child);

private:
    std::vector<Ref<DRFSObject>> mChildren;
};
