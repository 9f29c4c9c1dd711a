// Page operations the editor's page commands add to the project's page list.
#include "Book/Project/KRBook.h"

KRPage *KRBook::newPageBeforePage(KRPage *page)
{
    const NSInteger at = indexOfPage(page);
    return at < 0 ? newPage() : newPageAtIndex(at);
}
