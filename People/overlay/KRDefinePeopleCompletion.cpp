// The overlay's name field: a completion menu over the flag's name whose
// rows are the library's people and the address book's entries; what it
// commits names the face (the chosen row, else the typed text).
#include "People/overlay/KRDefinePeopleView.h"
#include "People/completion/PersonCompletionMenuCell.h"

#include "FaceDetection/FaceRecords.h"
#include "FaceDetection/NewFaceDetector.h"
#include "People/completion/AddressBookCompletion.h"
#include "People/completion/KRCompletionMenu.h"
#include "platform/Graphics/NSFont.h"
#include "Utils/StringUtil.h"

namespace {

class OverlayNaming : public KRCompletionMenuDelegate {
public:
    OverlayNaming(KRDefinePeopleView *overlay, KRPersonToolTipContent *face) : mOverlay(overlay), mFace(face) {}
    float completionMenuHeightForItem(KRCompletionMenu *, const id &, NSInteger) override { return 34.0f; }
    NSCell *completionMenuCellForItem(KRCompletionMenu *, const id &, NSInteger) override {
        return mOverlay->completionCell();
    }
    void completionMenuWillDisplayCell(KRCompletionMenu *, NSCell *cell, const id &item, NSInteger) override {
        if (cell) cell->setObjectValue(item);
    }
    Ref<NSArray> completionMenuCompletionsForString(KRCompletionMenu *, const Ref<NSString> &text) override {
        NewFaceDetector *faces = mOverlay->faceDetector();
        Ref<NSMutableArray> lists = NSMutableArray::array();
        NewFaceDetector::FaceNameInfo query;
        query.name = text;
        Ref<NSMutableArray> library = faces ? faces->completionsForFaceNameInfo(&query, false, 1) : nullptr;
        lists->addObject(library ? id(library) : id(NSMutableArray::array()));
        lists->addObject(id(AddressBookCompletion::completionsForString(text, false)));
        return PersonCompletionItem::reconcileCompletions(lists);
    }
    void completionMenuStoreValue(KRCompletionMenu *menu) override {
        mOverlay->storeNameForFace(mFace.get(), mFace->faceName(), menu->stringValue(), menu->completions(),
                                   menu->completionIndex());
    }

private:
    KRDefinePeopleView *mOverlay;
    Ref<KRPersonToolTipContent> mFace;
};

}  // namespace

KRDefinePeopleView::CompletionHook KRDefinePeopleMenuCompletionHook() {
    return [](KRDefinePeopleView *overlay, KRPersonToolTipContent *face, NSRect over) -> Ref<NSString> {
        if (!overlay || !face) return nullptr;
        OverlayNaming naming(overlay, face);
        Ref<KRCompletionMenu> menu = makeRef<KRCompletionMenu>();
        menu->setEditorAlignment(NSTextAlignment(2));
        menu->setRowsToShow(5);
        menu->setCellHeight(34);
        menu->setMenuWidth(200);
        if (Ref<NSFont> font = NSFont::fontWithName("HelveticaNeue-Bold"_ns, 12)) menu->setEditorFont(font);
        const bool named = face->faceName() && face->faceName()->length() > 0;
        const Ref<NSString> placeholder = StringUtil::localizedString("NewFaceNamePlaceholder"_ns);
        if (!named) menu->setPlaceholderStringValue(placeholder);
        menu->setStringValue(named ? face->faceName() : placeholder);
        menu->setOriginalStringValue(named ? face->faceName() : NSString::string());
        menu->setDelegate(&naming);
        menu->showOverRect(over, overlay);
        menu->setDelegate(nullptr);
        return nullptr;  // the delegate stored what was committed
    };
}
