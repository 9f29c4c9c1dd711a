// What print projects need of the program above them: the library folder
// that holds the theme catalogue's "ThemeCache" and the theme asset database
// "templates.db", and the operation queue background work shares. The
// program installs it; empty, there is no library folder (nothing is cached)
// and no shared queue.
#pragma once

#include "model/KRModelServices.h"
#include "platform/Foundation/NSOperation.h"
#include "platform/Foundation/NSString.h"

class BookHost : public KRServiceSlot<BookHost> {
public:
    virtual ~BookHost() = default;
    // The library folder; nil without one.
    virtual Ref<NSString> libraryRootPath() { return nullptr; }
    // The queue shared by background work; nil without one.
    virtual Ref<NSOperationQueue> sharedOperationQueue() { return nullptr; }
};
