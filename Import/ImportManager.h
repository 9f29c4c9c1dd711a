// The entry point through which the library starts an import of files and
// folders: JPEG files become photos of new events, their originals copied
// into the library. Folders give one event each (named after the folder);
// loose files share one unnamed event. A source is deleted, when asked for,
// only once its photo is committed to the library's database file, and only
// when it was copied in as a file of its own (never through a link).
#pragma once
#include "DB/DBServices.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSString.h"

#include <string>
#include <vector>

class ImageDB;

// What one import did.
struct ImportOutcome {
    std::vector<std::string> committed;  // sources now in the library
    std::vector<std::string> failed;     // sources left where they were
    std::vector<std::string> deleted;    // sources removed after the commit
    bool started = false;                // the checks let it run
};

class ImportManager : public DBImportManager {
public:
    static ImportManager &sharedImportManager();

    bool importIsRunning() override { return mRunning; }
    void importFiles(const Ref<NSArray> &paths, ImageDB *db, DBAlbum *album, bool forceCopy, bool deleteSource,
                     bool albumDeleteOnCancel, int reference, bool allowLibraryImport) override;
    // The outcome of the last import.
    const ImportOutcome &lastOutcome() const { return mLast; }

private:
    bool mRunning = false;
    ImportOutcome mLast;
};
