// Journalled file operations on a library folder, undone after a crash.
//
// Before each operation a record is appended to a text journal in the
// library folder (opened and closed per record, so each record is on disk
// before its operation starts); removals only rename the file to a backup
// name ("<path>.bak", made unique). commit() deletes the journal and then the
// backups. When the program dies before the commit, performRecoveryIfNeeded()
// on the next start replays the journal backwards and undoes every operation
// that took effect.
//
// Journal records (each path in its file-system form, file numbers are inode
// numbers in decimal):
//   "A (add)\n\t<path>\n\n"
//   "R (remove file by changing its name)\n\t<path>\n\t<inode>\n\t<backup>\n\n"
//   "M (move file)\n\t<source>\n\t<inode>\n\t<destination>\n\n"
//   "C (copy file)\n\t<source>\n\t<inode>\n\t<destination>\n\n"
//   "X (cancel previous operation, it failed)\n"
//
// A journal found in a library is outside input. Recovery therefore acts only
// on paths strictly inside the library folder (by path components, with no
// "." or ".." components, and with the parent folder's real location inside
// the library's real location, so a symbolic link cannot lead out), checks
// the recorded file number before undoing a rename, move or copy, never
// renames over an existing item and deletes nothing outside the library.
// Paths containing a line break are refused (the operation is not attempted),
// so a record can never be forged through a file name.
//
// One journal object belongs to the thread that changes the library's files.
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <string>

class FileJournal : public NSObject {
    KR_DECLARE_CLASS(FileJournal, NSObject)
public:
    FileJournal() = default;
    // Records the folder, the journal path inside it and the folder's volume;
    // nothing is read or written yet.
    void initWithRoot(const Ref<NSString> &root, const Ref<NSString> &journal);
    static Ref<FileJournal> journalWithRoot(const Ref<NSString> &root, const Ref<NSString> &journal);

    bool performRecoveryIfNeeded();
    bool addFileAtPath(const Ref<NSString> &path);
    bool removeFileAtPath(const Ref<NSString> &path);
    bool movePath(const Ref<NSString> &source, const Ref<NSString> &toPath);
    bool copyPath(const Ref<NSString> &source, const Ref<NSString> &toPath);
    bool createDir(const Ref<NSString> &path);
    bool deleteDirsRecursively(const Ref<NSString> &folder, const Ref<NSString> &toRoot);
    bool commit();

    Ref<NSString> rootPath() const { return mRootPath; }
    Ref<NSString> journalPath() const { return mJournalPath; }
    bool isDirty() const { return mIsDirty; }
    int16_t volumeRefNum() const { return mVolumeRefNum; }

    // The file number (inode) of a path, not following a final symbolic
    // link; 0 when the path has no attributes.
    static uint64_t fileNumberOfPath(const std::string &path);
    // True when path lies strictly inside root, compared by path components;
    // a path with "." or ".." components or a relative path is never inside.
    static bool pathIsStrictlyInside(const std::string &path, const std::string &root);

private:
    bool _printToJournal(const std::string &record);
    bool isRecoverablePath(const std::string &path) const;
    void undoRecord(char letter, const std::string *args, size_t argCount);

    Ref<NSString> mRootPath;
    int16_t mVolumeRefNum = 0;
    Ref<NSString> mJournalPath;
    bool mIsDirty = false;
    Ref<NSMutableArray> mFilesToDelete = NSMutableArray::array();
    int32_t mCommandRecordingLevel = 0;
};
