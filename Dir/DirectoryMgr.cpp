#include "Dir/DirectoryMgr.h"

#include "Key/KeyMgr.h"

#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSValue.h"

// ---- DirectoryRec ------------------------------------------------------------

KR_DEFINE_CLASS(DirectoryRec, NSObject)
KR_CODING_CLASS(DirectoryRec, 1)

Ref<DirectoryRec> DirectoryRec::initWithKey(uint32_t key, const Ref<NSString> &dir) {
    return makeRef<DirectoryRec>(key, dir);
}

void DirectoryRec::initWithDictionary(const Ref<NSDictionary> &dictionary) {
    if (!dictionary) return;
    // Old archives hold the key as a number or as a key object.
    if (Key key = KeyValueOfObject(dictionary->objectForKey("Key"_ns))) mKey = key;
    mDirectory = kr_cast<NSString>(dictionary->objectForKey("Path"_ns));
}

void DirectoryRec::encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const {
    dictionary->setObject(NSNumber::numberWithUnsignedLong(mKey), "Key"_ns);
    if (mDirectory) dictionary->setObject(mDirectory, "Path"_ns);
}

void DirectoryRec::initWithCoder(NSCoder &coder) {
    if (coder.versionForClassName("DirectoryRec") >= 1) {
        initWithDictionary(kr_cast<NSDictionary>(coder.decodeObject()));
        return;
    }
    if (Key key = KeyValueOfObject(coder.decodeObject())) mKey = key;
    mDirectory = kr_cast<NSString>(coder.decodeObject());
}

void DirectoryRec::encodeWithCoder(NSCoder &coder) const {
    auto dictionary = NSMutableDictionary::dictionary();
    encodeWithDictionary(dictionary);
    coder.encodeObject(dictionary);
}

Ref<NSString> DirectoryRec::description() const {
    return NSString::stringWithFormat("%u %@ <%p>", mKey, mDirectory, static_cast<const void *>(this));
}

// ---- DirectoryMgr ------------------------------------------------------------

KR_DEFINE_CLASS(DirectoryMgr, NSObject)
KR_CODING_CLASS(DirectoryMgr, 1)

Ref<DirectoryMgr> DirectoryMgr::initWithRoot(const Ref<NSString> &root) {
    auto mgr = makeRef<DirectoryMgr>();
    mgr->setRoot(root);
    return mgr;
}

void DirectoryMgr::setRoot(const Ref<NSString> &root) {
    mRoot = root;
    if (mRoot && FilePath::doesFileExist(_archivePath())) readArchive();
}

void DirectoryMgr::readArchive() {
    auto data = NSData::dataWithContentsOfFile(_archivePath());
    if (!data) return;
    try {
        auto unarchiver = NSUnarchiver::initForReadingWithData(data);
        unarchiver->decodeClassNameAsClassName("DirectoryRec", "DirectoryRec");
        unarchiver->decodeClassNameAsClassName("Key", "KeyClass");
        Key next = KeyValueOfObject(unarchiver->decodeObject());
        auto list = kr_cast<NSArray>(unarchiver->decodeObject());
        auto records = NSMutableArray::array();
        if (list)
            for (const id &item : *list)
                if (auto rec = kr_cast<DirectoryRec>(item)) records->addObject(rec);
        mNextKey = next ? next : 1;
        mDirectories = records;
        for (const id &item : *records) {
            uint32_t key = kr_cast<DirectoryRec>(item)->key();
            if (key >= mNextKey && key != 0xFFFFFFFFu) mNextKey = key + 1;  // never hand out a key in use
        }
        mIsModified = false;
    } catch (const NSExceptionError &) {
        mDirectories = nullptr;
        mNextKey = 1;
    }
}

Ref<NSString> DirectoryMgr::directoryForKey(uint32_t key) const {
    if (!mDirectories) return nullptr;
    for (const id &item : *mDirectories) {
        auto rec = kr_cast<DirectoryRec>(item);
        if (rec->key() == key) return rec->directory();
    }
    return nullptr;
}

uint32_t DirectoryMgr::keyForDirectory(const Ref<NSString> &path) {
    if (!path) return 0;
    if (mDirectories)
        for (const id &item : *mDirectories) {
            auto rec = kr_cast<DirectoryRec>(item);
            if (rec->directory() && rec->directory()->isEqualToString(path)) return rec->key();
        }
    if (!mDirectories) mDirectories = NSMutableArray::array();
    uint32_t key = mNextKey++;
    mDirectories->addObject(DirectoryRec::initWithKey(key, path));
    mIsModified = true;
    return key;
}

void DirectoryMgr::encodeWithArchiver(NSArchiver &archiver) const {
    archiver.encodeObject(NSNumber::numberWithUnsignedLong(mNextKey));
    archiver.encodeObject(mDirectories ? id(mDirectories) : id(NSArray::array()));
}

bool DirectoryMgr::archive() {
    auto archiver = makeRef<NSArchiver>();
    encodeWithArchiver(*archiver);
    auto path = _archivePath();
    if (!archiver->archiverData()->writeToFile(path, true)) return false;
    FilePath::copyParentPermissionsForPath(path);
    mIsModified = false;
    return true;
}

Ref<NSString> DirectoryMgr::relativePath() { return StringUtil::stringFromTable("Dir"_ns, "DMArchiveFileName"_ns); }

Ref<NSString> DirectoryMgr::_archivePath() const {
    if (!mRoot) NSException::raise(NSInternalInconsistencyException, "DirectoryMgr: root not set");
    return mRoot->stringByAppendingPathComponent(relativePath());
}
