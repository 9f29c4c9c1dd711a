#include "Browser/views/KRDetailHeaderView.h"

#include "Browser/KREventView.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Browser/KRInlineEditorTextField.h"
#include "Browser/grid/PhotoViewer.h"
#include "DB/DBDocument.h"
#include "DB/OldArchiveRecords.h"
#include "Import/Views/ImportPhotoViewer.h"
#include "DB/ImageDB.h"
#include "Key/KeyMgr.h"
#include "model/KRRoll.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/EtchedText.h"
#include "ui/controls/KRMagnifierHost.h"
#include "ui/controls/KestroExtensions.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "Utils/StringUtil.h"

#include "platform/AppKit/NSDragging.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSUndoManager.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRDetailHeaderView, NSView)

KR_METHODS(KRDetailHeaderView) {
    cls.addMethod("inlineEditorAction:", &KRDetailHeaderView::inlineEditorAction);
}

namespace {

Ref<NSImage> art(const char *name) { return NSImage::imageNamed(NSString::stringWithUTF8String(name)); }

NSSize sizeOf(const Ref<NSImage> &image) { return image ? image->size() : NSZeroSize; }

// "Helvetica Neue Bold" text of a size, alignment and grey.
Ref<NSDictionary> headerAttributes(CGFloat size, NSTextAlignment alignment, CGFloat grey) {
    auto style = makeRef<NSMutableParagraphStyle>();
    style->setAlignment(alignment);
    return NSDictionary::dictionaryWithObjectsAndKeys(
        id(NSFont::fontWithName("Helvetica Neue Bold"_ns, size)), id(NSFontAttributeName),
        id(NSColor::colorWithCalibratedWhite(grey, 1)), id(NSForegroundColorAttributeName), id(style),
        id(NSParagraphStyleAttributeName));
}

Ref<NSColor> colorOf(const Ref<NSDictionary> &attrs) {
    auto *color = dynamic_cast<NSColor *>(attrs ? attrs->objectForKey(NSForegroundColorAttributeName).get() : nullptr);
    return color ? Ref<NSColor>(color) : NSColor::blackColor();
}

NSSize measure(const Ref<NSString> &text, const Ref<NSDictionary> &attrs) {
    return NSAttributedString::attributedStringWithString(text ? text : ""_ns, attrs)->size();
}

NSRect floorRect(NSRect r) {
    return NSMakeRect(std::floor(r.origin.x), std::floor(r.origin.y), std::floor(r.size.width), std::floor(r.size.height));
}

bool showsUserHidden() { return NSUserDefaults::standardUserDefaults()->boolForKey("ShowUserHidden"_ns); }

CGContextRef currentPort() {
    Ref<NSGraphicsContext> context = NSGraphicsContext::currentContext();
    return context ? context->graphicsPort() : nullptr;
}

bool isKindNamed(const NSObject *object, const char *name) {
    NSClass *cls = NSClassFromString(std::string_view(name));
    return object && cls && object->isKindOfClass(cls);
}

AlbumMgr *albumMgrOf(Album *album) {
    ImageDB *db = album ? album->imageDB() : nullptr;
    DBDocument *document = db ? db->document() : nullptr;
    return document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr;
}

// The name the editor shows and compares: empty for a default-named event.
Ref<NSString> editableName(KRRoll *roll) {
    if (!roll || roll->hasDefaultName()) return ""_ns;
    Ref<NSString> name = roll->displayName(true, false);
    return name ? name : ""_ns;
}

void setRollName(ImageDB *db, KRRoll *roll, const Ref<NSString> &name) {
    db->beginWriteTransaction();
    roll->setName(name);
    db->endTransaction();
}

}  // namespace

KRDetailHeaderView::KRDetailHeaderView(NSRect frame) : NSView(frame) {
    registerForDraggedTypes(NSArray::arrayWithObject("KeyMgrPboardType"_ns));
}

KRDetailHeaderView::~KRDetailHeaderView() = default;

void KRDetailHeaderView::setFrame(NSRect frame) {
    NSView::setFrame(frame);
    tile();
}

void KRDetailHeaderView::setAlbum(Album *album) {
    if (album == _album.get()) return;
    _album = album;
    tile();
}

NSSize KRDetailHeaderView::artSize() const {
    return sizeOf(_bgArt ? _bgArt : NSImage::imageNamed("event-header"_ns));
}

void KRDetailHeaderView::loadArt() {
    if (_artLoaded) return;
    _artLoaded = true;
    Ref<NSDictionary> attrs = NSDictionary::dictionaryWithObjectsAndKeys(
        id(NSFont::fontWithName("Lucida Grande Bold"_ns, 11)), id("NSFont"_ns),
        id(NSColor::colorWithCalibratedWhite(0.133, 1)), id("NSColor"_ns));
    _backStr = NSAttributedString::attributedStringWithString(
        StringUtil::localizedString("EventDetailHeader_Back"_ns), attrs);
    _bgArt = art("event-header");
    _backLeftN = art("event-backLeft-N");
    _backMiddleN = art("event-backMiddle-N");
    _backRightN = art("event-backRight-N");
    _backLeftD = art("event-backLeft-D");
    _backMiddleD = art("event-backMiddle-D");
    _backRightD = art("event-backRight-D");
    _backLeftP = art("event-backLeft-P");
    _backMiddleP = art("event-backMiddle-P");
    _backRightP = art("event-backRight-P");
    _nextN = art("event-header-next-N");
    _prevN = art("event-header-prev-N");
    _nextD = art("event-header-next-D");
    _prevD = art("event-header-prev-D");
    _nextP = art("event-header-next-P");
    _prevP = art("event-header-prev-P");
    _keyframe = art("event-headerKeyframe");
    _dateFormatter = makeRef<NSDateFormatter>();
    _dateFormatter->setDateStyle(NSDateFormatterMediumStyle);
    _dateFormatter->setTimeStyle(NSDateFormatterNoStyle);
    loadTextStyles();
}

void KRDetailHeaderView::loadTextStyles() {
    _titleAttrs = headerAttributes(14, NSLeftTextAlignment, 0.117);
    _titleEllipsizer = Ellipsizer::ellipsizerWithAttributes(_titleAttrs);
    _pluralTitleAttrs = headerAttributes(14, NSCenterTextAlignment, 0.117);
    _pluralTitleEllipsizer = Ellipsizer::ellipsizerWithAttributes(_pluralTitleAttrs);
    _revealAttrs = headerAttributes(11, NSRightTextAlignment, 0.251);
    _hiliteRevealAttrs = headerAttributes(11, NSRightTextAlignment, 0.08);
    _dateAttrs = headerAttributes(11, NSLeftTextAlignment, 0.251);
    _dateEllipsizer = Ellipsizer::ellipsizerWithAttributes(_dateAttrs);
    _titleColor = colorOf(_titleAttrs);
}

void KRDetailHeaderView::tile() {
    loadArt();
    const NSRect b = bounds();
    const CGFloat midY = b.origin.y + b.size.height / 2;
    const NSSize measured = _backStr ? _backStr->size() : NSZeroSize;
    const NSSize label = NSMakeSize(std::ceil(measured.width), std::ceil(measured.height));
    const NSSize left = sizeOf(_backLeftN), right = sizeOf(_backRightN);
    _backLeftPoint = NSMakePoint(8, std::floor(midY - left.height / 2));
    _backMiddleRect = NSMakeRect(8 + left.width, _backLeftPoint.y, label.width + 10, left.height);
    _backRightPoint = NSMakePoint(NSMaxX(_backMiddleRect), _backLeftPoint.y);
    _backStrRect = NSMakeRect(_backMiddleRect.origin.x + 5,
                              std::floor(_backMiddleRect.origin.y + _backMiddleRect.size.height / 2 - label.height / 2),
                              label.width, label.height);
    _backRect = NSMakeRect(8, _backLeftPoint.y, left.width + _backMiddleRect.size.width + right.width, left.height);

    const NSSize next = sizeOf(_nextN), prev = sizeOf(_prevN);
    _nextRect = NSMakeRect(b.origin.x + b.size.width - next.width - 16, std::floor(midY - next.height / 2), next.width,
                           next.height);
    _prevRect = NSMakeRect(_nextRect.origin.x - prev.width, std::floor(midY - prev.height / 2), prev.width, prev.height);

    const CGFloat linkHeight = measure("Wy"_ns, _revealAttrs).height;
    const CGFloat centre = b.origin.x + b.size.width / 2;
    _revealRect = NSMakeRect(centre, std::floor(midY - linkHeight / 2) + 3, std::max<CGFloat>(0, _prevRect.origin.x - 10 - centre),
                             linkHeight);
    _actualRevealRect = NSZeroRect;
    _singleEventKey = _firstKey = _lastKey = kNoEvent;
    _showReveal = false;

    if (_album) {
        AlbumMgr *mgr = albumMgrOf(_album.get());
        Ref<DBKeyMgr> events = mgr ? mgr->eventKeysInDetailAlbum(_album.get()) : nullptr;
        const NSUInteger count = events ? events->count() : 0;
        if (count == 1) {
            _showNextPrev = true;
            _singleEventKey = events->keyAtIndex(0);
            if (KREventView *grid = windowEventView()) {
                _firstKey = grid->firstEventKey();
                _lastKey = grid->lastEventKey();
            }
            sizeRevealLink(_revealRect);
        } else {
            _showNextPrev = false;
            _mainString = NSString::localizedStringWithFormat(
                StringUtil::localizedString("EventDetailHeader_MultipleEvents"_ns), long(count));
            _subString = nullptr;
        }
    }

    const CGFloat cx = std::floor(b.origin.x + b.size.width / 2);
    const CGFloat leftLimit = std::ceil(NSMaxX(_backRect)) + 8;
    const CGFloat rightLimit =
        NSIsEmptyRect(_actualRevealRect) ? std::floor(_prevRect.origin.x) - 8 : std::floor(_actualRevealRect.origin.x) - 8;
    const CGFloat half = std::max<CGFloat>(0, std::min(cx - leftLimit, rightLimit - cx));
    _maxCenterRect = NSMakeRect(std::floor(b.origin.x + b.size.width / 2 - half), b.origin.y, 2 * half, b.size.height);
    setNeedsDisplay(true);
}

// The shown event's hidden photos while hidden photos are not shown (0
// otherwise), and whether the event shows its own hidden photos.
int32_t KRDetailHeaderView::concealedCount(bool *eventShowsHidden) const {
    ImageDB *db = _album ? _album->imageDB() : nullptr;
    if (!db || _singleEventKey == kNoEvent || showsUserHidden()) return 0;
    db->beginTransaction();
    KRRoll *roll = db->rollForKey(_singleEventKey);
    const int32_t hidden = roll ? KREventUserHiddenCount(roll) : 0;
    if (eventShowsHidden) *eventShowsHidden = roll && roll->showHiddenPhotos();
    db->endTransaction();
    return std::max(hidden, 0);
}

// The show/hide link, right-aligned in its space, as wide as the wider of its
// two texts, when the shown event has hidden photos that are not shown.
void KRDetailHeaderView::sizeRevealLink(NSRect space) {
    const int32_t hidden = concealedCount(nullptr);
    if (hidden == 0) return;
    const CGFloat hide = measure(StringUtil::localizedCountString("HideHiddenForEvent"_ns, uint64_t(hidden)), _hiliteRevealAttrs).width;
    const CGFloat show = measure(StringUtil::localizedCountString("ShowHiddenForEvent"_ns, uint64_t(hidden)), _revealAttrs).width;
    const CGFloat width = std::max(hide, show) + 5;
    _actualRevealRect = NSMakeRect(space.origin.x + space.size.width - width, space.origin.y, width, space.size.height);
    _showReveal = true;
}

KRRoll *KRDetailHeaderView::singleRoll() const {
    ImageDB *db = _album ? _album->imageDB() : nullptr;
    if (!db || _singleEventKey == kNoEvent) return nullptr;
    db->beginTransaction();
    KRRoll *roll = db->rollForKey(_singleEventKey);
    db->endTransaction();
    return roll;
}

void KRDetailHeaderView::_setKeyPhoto(uint32_t photoKey, KRRoll *roll) {
    if (!roll) return;
    roll->setKeyPhotoKey(photoKey);
    setNeedsDisplay(true);
}

// ---- Key photo drop

namespace {

NSUndoManager *libraryUndoManager() {
    ArchiveControllerHost *window = ArchiveControllerGetHost();
    NSWindow *library = window ? window->documentWindow() : nullptr;
    return library ? library->undoManager() : nullptr;
}

// The library of a dropped key list: its own, else the album's.
ImageDB *libraryOfDrop(KeyMgr *keys, Album *album) {
    auto *listed = dynamic_cast<DBKeyMgr *>(keys);
    if (listed && listed->db()) return listed->db();
    return album ? album->imageDB() : nullptr;
}

}  // namespace

NSDragOperation KRDetailHeaderView::draggingEntered(NSDraggingInfo *info) {
    if (_singleEventKey == kNoEvent || !KRHeaderBarKeyPhotoDrag(info)) return NSDragOperationNone;
    return NSDragOperationCopy;
}

bool KRDetailHeaderView::performDragOperation(NSDraggingInfo *info) {
    Ref<KeyMgr> keys = KRHeaderBarKeyPhotoDrag(info);
    ImageDB *db = keys ? libraryOfDrop(keys.get(), _album.get()) : nullptr;
    if (_singleEventKey == kNoEvent || !db) return true;
    const uint32_t dropped = keys->keyAtIndex(0);
    db->beginWriteTransaction();
    if (KRRoll *roll = db->rollForKey(_singleEventKey)) {
        if (NSUndoManager *undo = libraryUndoManager()) {
            Ref<RollHolder> holder = RollHolder::hold(roll);
            const uint32_t old = roll->storedKeyPhotoKey();
            Ref<KRDetailHeaderView> self(this);
            undo->registerUndo(this, [self, holder, old, dropped, undo] {
                self->_undoRedoMakeKeyPhotoForRoll(holder, old, dropped, undo);
            });
            undo->setActionName(StringUtil::localizedString("MakeKeyPhotoMenuItem"_ns));
        }
        _setKeyPhoto(dropped, roll);
    }
    db->endTransaction();
    return true;
}

void KRDetailHeaderView::_undoRedoMakeKeyPhotoForRoll(const Ref<RollHolder> &roll, uint32_t oldPhotoKey,
                                                      uint32_t newPhotoKey, NSUndoManager *undo) {
    if (undo) {
        Ref<KRDetailHeaderView> self(this);
        undo->registerUndo(this, [self, roll, oldPhotoKey, newPhotoKey, undo] {
            self->_undoRedoMakeKeyPhotoForRoll(roll, newPhotoKey, oldPhotoKey, undo);
        });
        undo->setActionName(StringUtil::localizedString("MakeKeyPhotoMenuItem"_ns));
    }
    KRRoll *event = roll ? roll->roll() : nullptr;
    auto *db = event ? dynamic_cast<ImageDB *>(event->database()) : nullptr;
    if (!db) return;
    db->beginWriteTransaction();
    _setKeyPhoto(oldPhotoKey, event);
    db->endTransaction();
}

// ---- Inline title editing

bool KRDetailHeaderView::canEditAlbum() const {
    Album *album = _album.get();
    if (!album || !album->allowsModification() || isKindNamed(album, "DPAPAlbum") ||
        isKindNamed(album, "SubscribedAlbum"))
        return false;
    ImageDB *db = album->imageDB();
    return db && !db->isTemporary() && !(db->document() && db->document()->isMounted());
}

NSUndoManager *KRDetailHeaderView::undoManager() const {
    NSWindow *w = window();
    return w ? w->undoManager() : nullptr;
}

void KRDetailHeaderView::updateInlineCaptionEditor(KRRoll *roll) {
    if (_inlineEditor) {
        if (!_inlineEditUpdateLock) _inlineEditUpdateLock = makeRef<NSLock>();
        if (_inlineEditUpdateLock->tryLock()) {
            Ref<KRDetailHeaderView> keep(this);
            Ref<KRInlineEditorTextField> field = _inlineEditor;
            NSWindow *w = window();
            if (w && dynamic_cast<NSTextView *>(w->firstResponder())) w->makeFirstResponder(this);
            inlineEditorAction(self());
            field->removeFromSuperview();
            _inlineEditor = nullptr;
            _inlineEditRoll = nullptr;
            _inlineEditUpdateLock->unlock();
        }
    }
    if (!roll || _inlineEditor || !canEditAlbum()) return;
    NSRect frame = NSMakeRect(_titleRect.origin.x, _titleRect.origin.y,
                              std::max(std::floor(bounds().size.width / 3), _titleRect.size.width), _titleRect.size.height);
    auto field = makeRef<KRInlineEditorTextField>(NSInsetRect(frame, -2, -2));
    field->setBordered(false);
    field->setBezeled(false);
    field->setEditable(true);
    field->setDelegate(this);
    field->setTarget(this);
    field->setAction(SEL("inlineEditorAction:"));
    field->setStringValue(editableName(roll));
    addSubview(field);
    _inlineEditor = field;
    _inlineEditRoll = roll;
    if (NSWindow *w = window()) w->makeFirstResponder(field.get());
}

void KRDetailHeaderView::inlineEditorAction(const id &sender) {
    Ref<KRInlineEditorTextField> field = _inlineEditor;
    KRRoll *roll = _inlineEditRoll;
    ImageDB *db = _album ? _album->imageDB() : nullptr;
    if (!field || !roll || !db) return;
    const bool fromEditor = sender.get() == static_cast<NSObject *>(field.get());
    Ref<NSString> text = PhotoViewer::inlineTitleFromText(field->stringValue());
    Ref<NSString> old = editableName(roll);
    if (!text->isEqualToString(old)) {
        if (NSUndoManager *undo = undoManager()) {
            undo->setActionName(StringUtil::localizedString("CommandChangeCaption"_ns));
            Ref<ImageDB> keepDB(db);
            const uint32_t key = roll->key();
            Ref<KRDetailHeaderView> self(this);
            undo->registerUndo(this, [self, keepDB, key, old, text, undo] {
                self->undoRedoInlineCaptionEditForDB(keepDB.get(), key, old, text, undo);
            });
        }
        setRollName(db, roll, text);
        tile();
    }
    if (fromEditor) updateInlineCaptionEditor(nullptr);
}

void KRDetailHeaderView::undoRedoInlineCaptionEditForDB(ImageDB *db, uint32_t rollKey, const Ref<NSString> &oldCaption,
                                                        const Ref<NSString> &newCaption, NSUndoManager *undo) {
    if (!db) return;
    if (undo) {
        Ref<ImageDB> keepDB(db);
        Ref<KRDetailHeaderView> self(this);
        undo->registerUndo(this, [self, keepDB, rollKey, oldCaption, newCaption, undo] {
            self->undoRedoInlineCaptionEditForDB(keepDB.get(), rollKey, newCaption, oldCaption, undo);
        });
    }
    db->beginTransaction();
    KRRoll *roll = db->rollForKey(rollKey);
    db->endTransaction();
    if (!roll) return;
    setRollName(db, roll, oldCaption);
    tile();
}

void KRDetailHeaderView::endEditing(bool dropText) {
    if (dropText && _inlineEditor) _inlineEditor->setStringValue(editableName(_inlineEditRoll));
    updateInlineCaptionEditor(nullptr);
}

bool KRDetailHeaderView::controlTextViewDoCommandBySelector(NSControl *control, const id &textView, SEL command) {
    return _control(control, textView, command);
}

bool KRDetailHeaderView::_control(NSControl *control, const id &, SEL command) {
    if (!_inlineEditor || control != static_cast<NSControl *>(_inlineEditor.get())) return false;
    bool handled = true;
    if (command == SEL("cancelOperation:")) endEditing(true);
    else if (command == SEL("insertTab:") || command == SEL("insertBacktab:") || command == SEL("nextRecord:") ||
             command == SEL("previousRecord:"))
        endEditing(false);
    else if (command == SEL("insertNewline:") || command == SEL("insertNewlineIgnoringFieldEditor:"))
        endEditing(false);
    else handled = false;
    if (handled)
        if (ArchiveControllerApplication *app = ArchiveControllerGetApplication())
            if (ArchiveControllerHost *controller = app->archiveController()) controller->selectionChanged();
    return handled;
}

void KRDetailHeaderView::mouseDown(NSEvent *event) {
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    if (_singleEventKey != kNoEvent && NSPointInRect(p, _titleRect)) {
        updateInlineCaptionEditor(nullptr);
        updateInlineCaptionEditor(singleRoll());
        return;
    }
    updateInlineCaptionEditor(nullptr);
    bool didTrack = false;
    if (NSPointInRect(p, _backRect)) {
        if (trackRect(this, _backRect, event, &didTrack, &_hiliteBack)) _goBack();
    } else if (_showNextPrev && NSPointInRect(p, _nextRect) && _singleEventKey != _lastKey) {
        if (trackRect(this, _nextRect, event, &didTrack, &_hiliteNext)) _goToNeighborEvent(1);
    } else if (_showNextPrev && NSPointInRect(p, _prevRect) && _singleEventKey != _firstKey) {
        if (trackRect(this, _prevRect, event, &didTrack, &_hilitePrev)) _goToNeighborEvent(-1);
    } else if (_showReveal && NSPointInRect(p, _actualRevealRect)) {
        if (trackRect(this, _actualRevealRect, event, &didTrack, &_hiliteReveal)) _toggleRevealConceal();
    }
}

// The library window's events grid (none while the window has no events mode).
KREventView *KRDetailHeaderView::windowEventView() const
{
    ArchiveControllerHost *window = ArchiveControllerGetHost();
    return window ? kr_cast<KREventView>(static_cast<NSObject *>(window->eventView())) : nullptr;
}

void KRDetailHeaderView::_goToNeighborEvent(int32_t direction)
{
    if (KREventView *grid = windowEventView())
        grid->showDetailForNeighbor(direction, _singleEventKey);
}

void KRDetailHeaderView::setHidden(bool hidden) {
    if (hidden) endEditing(true);
    NSView::setHidden(hidden);
}

void KRDetailHeaderView::_goBack() {
    ArchiveControllerHost *controller = ArchiveControllerGetHost();
    auto *grid = controller ? dynamic_cast<PhotoViewer *>(controller->photoViewer()) : nullptr;
    if (grid) grid->_backToEventView();
}

void KRDetailHeaderView::_toggleRevealConceal() {
    ArchiveControllerHost *controller = ArchiveControllerGetHost();
    auto *grid = controller ? dynamic_cast<PhotoViewer *>(controller->photoViewer()) : nullptr;
    if (grid && _singleEventKey != kNoEvent) grid->toggleRevealConcealForRollWithKey(_singleEventKey);
}

// ---- Drawing

KREventDisplayData KRDetailHeaderView::displayDataForEventKey(uint32_t eventKey) {
    KREventDisplayData data;
    ImageDB *db = _album ? _album->imageDB() : nullptr;
    if (!db) return data;
    loadArt();
    db->beginTransaction();
    if (KRRoll *roll = db->rollForKey(eventKey)) {
        data.keyPhoto = KREventShownKeyPhoto(roll);
        data.date = KREventDateRangeText(_dateFormatter.get(), roll);
        data.untitled = roll->hasDefaultName();
        data.title = data.untitled ? StringUtil::localizedString("UntitledEvent"_ns) : roll->displayName(true, false);
    }
    db->endTransaction();
    return data;
}

NSRect KRDetailHeaderView::drawPhoto(KRPhotoInfo *photo, const Ref<NSString> &mainStr, const Ref<NSString> &subStr,
                                     NSRect inRect, bool centered, bool measureOnly, NSRect *titleRect, bool) {
    loadArt();
    const CGFloat midY = NSMidY(inRect);
    const NSSize slotSize = sizeOf(_keyframe);
    NSRect slot = NSMakeRect(0, std::floor(midY - slotSize.height / 2) + 1, slotSize.width, slotSize.height);
    NSRect frame = photo ? NSInsetRect(slot, -1, -1) : NSZeroRect;
    const CGFloat textX = slot.size.width + 10;
    const float available = float(std::max<CGFloat>(0, inRect.size.width - textX));
    const bool plural = !photo && !subStr;
    Ref<NSString> title, subtitle;
    NSRect titleR = NSZeroRect, subR = NSZeroRect, pluralR = NSZeroRect;
    if (plural) {
        title = _pluralTitleEllipsizer->ellipsizedString(mainStr ? mainStr : ""_ns, available, nullptr);
        const NSSize size = measure(title, _pluralTitleAttrs);
        pluralR = NSMakeRect(textX, std::floor(midY - size.height / 2), size.width, size.height);
    } else {
        title = _titleEllipsizer->ellipsizedString(mainStr ? mainStr : ""_ns, available, nullptr);
        subtitle = _dateEllipsizer->ellipsizedString(subStr ? subStr : ""_ns, available, nullptr);
        const NSSize t = measure(title, _titleAttrs), d = measure(subtitle, _dateAttrs);
        titleR = NSMakeRect(textX, std::floor(midY) - 1, t.width, t.height);
        subR = NSMakeRect(textX, inRect.origin.y + 3, d.width, d.height);
    }
    NSRect result = NSUnionRect(NSUnionRect(frame, slot), NSUnionRect(NSUnionRect(titleR, subR), pluralR));
    const CGFloat dx = centered ? std::floor((inRect.size.width - std::max<CGFloat>(230, result.size.width)) / 2) + inRect.origin.x
                                : inRect.origin.x;
    for (NSRect *r : {&slot, &frame, &titleR, &subR, &pluralR, &result})
        if (!NSIsEmptyRect(*r) || r == &slot) r->origin.x += dx;
    if (measureOnly) return result;
    if (plural) {
        NSAttributedString::attributedStringWithString(title, _pluralTitleAttrs)->drawInRect(pluralR);
        if (titleRect) *titleRect = NSZeroRect;
        return result;
    }
    const Ref<NSColor> shadow = NSColor::colorWithCalibratedWhite(0.8, 1);
    EtchedTextFieldCell::_drawUnderEtchedText(NSAttributedString::attributedStringWithString(title, _titleAttrs),
                                              floorRect(titleR), _titleColor ? _titleColor : colorOf(_titleAttrs), shadow);
    EtchedTextFieldCell::_drawUnderEtchedText(NSAttributedString::attributedStringWithString(subtitle, _dateAttrs),
                                              floorRect(subR), colorOf(_dateAttrs), shadow);
    if (photo) KRHeaderBarDrawKeyPhoto(photo, frame, slot, _album ? _album->imageDB() : nullptr);
    if (_keyframe) _keyframe->drawInRect(slot, NSZeroRect, NSCompositeSourceOver, 1);
    if (titleRect) *titleRect = titleR;
    return result;
}

void KRDetailHeaderView::drawBackButton(bool magnifierActive) {
    const bool disabled = magnifierActive, pressed = !disabled && _hiliteBack;
    const Ref<NSImage> &left = disabled ? _backLeftD : pressed ? _backLeftP : _backLeftN;
    const Ref<NSImage> &middle = disabled ? _backMiddleD : pressed ? _backMiddleP : _backMiddleN;
    const Ref<NSImage> &right = disabled ? _backRightD : pressed ? _backRightP : _backRightN;
    if (left) left->drawAtPoint(_backLeftPoint, NSZeroRect, NSCompositeSourceOver, 1);
    if (middle) middle->drawInRect(_backMiddleRect, NSZeroRect, NSCompositeSourceOver, 1);
    if (right) right->drawAtPoint(_backRightPoint, NSZeroRect, NSCompositeSourceOver, 1);
    if (!_backStr) return;
    const Ref<NSColor> text = disabled ? NSColor::colorWithCalibratedWhite(0.34, 1) : colorOf(_titleAttrs);
    const Ref<NSColor> shadow = disabled ? NSColor::whiteColor() : NSColor::colorWithCalibratedWhite(0.8, 1);
    EtchedTextFieldCell::_drawUnderEtchedText(_backStr, floorRect(_backStrRect), text, shadow);
}

// The key photo, title and date of the one event shown, and its show/hide link.
void KRDetailHeaderView::drawSingleEvent() {
    if (KREventView *grid = windowEventView()) {
        _firstKey = grid->firstEventKey();
        _lastKey = grid->lastEventKey();
    }
    const KREventDisplayData data = displayDataForEventKey(_singleEventKey);
    _titleColor = data.untitled ? colorOf(_revealAttrs) : colorOf(_titleAttrs);
    _unionRect = drawPhoto(data.keyPhoto, data.title, data.date, _maxCenterRect, true, false, &_titleRect, false);
    bool showing = false;
    const int32_t hidden = concealedCount(&showing);
    if (hidden == 0) return;
    _showReveal = true;
    const Ref<NSDictionary> &attrs = _hiliteReveal ? _hiliteRevealAttrs : _revealAttrs;
    Ref<NSString> text = StringUtil::localizedCountString(showing ? "HideHiddenForEvent"_ns : "ShowHiddenForEvent"_ns,
                                                          uint64_t(hidden));
    EtchedTextFieldCell::_drawUnderEtchedText(NSAttributedString::attributedStringWithString(text, attrs),
                                              _actualRevealRect, colorOf(attrs), NSColor::colorWithCalibratedWhite(0.8, 1));
}

void KRDetailHeaderView::drawArrows(bool magnifierActive) {
    const bool nextOff = magnifierActive || _singleEventKey == _lastKey;
    const bool prevOff = magnifierActive || _singleEventKey == _firstKey;
    const Ref<NSImage> &next = nextOff ? _nextD : _hiliteNext ? _nextP : _nextN;
    const Ref<NSImage> &prev = prevOff ? _prevD : _hilitePrev ? _prevP : _prevN;
    if (next) next->drawAtPoint(_nextRect.origin, NSZeroRect, NSCompositeSourceOver, 1);
    if (prev) prev->drawAtPoint(_prevRect.origin, NSZeroRect, NSCompositeSourceOver, 1);
}

void KRDetailHeaderView::drawRect(NSRect) {
    loadArt();
    KRMagnifierHost *magnifier = KRMagnifierHost::magnifier();
    const bool magnifierActive = magnifier && magnifier->isActive();
    if (_bgArt) _bgArt->drawInRect(bounds(), NSZeroRect, NSCompositeSourceOver, 1);
    drawBackButton(magnifierActive);
    _singleEventKey = kNoEvent;
    _showReveal = false;
    if (!_album) return;
    CGContextRef ctx = currentPort();
    if (ctx) CGContextSetShouldSmoothFonts(ctx, false);
    AlbumMgr *mgr = albumMgrOf(_album.get());
    Ref<DBKeyMgr> events = mgr ? mgr->eventKeysInDetailAlbum(_album.get()) : nullptr;
    _showNextPrev = events && events->count() == 1;
    if (_showNextPrev) {
        _singleEventKey = events->keyAtIndex(0);
        drawSingleEvent();
    } else {
        _unionRect = drawPhoto(nullptr, _mainString, _subString, _maxCenterRect, true, false, nullptr, false);
    }
    if (ctx) CGContextSetShouldSmoothFonts(ctx, true);
    if (_showNextPrev) drawArrows(magnifierActive);
}
