// The photo browser's review mode names a face in a completion menu over
// the bottom of its tile: the rows are the library's people, the names the
// review has queued for other faces, then the address book's entries; what
// the user commits goes to the browser's rename queue.
#include "People/overlay/KRDefinePeopleView.h"

#include "Browser/grid/PhotoViewer.h"
#include "People/completion/KRCompletionMenu.h"
#include "People/completion/PersonCompletionMenuCell.h"
#include "People/completion/PersonCompletions.h"
#include "ui/controls/KestroExtensions.h"

namespace {

class ReviewNaming : public KRCompletionMenuDelegate {
public:
    ReviewNaming(PhotoViewer *grid, uint32_t photoKey) : mGrid(grid), mPhotoKey(photoKey) {}
    float completionMenuHeightForItem(KRCompletionMenu *, const id &, NSInteger) override { return 34.0f; }
    NSCell *completionMenuCellForItem(KRCompletionMenu *, const id &, NSInteger) override
    {
        if (!mCell)
            mCell = makeRef<PersonCompletionMenuCell>(""_ns);
        return mCell.get();
    }
    void completionMenuWillDisplayCell(KRCompletionMenu *, NSCell *, const id &, NSInteger) override {}
    Ref<NSArray> completionMenuCompletionsForString(KRCompletionMenu *, const Ref<NSString> &text) override
    {
        return KRPersonCompletionsForText(mGrid->faceStore(), text, false, pendingNames(text).get());
    }
    void completionMenuStoreValue(KRCompletionMenu *menu) override
    {
        Ref<NSString> text = menu->stringValue();
        const Ref<NSString> placeholder = menu->placeholderStringValue();
        if (text && placeholder && text->isEqualToString(placeholder))
            text = menu->originalStringValue();
        mGrid->storePersonResetName(text, menu->originalStringValue(), mPhotoKey, menu->completions(),
                                    menu->completionIndex());
    }

private:
    // The queued names that begin with the text, ignoring case and accents.
    Ref<NSMutableArray> pendingNames(const Ref<NSString> &text) const
    {
        Ref<NSMutableArray> items = NSMutableArray::array();
        NSMutableDictionary *queue = mGrid->personResetRenameQueue();
        Ref<NSArray> names = queue ? queue->allValues() : nullptr;
        const Ref<NSString> typed = text ? text : NSString::string();
        for (NSUInteger i = 0; names && i < names->count(); ++i) {
            Ref<NSString> name = kr_cast<NSString>(names->objectAtIndex(i).get());
            if (!name || !caseInsensitiveDiacriticalHasPrefix(name, typed))
                continue;
            auto item = makeRef<PersonCompletionItem>();
            item->initWithName(name, 0);
            items->addObject(id(item));
        }
        return items;
    }

    PhotoViewer *mGrid;
    uint32_t mPhotoKey;
    Ref<PersonCompletionMenuCell> mCell;
};

}  // namespace

void PeopleOverlayHost::nameReviewFace(PhotoViewer *grid, uint32_t photoKey, NSRect rect,
                                       const Ref<NSString> &previousName)
{
    if (!grid)
        return;
    Ref<PhotoViewer> keep(grid);
    ReviewNaming naming(grid, photoKey);
    Ref<KRCompletionMenu> menu = KRMakeFaceNamingMenu(previousName, &naming);
    if (previousName && previousName->length() > 0)
        menu->setContext(id(previousName));
    menu->showOverRect(rect, grid);
    menu->setDelegate(nullptr);
}
