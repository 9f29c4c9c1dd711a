// Inline editors: a borderless field laid over a photo's or an event's
// title. Return, Tab or a click elsewhere writes the typed title as one
// undoable change; Tab and Command-] / Command-[ move the editor on to the
// next or previous cell that can be edited.
#include "Browser/grid/PhotoViewer.h"

#include "Browser/KRInlineEditorTextField.h"
#include "Browser/grid/RenderCache.h"
#include "Album/Album.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"

#include <cmath>

namespace {

constexpr NSUInteger kMaxTitleLength = 150;

bool isKindNamed(const NSObject *object, const char *name) {
    NSClass *cls = NSClassFromString(std::string_view(name));
    return object && cls && object->isKindOfClass(cls);
}

// The editor's delegate: hands the field's messages to the grid.
class InlineEditorDelegate : public NSObject, public NSTextFieldDelegate {
public:
    explicit InlineEditorDelegate(PhotoViewer *grid) : mGrid(grid) {}
    bool controlTextViewDoCommandBySelector(NSControl *control, const id &textView, SEL command) override {
        Ref<PhotoViewer> grid(mGrid.get());
        return grid && grid->control_textView_doCommandBySelector(control, textView, command);
    }
    void controlTextDidChange(NSNotification *notification) override {
        if (Ref<PhotoViewer> grid{mGrid.get()}) grid->controlTextDidChange(notification);
    }

private:
    KRWeak<PhotoViewer> mGrid;
};

// Drops the edited photo's and event's references with the grid, should it
// go while an editor is open.
class InlineEditHold : public NSObject {
public:
    explicit InlineEditHold(PhotoViewer *grid) : mGrid(grid) {}
    ~InlineEditHold() override {
        if (mGrid->mInlineEditPhoto) mGrid->mInlineEditPhoto->release();
        if (mGrid->mInlineEditRoll) mGrid->mInlineEditRoll->release();
        mGrid->mInlineEditPhoto = nullptr, mGrid->mInlineEditRoll = nullptr;
    }

private:
    PhotoViewer *mGrid;
};

// An event's title as the editor shows it: empty for a default name.
Ref<NSString> rollTitle(KRRoll *roll) {
    if (!roll || roll->hasDefaultName()) return ""_ns;
    Ref<NSString> name = roll->displayName(true, false);
    return name ? name : ""_ns;
}

Ref<NSString> photoTitle(KRPhotoInfo *photo) {
    Ref<NSString> caption = photo ? photo->caption(true) : nullptr;
    return caption ? caption : ""_ns;
}

ImageDB *libraryOf(KRSelectable *object) { return object ? dynamic_cast<ImageDB *>(object->database()) : nullptr; }

// Writes a title inside a write transaction of its library.
void writeTitle(KRPhotoInfo *photo, KRRoll *roll, const Ref<NSString> &text) {
    ImageDB *db = libraryOf(photo ? static_cast<KRSelectable *>(photo) : roll);
    if (!db) return;
    db->beginWriteTransaction();
    if (photo)
        photo->setCaption(text, true, false);
    else if (roll)
        roll->setName(text);
    db->endTransaction();
}

Ref<NSFont> fontOf(NSDictionary *attributes) {
    return attributes ? kr_cast<NSFont>(attributes->objectForKey(NSFontAttributeName)) : nullptr;
}

}  // namespace

KR_METHODS(PhotoViewer) {
    cls.addMethod("inlineEditorAction:", &PhotoViewer::inlineEditorAction);
    cls.addMethod("updateInlineCaptionEditor:", &PhotoViewer::updateInlineCaptionEditor);
}

Ref<NSString> PhotoViewer::inlineTitleFromText(const Ref<NSString> &text) {
    if (!text) return ""_ns;
    Ref<NSString> title = text;
    for (const char *stop : {"\n", "\r"}) {
        NSRange r = title->rangeOfString(NSString::stringWithUTF8String(stop));
        if (r.location != NSNotFound) title = title->substringToIndex(r.location);
    }
    if (title->length() <= kMaxTitleLength) return title;
    // Never keep half of a character: the cut moves back to its start.
    NSRange character = title->rangeOfComposedCharacterSequenceAtIndex(kMaxTitleLength);
    NSUInteger cut = character.location < kMaxTitleLength ? character.location : kMaxTitleLength;
    return title->substringToIndex(cut);
}

void PhotoViewer::updateInlineCaptionEditor(const id &proxy) {
    if (mInlineEditor) {
        if (!mInlineEditUpdateLock) mInlineEditUpdateLock = makeRef<NSLock>();
        auto *lock = static_cast<NSLock *>(mInlineEditUpdateLock.get());
        if (lock->tryLock()) {
            Ref<PhotoViewer> keep(this);
            Ref<KRInlineEditorTextField> field(mInlineEditor);
            NSWindow *w = window();
            if (w && dynamic_cast<NSTextView *>(w->firstResponder())) w->makeFirstResponder(this);
            if (field->isEditing()) field->abortEditing();
            inlineEditorAction(self());
            field->removeFromSuperview();
            mInlineEditor = nullptr;
            mInlineEditHold = nullptr;  // releases the photo and the event
            mInlineEditOriginalText = nullptr;
            lock->unlock();
        }
    }
    if (!proxy || mInlineEditor) return;

    const uint32_t index = indexForProxy(proxy);
    ViewStruct *cell = cellAtIndex(index);
    if (!cell) return;
    KRRoll *roll = nullptr;
    const bool photoCell = cell->kind == kViewStructPhoto && cell->photo;
    if (photoCell) {
        if (mThumbWidth < 64) return;
    } else if (cell->kind == kViewStructRoll && mgCurrentDB) {
        mgCurrentDB->beginTransaction();
        roll = mgCurrentDB->rollForKey(cell->key);
        mgCurrentDB->endTransaction();
        if (!roll) return;
    } else {
        return;
    }
    Album *album = mCurrentAlbum.get();
    if (!album || !album->allowsModification() || isKindNamed(album, "DPAPAlbum") || isKindNamed(album, "SubscribedAlbum"))
        return;
    if (!mgCurrentDB || mgCurrentDB->isTemporary() || (mgCurrentDB->document() && mgCurrentDB->document()->isMounted()))
        return;

    setMetaRectsForViewStruct(cell);
    NSRect frame = cell->captionRect;
    if (!photoCell) frame.size.width = std::floor(bounds().size.width - 50 - frame.origin.x);
    frame = NSInsetRect(frame, -2, -2);

    auto field = makeRef<KRInlineEditorTextField>(frame);
    field->setBordered(false);
    field->setBezeled(false);
    field->setEditable(true);
    addSubview(field);
    if (!mInlineEditorDelegate) mInlineEditorDelegate = makeRef<InlineEditorDelegate>(this);
    field->setDelegate(mInlineEditorDelegate.get());
    field->setTarget(this);
    field->setAction(SEL("inlineEditorAction:"));
    mInlineEditor = field.get();

    Ref<NSString> text;
    mInlineEditHold = makeRef<InlineEditHold>(this);
    if (photoCell) {
        field->setFont(fontOf(msCaptionAttrs));
        mInlineEditPhoto = cell->photo;
        mInlineEditPhoto->retain();
        text = photoTitle(mInlineEditPhoto);
    } else {
        field->setFont(fontOf(msMainTextRollAttrs.get()));
        mInlineEditRoll = roll;
        mInlineEditRoll->retain();
        text = rollTitle(roll);
    }
    mInlineEditOriginalText = text;
    field->setStringValue(text);

    if (NSWindow *w = window()) w->makeFirstResponder(field.get());
    moveSelectionForInlineEditOfItemAtIndex(index);
    scrollRectToVisible(field->frame());
}

void PhotoViewer::inlineEditorAction(const id &sender) {
    Ref<KRInlineEditorTextField> field(mInlineEditor);
    if (!field || (!mInlineEditPhoto && !mInlineEditRoll)) return;
    const bool fromEditor = sender.get() == static_cast<NSObject *>(field.get());
    Ref<NSString> text = inlineTitleFromText(field->displayedString());
    Ref<NSString> old = mInlineEditPhoto ? photoTitle(mInlineEditPhoto) : rollTitle(mInlineEditRoll);
    if (text->isEqualToString(old)) {
        updateInlineCaptionEditor(nullptr);
        return;
    }
    if (NSUndoManager *undo = documentUndoManager()) {
        Ref<NSDictionary> state = mArchiveController ? mArchiveController->stateDictionary() : nullptr;
        Ref<NSArray> record = NSArray::arrayWithObjects(
            KRPhotoObjCProxy::proxyWithPhotoInfo(mInlineEditPhoto), RollHolder::hold(mInlineEditRoll), old,
            state ? state : NSDictionary::dictionary());
        Ref<PhotoViewer> self(this);
        undo->registerUndo(this, [self, record] { self->undoRedoInlineCaptionEdit(record); });
        undo->setActionName(StringUtil::localizedString("CommandChangeCaption"_ns));
    }
    writeTitle(mInlineEditPhoto, mInlineEditRoll, text);
    if (fromEditor) updateInlineCaptionEditor(nullptr);
}

void PhotoViewer::undoRedoInlineCaptionEdit(const Ref<NSArray> &record) {
    if (!record || record->count() < 4) return;
    auto *proxy = dynamic_cast<KRPhotoObjCProxy *>(record->objectAtIndex(0).get());
    auto *holder = dynamic_cast<RollHolder *>(record->objectAtIndex(1).get());
    Ref<NSString> value = kr_cast<NSString>(record->objectAtIndex(2));
    Ref<NSDictionary> state = kr_cast<NSDictionary>(record->objectAtIndex(3));
    KRPhotoInfo *photo = proxy ? proxy->photoInfo() : nullptr;
    KRRoll *roll = photo ? nullptr : (holder ? holder->roll() : nullptr);
    if ((!photo && !roll) || !value) return;
    if (mArchiveController && state && state->count() > 0) mArchiveController->resetState(state);
    Ref<NSString> current = photo ? photoTitle(photo) : rollTitle(roll);
    if (NSUndoManager *undo = documentUndoManager()) {
        Ref<NSDictionary> now = mArchiveController ? mArchiveController->stateDictionary() : nullptr;
        Ref<NSArray> again = NSArray::arrayWithObjects(record->objectAtIndex(0), record->objectAtIndex(1), current,
                                                       now ? now : NSDictionary::dictionary());
        Ref<PhotoViewer> self(this);
        undo->registerUndo(this, [self, again] { self->undoRedoInlineCaptionEdit(again); });
        undo->setActionName(StringUtil::localizedString("CommandChangeCaption"_ns));
    }
    writeTitle(photo, roll, value);
    if (photo) {
        if (ViewStruct *cell = cellAtIndex(indexOfPhoto(photo))) setNeedsDisplayInRect(NSInsetRect(cell->frameRect, -2, -2));
    } else if (ViewStruct *cell = cellAtIndex(indexOfRoll(roll))) {
        setNeedsDisplayInRect(NSInsetRect(cell->frameRect, -2, -2));
    }
}

bool PhotoViewer::control_textView_doCommandBySelector(NSControl *control, const id &textView, SEL command) {
    Ref<PhotoViewer> keep(this);
    const bool handled = _control(control, textView, command);
    if (handled) selectionChanged();
    return handled;
}

bool PhotoViewer::_control(NSControl *control, const id &, SEL command) {
    if (!mInlineEditor || control != static_cast<NSControl *>(mInlineEditor)) return false;
    const bool ratings = mgViewState & kPVShowRatings, keywords = mgViewState & kPVShowKeywords,
               titles = mgViewState & kPVShowCaptions;
    auto edit = [this](ViewStruct *target) { updateInlineCaptionEditor(proxyForCell(target)); };
    auto close = [this] { updateInlineCaptionEditor(nullptr); };
    const bool event = mInlineEditRoll != nullptr;

    if (command == SEL("insertTab:") || command == SEL("insertBacktab:")) {
        const bool forward = command == SEL("insertTab:");
        if (!event && forward) {
            if ((ratings || keywords) && indexOfPhoto(mInlineEditPhoto) != kNoCell)
                close();
            else
                edit(nextPrevInlineTarget(true));
            return true;
        }
        ViewStruct *target = nextPrevInlineTarget(forward);
        if (!event) {
            if ((keywords || ratings) && target && target->kind == kViewStructPhoto)
                close();
            else
                edit(target);
            return true;
        }
        if (!target)
            close();
        else if (target->kind == kViewStructRoll)
            edit(target);
        else if (target->kind == kViewStructPhoto) {
            if (forward ? titles : !(keywords || ratings) && titles)
                edit(target);
            else if (forward ? (ratings || keywords) : (keywords || ratings))
                close();
        }
        return true;
    }
    if (command == SEL("cancelOperation:")) {
        Ref<KRInlineEditorTextField> field(mInlineEditor);
        Ref<NSString> original = mInlineEditOriginalText ? mInlineEditOriginalText : ""_ns;
        field->setStringValue(original);
        close();
        return true;
    }
    if (command == SEL("nextRecord:") || command == SEL("previousRecord:")) {
        edit(nextPrevInlineTarget(command == SEL("nextRecord:")));
        return true;
    }
    if (command == SEL("insertNewline:") || command == SEL("insertNewlineIgnoringFieldEditor:")) {
        inlineEditorAction(Ref<NSObject>(static_cast<NSObject *>(mInlineEditor)));
        return true;
    }
    return false;
}

void PhotoViewer::controlTextDidChange(NSNotification *notification) {
    if (!mInlineEditor || !notification || notification->object().get() != static_cast<NSObject *>(mInlineEditor))
        return;
    scrollRectToVisible(NSInsetRect(mInlineEditor->frame(), -4, -4));
}

ViewStruct *PhotoViewer::nextPrevInlineTarget(bool forward) {
    uint32_t found = kNoCell;
    {
        RebuildLock hold(this);
        uint32_t start = mInlineEditPhoto ? indexOfPhoto(mInlineEditPhoto) : kNoCell;
        if (start == kNoCell && !mInlineEditPhoto && mInlineEditRoll) start = indexOfRoll(mInlineEditRoll);
        if (start == kNoCell) return nullptr;
        const bool photosSkipped = !(mgViewState & kPVShowRatings) && !(mgViewState & kPVShowCaptions) &&
                                   !(mgViewState & kPVShowKeywords);
        for (uint32_t i = start;;) {
            if (forward ? i + 1 >= msCellCount : i == 0) break;
            i = forward ? i + 1 : i - 1;
            bool isPhoto = false, isHeader = false, visible = false;
            flagsForPhotoAtIndex(i, &isPhoto, nullptr, &isHeader, nullptr, &visible);
            if ((isPhoto && photosSkipped) || msPhotos[i].imageRect.origin.x < 0 || !visible || isHeader) continue;
            found = i;
            break;
        }
    }
    if (found == kNoCell) return nullptr;
    if (forward)
        ensureImageIsVisibleMovingUp(found);
    else
        ensureImageIsVisibleMovingDown(found);
    return cellAtIndex(found);
}

void PhotoViewer::moveSelectionForInlineEditOfItemAtIndex(uint32_t index) {
    PVRectList redraw;
    NSRect visible = visibleRect();
    if (mCurrentSelection)
        for (uint32_t i : mCurrentSelection->values())
            if (ViewStruct *cell = cellAtIndex(i); cell && NSIntersectsRect(cell->frameRect, visible))
                redraw.push_back(NSInsetRect(cell->frameRect, -2, -2));
    clearSelection();
    if (ViewStruct *cell = cellAtIndex(index)) {
        if (mCurrentSelection) mCurrentSelection->add(index);
        cell->state |= kViewStateSelected;
        if (mRenderCache && cell->photo) mRenderCache->remove(cell->photo->key());
        redraw.push_back(NSInsetRect(cell->frameRect, -2, -2));
    }
    PhotoViewerDisplayRects(redraw, this);
    selectionChanged();
}
