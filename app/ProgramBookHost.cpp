#include "app/ProgramBookHost.h"

#include "Upgrade/ArchiveDocument.h"

Ref<NSString> ProgramBookHost::libraryRootPath()
{
    return ArchiveDocument::defaultRootPath();
}

Ref<NSOperationQueue> ProgramBookHost::sharedOperationQueue()
{
    static Ref<NSOperationQueue> queue = makeRef<NSOperationQueue>();
    return queue;
}
