#pragma once
// Where fetched full images go: <hiResPath>/<id>/<name>, the name being the
// last component of the remote file name (never "/", NUL, "." or ".."; an
// empty one becomes "<id>.<ext>"). Files and folders are opened relative to
// their real parent folder without following links, and removed the same way.

#include "Sharing/Client/DPAPClientItemDataRequest.h"

#include <map>
#include <mutex>
#include <string>

class DPAPItemFileStore {
public:
    explicit DPAPItemFileStore(std::string hiResPath) : mHiResPath(std::move(hiResPath)) {}

    static std::string safeFileName(const std::string& remoteName, const std::string& idString,
                                    const std::string& extension);
    const std::string& hiResPath() const { return mHiResPath; }
    // A new file for writing (replacing one of the same name); -1 on failure.
    int openForWriting(const std::string& idString, const std::string& name);
    // Removes the item's file and its folder.
    bool removeItem(const std::string& idString, const std::string& name);
    // Removes the whole folder tree; links inside are removed, not followed.
    bool removeAll();
    // A file given by its full path, which must lie inside the folder (no
    // "." or ".." component): opened for writing (emptied), its folders made
    // inside the store's folder; -1 otherwise.
    int openForWritingAtPath(const std::string& path);
    bool removeFileAtPath(const std::string& path);
    // Writes every byte (a write that stores nothing fails).
    static bool writeAll(int file, const uint8_t* bytes, size_t count);
    // Makes each missing folder of an absolute path, following no link.
    static bool makeFolderPath(const std::string& path);

private:
    int openItemFolder(const std::string& idString, bool create);
    // The folder of a path inside the store's folder, opened (and made with
    // create), and the file's name; -1 for a path outside it.
    int openParentFolder(const std::string& path, bool create, std::string& name);

    std::string mHiResPath;
};

// Writes each photo's data as it arrives into the store; a photo whose data
// fail is removed, so no partial file stays.
class DPAPItemFileWriter : public DPAPClientItemDataDelegate {
public:
    DPAPItemFileWriter(DPAPItemFileStore& store, std::map<std::string, std::string> namesById,
                       std::string extension);
    ~DPAPItemFileWriter() override;

    bool willReadDataForDMAPIdString(DPAPClientItemDataRequest&, const std::string& idString, uint64_t length) override;
    void didRead(DPAPClientItemDataRequest&, const uint8_t* bytes, size_t count, const std::string& idString) override;
    void didReadDataForDMAPIdString(DPAPClientItemDataRequest&, const std::string& idString) override;
    void readErrorForDMAPIdString(DPAPClientItemDataRequest&, const std::string& idString) override;
    void notFound(DPAPClientItemDataRequest&, const std::vector<std::string>& ids) override;
    void retry(DPAPClientItemDataRequest&, const std::vector<std::string>& ids) override;

    std::vector<std::string> completed, failed, missing, retried;

private:
    void closeCurrent(bool keep);

    DPAPItemFileStore& mStore;
    std::map<std::string, std::string> mNamesById;
    std::string mExtension;
    int mFile = -1;
    bool mWriteFailed = false;
    std::string mCurrentId, mCurrentName;
};
