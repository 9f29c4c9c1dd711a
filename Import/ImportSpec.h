// What is offered for import: a file or folder path, or a photo of another
// library, with the wishes attached to it (delete the source afterwards, an
// order) and the outcome of checking it.
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>

class KRPhotoInfo;

class ImportSpec : public NSObject {
    KR_DECLARE_CLASS(ImportSpec, NSObject)
public:
    // Checking results.
    static constexpr int32_t kValidatedFile = 2;    // one importable file
    static constexpr int32_t kValidatedFolder = 3;  // a folder whose contents are listed

    ImportSpec();
    static Ref<ImportSpec> importSpecWithPhoto(KRPhotoInfo *photo);
    void initWithFile(const Ref<NSString> &path);
    void initWithFile(const Ref<NSString> &path, bool shouldDelete);
    void initWithPhoto(KRPhotoInfo *photo);

    // Keeps the path standardised and with locator files resolved.
    void setFile(const Ref<NSString> &path);
    Ref<NSString> file() const { return mFile; }
    KRPhotoInfo *photo() const { return mPhoto; }
    void setPhoto(KRPhotoInfo *photo) { mPhoto = photo; }
    bool shouldDelete() const { return mDelete; }
    void setShouldDelete(bool flag) { mDelete = flag; }
    int32_t validateResult() const { return mValidateResult; }
    void setValidateResult(int32_t result) { mValidateResult = result; }
    int32_t failReason() const { return mFailReason; }
    void setFailReason(int32_t reason) { mFailReason = reason; }
    uint32_t imageFormat() const { return mImageFormat; }
    void setImageFormat(uint32_t format) { mImageFormat = format; }
    int32_t order() const { return mOrder; }
    void setOrder(int32_t order) { mOrder = order; }

    virtual bool fileIsPersistent() const { return true; }
    virtual bool fileIsMounted() const { return false; }
    virtual Ref<NSDictionary> attributes() { return nullptr; }
    virtual Ref<NSDate> creationDate() { return NSDate::date(); }
    virtual bool deleteIfNeeded() { return true; }

    // Ascending by order: -1, 0 or 1.
    int compareOrder(const ImportSpec &other) const;

protected:
    Ref<NSString> mFile;
    uint32_t mImageFormat = 0x3F3F3F3F;
    KRPhotoInfo *mPhoto = nullptr;  // not owned
    bool mDelete = false;
    int32_t mValidateResult = 0;
    int32_t mFailReason = 0;
    int32_t mOrder = 0;
};

// A file or folder on disk.
class FileImportSpec : public ImportSpec {
    KR_DECLARE_CLASS(FileImportSpec, ImportSpec)
public:
    FileImportSpec() = default;
    static Ref<FileImportSpec> importSpecWithFile(const Ref<NSString> &path);
    static Ref<FileImportSpec> importSpecWithFile(const Ref<NSString> &path, bool shouldDelete);
    static Ref<NSArray> importSpecArrayWithFileArray(const Ref<NSArray> &paths);
    static Ref<NSArray> importSpecArrayWithFileArray(const Ref<NSArray> &paths, bool shouldDelete);
    // The files of the leading file entries of the array.
    static Ref<NSArray> fileArrayWithImportSpecArray(const Ref<NSArray> &specs);
    // Whether path lies at or below root, compared component by component.
    static bool isPath(const Ref<NSString> &path, const Ref<NSString> &root);

    // The listed contents of a checked folder; nil otherwise.
    Ref<NSMutableArray> fileContents() const;
    Ref<NSMutableArray> dirContents() const;
    void setFileContents(const Ref<NSMutableArray> &files) { mFileContents = files; }
    void setDirContents(const Ref<NSMutableArray> &folders) { mDirContents = folders; }
    // The number of importable files this entry stands for (itself, or a folder's contents).
    uint32_t countContents() const;

    // Read once, without following a final link.
    Ref<NSDictionary> attributes() override;
    void setAttributes(const Ref<NSDictionary> &attributes) { mAttributes = attributes; }
    // The modification date of the file.
    Ref<NSDate> creationDate() override;
    // Removes the file (a link itself, never what it points at) when this entry
    // was made to delete its source; true when nothing is left to remove.
    bool deleteIfNeeded() override;
    void _stopSession(const id &) {}

private:
    Ref<NSMutableArray> mFileContents;
    Ref<NSMutableArray> mDirContents;
    Ref<NSDictionary> mAttributes;
};

// A photo already known to a library (a mounted library's photo); the
// original photo is the one the import comes from.
class DBImportSpec : public ImportSpec {
    KR_DECLARE_CLASS(DBImportSpec, ImportSpec)
public:
    DBImportSpec() = default;
    static Ref<DBImportSpec> importSpecWithMountedPhoto(KRPhotoInfo *mounted, KRPhotoInfo *internal,
                                                       bool shouldDelete);
    // The delete wish is kept by the device subclass only.
    void initWithMountedPhoto(KRPhotoInfo *mounted, KRPhotoInfo *internal, bool shouldDelete);
    KRPhotoInfo *originalPhoto() const { return mOriginalPhoto; }
    int32_t importState() const { return mImportState; }
    void setImportState(int32_t state) { mImportState = state; }
    // With an original photo: whether its library is a mounted one.
    bool fileIsMounted() const override;

private:
    KRPhotoInfo *mOriginalPhoto = nullptr;  // not owned
    int32_t mImportState = 0;
};
