#include "Utils/DiscFolders.h"

#include <algorithm>

KR_DEFINE_CLASS(DRFSObject, NSObject)
KR_DEFINE_CLASS(DRFile, DRFSObject)
KR_DEFINE_CLASS(DRFolder, DRFSObject)

Ref<DRFile> DRFile::fileWithPath(const Ref<NSString> &path) {
    if (!path || !path->length()) return nullptr;
    auto file = makeRef<DRFile>();
    file->mSourcePath = path;
    file->mBaseName = path->lastPathComponent();
    return file;
}

DRFolder::~DRFolder() {
    for (auto &child : mChildren) child->mParent = nullptr;
}

Ref<DRFolder> DRFolder::virtualFolderWithName(const Ref<NSString> &name) {
    if (!name || !name->length() || name->rangeOfString("/"_ns).location != NSNotFound) return nullptr;
    auto folder = makeRef<DRFolder>();
    folder->mBaseName = name;
    return folder;
}

Ref<NSArray> DRFolder::children() const {
    std::vector<id> items(mChildren.begin(), mChildren.end());
    return NSArray::arrayWithVector(items);
}

void DRFolder::addChild(const Ref<DRFSObject> &child) {
    if (!child) return;
    for (const DRFolder *up = this; up; up = up->mParent)
        if (up == child.get()) return;
    if (child->mParent) child->mParent->removeChild(child);
    child->mParent = this;
    mChildren.push_back(child);
}

void DRFolder::removeChild(const Ref<DRFSObject> &child) {
    auto at = std::find(mChildren.begin(), mChildren.end(), child);
    if (at == mChildren.end()) return;
    (*at)->mParent = nullptr;
    mChildren.erase(at);
}
