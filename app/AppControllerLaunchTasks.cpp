// The application delegate's work once a library is open: the face store,
// its own background task and the automatic import.
#include "app/AppController.h"

#include "DB/ImageDB.h"
#include "Location/AsyncLocationLookupMgr.h"
#include "Upgrade/ArchiveDocument.h"

void AppController::startTasksAfterLaunch()
{
    ArchiveDocument *document = archiveDocument();
    ImageDB *db = document ? document->db() : nullptr;
    if (db) {
        db->faceDetector();
        AsyncLocationLookupMgr::sharedManager()->setCurrentLibrary(db);
    }
    ThreadManager::sharedManager()->registerNewTask(self(), kThreadManagerFindThemesTaskID);
    if (db)
        db->autoImportPhotosIfNecessary();
}

// The theme catalogue's search, the task's last step, comes with the print
// projects' themes.
void AppController::performTask()
{
    Ref<AsyncLocationLookupMgr> lookups = AsyncLocationLookupMgr::sharedManager();
    lookups->searchForPhotosNeedingReverseGeoLookup();
    lookups->searchForPhotosNeedingForwardGeoLookup();
}
