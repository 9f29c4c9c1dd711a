// The program's side of print projects: the library folder is the one the
// start-up chose (ArchiveDocument's default root), background work shares
// one operation queue of the process.
#pragma once

#include "Book/BookHost.h"

class ProgramBookHost : public BookHost {
public:
    Ref<NSString> libraryRootPath() override;
    Ref<NSOperationQueue> sharedOperationQueue() override;
};
