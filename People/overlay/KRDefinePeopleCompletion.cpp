// The overlay's name field: a completion menu over the flag's name whose
// rows are the library's people and the address book's entries; what it
// commits names the face (the chosen row, else the typed text).
#include "People/overlay/KRDefinePeopleView.h"
#include "People/completion/PersonCompletionMenuCell.h"
#include "People/completion/PersonCompletions.h"

#include "FaceDetection/FaceRecords.h"

NSCell *KRDefinePeopleView::completionMenuCellForItem(KRCompletionMenu *, const id &, NSInteger)
{
    return completionCell();
}

void KRDefinePeopleView::completionMenuWillDisplayCell(KRCompletionMenu *, NSCell *cell, const id &item, NSInteger)
{
    if (cell)
        cell->setObjectValue(item);
}

Ref<NSArray> KRDefinePeopleView::completionMenuCompletionsForString(KRCompletionMenu *, const Ref<NSString> &text)
{
    return KRPersonCompletionsForText(_faceDetector, text, false);
}

void KRDefinePeopleView::completionMenuStoreValue(KRCompletionMenu *menu)
{
    auto *face = menu ? kr_cast<KRPersonToolTipContent>(menu->context().get()) : nullptr;
    if (!face)
        return;
    const Ref<NSString> prior = menu->originalStringValue(), placeholder = menu->placeholderStringValue();
    Ref<NSString> value = menu->stringValue();
    if (value && placeholder && value->isEqualToString(placeholder))
        value = prior;
    storeNameForFace(face, prior, value, menu->completions(), menu->completionIndex());
}

// The face's name to edit, or the placeholder text as the starting text of
// a face without one.
Ref<KRCompletionMenu> KRDefinePeopleView::makeCompletionMenu(KRPersonToolTipContent *face)
{
    Ref<KRCompletionMenu> menu = KRMakeFaceNamingMenu(face->faceName(), this);
    menu->setContext(id(Ref<KRPersonToolTipContent>(face)));
    return menu;
}

KRDefinePeopleView::CompletionHook KRDefinePeopleMenuCompletionHook()
{
    return [](KRDefinePeopleView *overlay, KRCompletionMenu *menu, NSRect over) {
        if (overlay && menu)
            menu->showOverRect(over, overlay);
    };
}
