// Naming people in the grid: the name typed under a tile renames the person
// and, when it is another person's name, merges the person into that one;
// names removed from the selected people; a face taken away from its person
// (the x key). Every change is one undo step of the window's undo manager.
#include "People/grid/KRPeopleView.h"

#include "Album/Album.h"
#include "People/completion/PersonCompletions.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Foundation/NSIndexPath.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/controls/Alerts.h"
#include "ui/controls/KRMagnifierHost.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"

#include <algorithm>

namespace {

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

bool sameValue(const Ref<NSString> &a, const Ref<NSString> &b) {
    if (!a || !b) return !a && !b;
    return a->isEqualToString(b);
}

Ref<NSString> orEmpty(const Ref<NSString> &s) { return s ? s : NSString::string(); }

// The confirmation sheet's delegate: hands the answer to the grid while it stands.
class KRPeopleUnnameSheet : public NSObject, public KRModalDelegate {
public:
    explicit KRPeopleUnnameSheet(KRPeopleView *grid) : mGrid(grid) {}
    void modalDidEnd(SEL, NSObject *, NSInteger returnCode, void *contextInfo) override {
        auto *alert = static_cast<OptionAlert *>(contextInfo);
        Ref<NSObject> keep = self();
        const bool option = alert && alert->option();
        if (alert) alert->close();
        if (Ref<KRPeopleView> grid = mGrid.strong()) grid->_unnameSelectedConfirmSheetEnded(returnCode, option);
    }

private:
    KRWeak<KRPeopleView> mGrid;
};

}  // namespace

void KRPeopleView::registerUndo(NSUndoManager *undo, std::function<void()> action) {
    if (!undo) return;
    undo->registerUndo(this, std::move(action));
    for (const KRWeak<NSUndoManager> &known : _undoManagers)
        if (known.get() == undo) return;
    _undoManagers.emplace_back(undo);
}

void KRPeopleView::relayoutAfterChange() {
    setNeedsRelayout(true);
    if (_active) handleDoneWithChanges(nullptr);
}

// ---- Editing

int32_t KRPeopleView::fieldForInlineEditAtPoint(NSPoint point, const CellData *cell, int32_t index, NSRect cellRect,
                                                NSRect *fieldRect) const {
    for (int32_t field : {1, 2}) {
        if (field == 2 && !_showEmail) break;
        const NSRect r = metaRectForCell(cell, index, cellRect, field);
        if (NSPointInRect(point, r)) {
            if (fieldRect) *fieldRect = r;
            return field;
        }
    }
    if (fieldRect) *fieldRect = NSZeroRect;
    return 0;
}

void KRPeopleView::updateInlineEditorForCellIndex(int32_t cellIndex, int32_t field, bool) {
    if (_completionMenu) {
        _completionMenu->cancel();
        _inlineEditorOriginalValue = nullptr;
        if (NSWindow *w = window()) w->makeFirstResponder(this);
    }
    _inlineEditorCellIndex = -1;
    _inlineEditorField = 0;
    const CellData *cell = cellAtIndex(cellIndex);
    if (!cell || (field != 1 && field != 2) || KRCompletionMenu::isMenuOpen()) return;
    _inlineEditorCellIndex = cellIndex;
    _inlineEditorField = field;
    bool untitled = false;
    Ref<NSString> text = metaStringForCell(cell, field, false, true, true, &untitled);
    if (untitled) text = NSString::string();
    const NSRect m = metaRectForCell(cell, cellIndex, cellRectForIndex(cellIndex), field);
    selectCell(cellAtIndex(cellIndex), true, false);
    scrollRectToVisible(NSInsetRect(m, -4, -4));
    display();
    Ref<NSFont> font = NSFont::fontWithName(localized("PeopleCorkCellFont"), localized("PeopleCorkCellFontSize")->floatValue() - 2.5);
    Ref<KRCompletionMenu> menu = KRMakeNamingMenu(text, nullptr, font, float(m.size.width + 16), this);
    _completionMenu = menu;
    Ref<KRPeopleView> keep(this);
    menu->showOverRect(m, this);
    if (NSWindow *w = window()) w->makeFirstResponder(this);
    const int32_t count = cellCount();
    KRWeak<KRPeopleView> weak(this);
    if (menu->shouldMoveToNext() && cellIndex < count - 1)
        KRPerformOnMainThread([weak, cellIndex, field] {
            if (KRPeopleView *grid = weak.get()) grid->updateInlineEditorForCellIndex(cellIndex + 1, field, false);
        }, false);
    else if (menu->shouldMoveToPrevious() && cellIndex > 0)
        KRPerformOnMainThread([weak, cellIndex, field] {
            if (KRPeopleView *grid = weak.get()) grid->updateInlineEditorForCellIndex(cellIndex - 1, field, false);
        }, false);
    menu->setDelegate(nullptr);
    _completionMenu = nullptr;
    _inlineEditorCellIndex = -1;
}

void KRPeopleView::completionMenuStoreValue(KRCompletionMenu *menu) {
    if (!menu) return;
    completionMenuStoreValue(menu->stringValue(), menu->originalStringValue(), menu->completionIndex(),
                             menu->completions());
}

Ref<NSMutableArray> KRPeopleView::completionsForString(const Ref<NSString> &string) const {
    NewFaceDetector *faces = faceDetector();
    if (!faces) return NSMutableArray::array();
    return KRPersonCompletionsForText(faces, string, _inlineEditorField == 2);
}

void KRPeopleView::completionMenuStoreValue(const Ref<NSString> &stringValue, const Ref<NSString> &originalStringValue,
                                            NSInteger completionIndex, NSArray *completions) {
    if (_inlineEditorCellIndex == -1) return;
    const Ref<NSString> value = KRPeopleCleanTypedText(stringValue);
    if (StringUtil::isEmptyText(value) || sameValue(value, originalStringValue)) return;
    const CellData *cell = cellAtIndex(_inlineEditorCellIndex);
    NewFaceDetector *faces = faceDetector();
    const int32_t faceKey = cell ? faceKeyForCellKey(cell->key) : -1;
    if (!faces || faceKey == -1) return;
    NSUndoManager *undo = undoManager();
    if (_inlineEditorField == 2)
        renamePersonEmail(faceKey, originalStringValue, value, undo);
    else
        renamePersonName(faceKey, originalStringValue, value, undo);
    PersonCompletionItem *item = PersonCompletionItem::committedItem(completions, completionIndex, value);
    if (!item) return;
    int32_t target = item->faceKey();
    // A person made of an address book entry is gone again when the merge
    // into it is undone: undo goes back to the state before it was made.
    Ref<FaceKeyState> before;
    if (item->itemType() == 3) {
        std::vector<int32_t> edited{faceKey};
        before = faces->gatherStateForFaceKeys(&edited);
        target = faces->addNewFaceNameInfo({item->name(), item->email(), item->fullname()});
        if (before && target > 0) before->setFaceKeys({faceKey, target});
    }
    // The edited person's own row (its own name typed again): a rename only.
    if (target == faceKey || target <= 0) return;
    mergeFaceKeys({faceKey}, target, before);
}

// ---- Renaming

void KRPeopleView::rename(int32_t faceKey, const NewFaceDetector::FaceNameInfo &info, const char *actionName,
                          NSUndoManager *undo, std::function<void()> inverse) {
    registerUndo(undo, std::move(inverse));
    if (undo && !undo->isUndoing() && !undo->isRedoing()) undo->setActionName(localized(actionName));
    if (NewFaceDetector *faces = faceDetector()) faces->updateFaceNameInfo(&info, faceKey);
    if (KRPersonInfo *person = _model ? _model->personWithFaceKey(faceKey) : nullptr) {
        if (!StringUtil::isEmptyText(info.name)) person->name = info.name;
        if (info.email) person->email = info.email;
        if (info.fullName) person->fullName = info.fullName;
    }
    setNeedsDisplay(true);
}

// One field of a person's name: its undo sets the field back through the
// same member.
void KRPeopleView::renameField(int32_t faceKey, Ref<NSString> NewFaceDetector::FaceNameInfo::*field,
                               const char *actionName, const Ref<NSString> &from, const Ref<NSString> &to,
                               NSUndoManager *undo, FieldRename again) {
    if (sameValue(from, to)) return;
    NewFaceDetector::FaceNameInfo info;
    info.*field = to;
    rename(faceKey, info, actionName, undo, [this, faceKey, from, to, undo, again] { (this->*again)(faceKey, to, from, undo); });
}

void KRPeopleView::renamePersonName(int32_t faceKey, const Ref<NSString> &from, const Ref<NSString> &to,
                                    NSUndoManager *undo) {
    renameField(faceKey, &NewFaceDetector::FaceNameInfo::name, "RenamePersonName", from, to, undo,
                &KRPeopleView::renamePersonName);
}

void KRPeopleView::renamePersonEmail(int32_t faceKey, const Ref<NSString> &from, const Ref<NSString> &to,
                                     NSUndoManager *undo) {
    renameField(faceKey, &NewFaceDetector::FaceNameInfo::email, "RenamePersonEmail", from, to, undo,
                &KRPeopleView::renamePersonEmail);
}

void KRPeopleView::renameFullName(int32_t faceKey, const Ref<NSString> &from, const Ref<NSString> &to,
                                  NSUndoManager *undo) {
    renameField(faceKey, &NewFaceDetector::FaceNameInfo::fullName, "RenamePersonName", from, to, undo,
                &KRPeopleView::renameFullName);
}

void KRPeopleView::renamePersonInfo(int32_t faceKey, const Ref<NSString> &fromName, const Ref<NSString> &toName,
                                    const Ref<NSString> &fromFullName, const Ref<NSString> &toFullName,
                                    const Ref<NSString> &fromEmail, const Ref<NSString> &toEmail,
                                    NSUndoManager *undo) {
    const bool name = !sameValue(fromName, toName), full = !sameValue(fromFullName, toFullName),
               email = !sameValue(fromEmail, toEmail);
    if (!name && !full && !email) return;
    NewFaceDetector::FaceNameInfo info;
    if (name) info.name = toName;
    if (full) info.fullName = toFullName;
    if (email) info.email = toEmail;
    registerUndo(undo, [=, this] {
        renamePersonInfo(faceKey, toName, fromName, toFullName, fromFullName, toEmail, fromEmail, undo);
    });
    if (undo && !undo->isUndoing() && !undo->isRedoing()) undo->setActionName(localized("RenamePersonName"));
    if (NewFaceDetector *faces = faceDetector()) faces->updateFaceNameInfo(&info, faceKey);
    if (KRPersonInfo *person = _model ? _model->personWithFaceKey(faceKey) : nullptr)
        if (!StringUtil::isEmptyText(toName)) {
            person->name = toName;
            person->fullName = toFullName;
            person->email = toEmail;
        }
    setNeedsDisplay(true);
}

// ---- Removing names

void KRPeopleView::unnameSelectedPeople() {
    if (_selection.empty()) return;
    if (PreferenceKeys::flagWithKey("DontAskAboutUnnameSelectedPeople"_ns, false)) return _unnameSelectedPeople();
    const bool plural = _selection.size() > 1;
    Ref<KRPeopleUnnameSheet> sheet = makeRef<KRPeopleUnnameSheet>(this);
    OptionAlert::beginOptionAlertInWindow(
        window(), localized(plural ? "UnnameSelectedPeople_Title_Plural" : "UnnameSelectedPeople_Title"),
        localized(plural ? "UnnameSelectedPeople_Message_Plural" : "UnnameSelectedPeople_Message"),
        localized("UnnameSelectedPeople_Option"),
        localized(plural ? "UnnameSelectedPeople_OK_Plural" : "UnnameSelectedPeople_OK"),
        localized("UnnameSelectedPeople_Cancel"), sheet.get(), SEL("sheetEnded:"), sheet, "OptionAlert_Unname.nib"_ns);
}

void KRPeopleView::_unnameSelectedConfirmSheetEnded(NSInteger returnCode, bool option) {
    if (returnCode != 1) return;
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(option, "DontAskAboutUnnameSelectedPeople"_ns);
    defaults->synchronize();
    _unnameSelectedPeople();
}

std::vector<int32_t> KRPeopleView::selectedFaceKeys() const {
    std::vector<int32_t> keys;
    for (uint32_t cellKey : _selection)
        if (_keyIndexMap.count(cellKey))
            if (int32_t key = faceKeyForCellKey(cellKey); key != -1) keys.push_back(key);
    return keys;
}

void KRPeopleView::_unnameSelectedPeople() {
    std::vector<int32_t> keys = selectedFaceKeys();
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    NSUndoManager *undo = undoManager();
    const Ref<NSString> empty = NSString::string();
    // One step for all of them, in or outside an event.
    if (undo) undo->beginUndoGrouping();
    for (int32_t key : keys) {
        KRPersonInfo *person = _model ? _model->personWithFaceKey(key) : nullptr;
        if (!person) continue;
        const Ref<NSString> name = orEmpty(person->name), full = orEmpty(person->fullName),
                            email = orEmpty(person->email);
        renamePersonInfo(key, name, empty, full, empty, email, empty, undo);
    }
    if (undo) {
        undo->setActionName(localized(_selection.size() == 1 ? "CommandRemoveFaceGroup" : "CommandRemoveFaceGroup_Plural"));
        undo->endUndoGrouping();
    }
    relayoutAfterChange();
}

// ---- Taking a face away from its person

void KRPeopleView::dissociateHoveredFace(const id &) {
    const CellData *cell = cellAtIndex(_lastHoverIndex);
    NewFaceDetector *faces = faceDetector();
    if (!cell || !faces || !_model || activeMagnifier() || cell->currentIndex == -1 || !cell->photos) return;
    KRPhotoInfo *photo = cell->photos->photoAtIndex(cell->currentIndex);
    if (!photo) return;
    const uint32_t photoKey = photo->key();
    const int32_t face = _model->faceIndexForPhotoKey(photoKey, int(cell->key));
    if (face == -1) return;
    Ref<NSArray> paths = NSArray::arrayWithObject(id(NSIndexPath::indexPathForPhoto(photoKey, NSUInteger(face))));
    Ref<FaceKeyState> begin = faces->gatherStateForFaceIndexPaths(paths);
    const int32_t newKey = faces->dissociateImageKey(photoKey, face, false);
    std::vector<int32_t> keys = begin->faceKeys();
    keys.push_back(newKey);
    begin->setFaceKeys(keys);
    Ref<FaceKeyState> end = faces->gatherStateForFaceKeys(&keys);
    NSUndoManager *undo = undoManager();
    registerUndo(undo, [this, begin, end, undo] { undoRedoDissociateHoverFaceBeginState(begin, end, undo); });
    if (undo) undo->setActionName(localized("CommandResetFace"));
    relayoutAfterChange();
}

void KRPeopleView::undoRedoDissociateHoverFaceBeginState(const Ref<FaceKeyState> &begin, const Ref<FaceKeyState> &end,
                                               NSUndoManager *undo) {
    registerUndo(undo, [this, begin, end, undo] { undoRedoDissociateHoverFaceBeginState(begin, end, undo); });
    NewFaceDetector *faces = faceDetector();
    if (faces && undo && undo->isUndoing()) faces->restoreFaceKeyState(begin);
    else if (faces && undo && undo->isRedoing()) faces->restoreFaceKeyState(end);
    relayoutAfterChange();
}
