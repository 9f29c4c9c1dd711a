// NSHelpManager: opens the pages of the program's help books. A book is a
// folder of HTML pages named as the book, in the folder of help books: the
// folder $KR_HELP_DIR names, else "Help" among the program's resources, else
// the one the build generates the books into. An anchor is an element of a
// page whose id (or name) is the anchor's text.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

class NSHelpManager : public NSObject {
    KR_DECLARE_CLASS(NSHelpManager, NSObject)
public:
    NSHelpManager() = default;
    static NSHelpManager *sharedHelpManager();
    // Opens the book's page that holds the anchor through the workspace, as
    // a file URL with the anchor as its fragment. NO, opening nothing, when
    // the book or the anchor is missing; NO too when the opener could not be
    // started.
    bool openHelpAnchor(const Ref<NSString> &anchor, const Ref<NSString> &book);
    // The book's page that holds the anchor, the first in name order; nil
    // when none does, or the book is not one folder of the help books.
    static Ref<NSString> pathOfHelpAnchor(const Ref<NSString> &anchor, const Ref<NSString> &book);
    // The URL openHelpAnchor opens for a page and an anchor.
    static Ref<NSString> URLOfHelpAnchor(const Ref<NSString> &page, const Ref<NSString> &anchor);
    static Ref<NSString> helpBooksFolder();

    // Pages larger than this are not searched.
    static constexpr size_t kMaxPageBytes = 4u << 20;
};
