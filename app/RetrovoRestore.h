// Restoring a whole library from a backup snapshot, and the helpers that read
// older sidecar files and metadata-backup photo files into album-data
// entries. The program carries out a recorded restore as it launches
// (PendingRestore.h); nothing in this tool records one yet: the backup
// service whose snapshot browsing would start one is missing here.
//
// The restore copies the snapshot's library folder beside the library (the
// root with ".tmp" appended), carries over the event folders of "Originals"
// that the snapshot lacks into the copy's automatic-import folder when asked
// to, and puts the copy in the library's place. The library stays untouched
// until that last step, which renames the library aside, renames the copy in
// and only then deletes the old library; the carried-over originals are hard
// links (copies across file systems), so a kill at any moment loses nothing.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSURL.h"

#include <utility>
#include <vector>

class ProgressController;
struct sqlite3_stmt;

// The defaults keys under which the library window records a confirmed
// restore before the program relaunches: the three arguments of the restore.
inline constexpr NSStringConstant kRetrovoRestoreURLKey{"RetrovoRestoreURL"};
inline constexpr NSStringConstant kRetrovoRootPathKey{"RetrovoRootPath"};
inline constexpr NSStringConstant kRetrovoReimportKey{"RetrovoReimport"};

// The progress of the snapshot copy, one step per item copied.
class RetrovoFileCopyHandler : public NSObject {
    KR_DECLARE_CLASS(RetrovoFileCopyHandler, NSObject)
public:
    RetrovoFileCopyHandler() = default;
    explicit RetrovoFileCopyHandler(NSUInteger count);  // initWithCount:
    ~RetrovoFileCopyHandler() override;
    // The copy is about to copy the item at the path.
    void fileManager(NSObject *manager, const Ref<NSString> &willProcessPath);
    NSUInteger processed() const { return mProcessed; }

    Ref<ProgressController> mProgress;

private:
    NSUInteger mProcessed = 0;
};

// Replaces the library at the root with the snapshot's copy (a file URL of
// the snapshot's library folder); new originals of the library are carried
// into the copy's automatic-import folder when keepNewOriginals is YES. YES
// when the library folder now holds the snapshot's copy. A failure shows the
// failure alert naming the root; the library is then as it was.
bool KRRestoreEntireLibraryFromSnapshot(const Ref<NSURL> &snapshotURL, const Ref<NSString> &libraryRoot,
                                        bool keepNewOriginals);
// Whether the folder holds a library of the current kind ("KestroMain.db").
bool KRSnapshotHoldsCurrentLibrary(const Ref<NSString> &folder);
// Carries the entries two levels below "Originals" of the library that the
// copy lacks into the copy's automatic-import folder, each under its own
// name made unique. Only when the library has "KestroMain.db" and the copy
// "KestroAux.db"; failures are ignored.
void KRCarryNewOriginals(const Ref<NSString> &libraryRoot, const Ref<NSString> &copyRoot);

// -- Album-data helpers
// The older sidecar files below "Originals" ("IMG_1.JPG.photo.42.krmeta"):
// photo key (number) -> path relative to the root; the last found wins.
Ref<NSDictionary> KRFindOlderSidecarPaths(const Ref<NSString> &libraryRoot);
// The album-data entry of a metadata-backup photo file; empty unless the file
// has "SqPhotoInfo", "SqFileImages" and "SqFileInfos".
Ref<NSDictionary> KRAlbumDataEntryForPhotoFile(const Ref<NSDictionary> &photoFile, const Ref<NSString> &libraryRoot,
                                               const Ref<NSDictionary> &keywordTitles);
// The first dictionary of the list whose value for the key equals the value.
Ref<NSDictionary> KRFirstDictionaryWithValue(const Ref<NSArray> &list, const Ref<NSString> &key, const id &value);
// A result column as text; nil for NULL.
Ref<NSString> KRColumnText(sqlite3_stmt *statement, int column);
// The area of a polygon (shoelace); the closing edge counts only when the
// first and last points differ.
double KRPolygonArea(const std::vector<std::pair<double, double>> &points);
