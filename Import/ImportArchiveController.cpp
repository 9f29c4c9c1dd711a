#include "Import/ImportArchiveController.h"

#include <mutex>

namespace {

std::mutex gFinderLock;

ImportArchiveControllerFinder &finder()
{
    static ImportArchiveControllerFinder installed;
    return installed;
}

}  // namespace

void ImportSetArchiveControllerFinder(ImportArchiveControllerFinder installed)
{
    std::lock_guard<std::mutex> guard(gFinderLock);
    finder() = std::move(installed);
}

bool ImportArchiveControllerFinderInstalled()
{
    std::lock_guard<std::mutex> guard(gFinderLock);
    return bool(finder());
}

ImportArchiveController *ImportArchiveControllerFor(ImageDB *db)
{
    ImportArchiveControllerFinder found;
    {
        std::lock_guard<std::mutex> guard(gFinderLock);
        found = finder();
    }
    return found && db ? found(db) : nullptr;
}
