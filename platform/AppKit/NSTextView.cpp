#include "platform/AppKit/NSTextView.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSClipView.h"
#include "platform/AppKit/NSCursor.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Graphics/KRText.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

KR_DEFINE_CLASS(NSTextStorage, NSMutableAttributedString)
KR_DEFINE_CLASS(NSTextContainer, NSObject)
KR_DEFINE_CLASS(NSLayoutManager, NSObject)
KR_DEFINE_CLASS(NSTextView, NSView)

KR_METHODS(NSTextView) {
    cls.addMethod("insertNewline:", &NSTextView::insertNewline);
    cls.addMethod("insertTab:", &NSTextView::insertTab);
    cls.addMethod("insertBacktab:", &NSTextView::insertBacktab);
    cls.addMethod("deleteBackward:", &NSTextView::deleteBackward);
    cls.addMethod("deleteForward:", &NSTextView::deleteForward);
    cls.addMethod("moveLeft:", &NSTextView::moveLeft);
    cls.addMethod("moveRight:", &NSTextView::moveRight);
    cls.addMethod("moveUp:", &NSTextView::moveUp);
    cls.addMethod("moveDown:", &NSTextView::moveDown);
    cls.addMethod("moveLeftAndModifySelection:", &NSTextView::moveLeftAndModifySelection);
    cls.addMethod("moveRightAndModifySelection:", &NSTextView::moveRightAndModifySelection);
    cls.addMethod("moveUpAndModifySelection:", &NSTextView::moveUpAndModifySelection);
    cls.addMethod("moveDownAndModifySelection:", &NSTextView::moveDownAndModifySelection);
    cls.addMethod("moveToBeginningOfDocument:", &NSTextView::moveToBeginningOfDocument);
    cls.addMethod("moveToEndOfDocument:", &NSTextView::moveToEndOfDocument);
    cls.addMethod("moveToBeginningOfDocumentAndModifySelection:",
                  &NSTextView::moveToBeginningOfDocumentAndModifySelection);
    cls.addMethod("moveToEndOfDocumentAndModifySelection:", &NSTextView::moveToEndOfDocumentAndModifySelection);
    cls.addMethod("selectAll:", &NSTextView::selectAll);
    cls.addMethod("copy:", &NSTextView::copy);
    cls.addMethod("cut:", &NSTextView::cut);
    cls.addMethod("paste:", &NSTextView::paste);
    cls.addMethod("cancelOperation:", &NSTextView::cancelOperation);
}

namespace {
// How editing ended (the platform's text movement codes).
enum { kMovementReturn = 0x10, kMovementTab = 0x11, kMovementBacktab = 0x12 };

bool isHighSurrogate(char16_t c) { return (c & 0xFC00) == 0xD800; }
bool isLowSurrogate(char16_t c) { return (c & 0xFC00) == 0xDC00; }

// The commands of the keys without Command: key, with Shift, command.
struct KeyCommand {
    unichar key;
    bool shift;
    const char *command;
};
constexpr KeyCommand kKeyCommands[] = {
    {NSCarriageReturnCharacter, false, "insertNewline:"},
    {NSCarriageReturnCharacter, true, "insertNewline:"},
    {NSEnterCharacter, false, "insertNewline:"},
    {NSNewlineCharacter, false, "insertNewline:"},
    {NSTabCharacter, false, "insertTab:"},
    {NSTabCharacter, true, "insertBacktab:"},
    {NSBackTabCharacter, false, "insertBacktab:"},
    {NSBackTabCharacter, true, "insertBacktab:"},
    {NSBackspaceCharacter, false, "deleteBackward:"},
    {NSDeleteCharacter, false, "deleteBackward:"},
    {NSDeleteFunctionKey, false, "deleteForward:"},
    {KREscapeCharacter, false, "cancelOperation:"},
    {NSLeftArrowFunctionKey, false, "moveLeft:"},
    {NSRightArrowFunctionKey, false, "moveRight:"},
    {NSUpArrowFunctionKey, false, "moveUp:"},
    {NSDownArrowFunctionKey, false, "moveDown:"},
    {NSLeftArrowFunctionKey, true, "moveLeftAndModifySelection:"},
    {NSRightArrowFunctionKey, true, "moveRightAndModifySelection:"},
    {NSUpArrowFunctionKey, true, "moveUpAndModifySelection:"},
    {NSDownArrowFunctionKey, true, "moveDownAndModifySelection:"},
    {NSHomeFunctionKey, false, "moveToBeginningOfDocument:"},
    {NSEndFunctionKey, false, "moveToEndOfDocument:"},
    {NSHomeFunctionKey, true, "moveToBeginningOfDocumentAndModifySelection:"},
    {NSEndFunctionKey, true, "moveToEndOfDocumentAndModifySelection:"},
};

// The commands of Command with a key (Shift-Command as the capital).
constexpr KeyCommand kCommandKeys[] = {
    {'a', false, "selectAll:"}, {'c', false, "copy:"}, {'x', false, "cut:"},  {'v', false, "paste:"},
    {'z', false, "undo:"},      {'z', true, "redo:"},  {'Z', true, "redo:"},
};

const char *commandForKey(const KeyCommand *table, size_t count, unichar key, bool shift) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].key == key && table[i].shift == shift) return table[i].command;
    return nullptr;
}

size_t utf8Length(char16_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; }
}  // namespace

// -- Text storage --------------------------------------------------------------------------------

void NSTextStorage::setAttributes(const Ref<NSDictionary> &attributes, NSRange range) {
    NSMutableAttributedString::setAttributes(attributes, range);
    edited();
}

void NSTextStorage::addAttribute(const Ref<NSString> &name, const id &value, NSRange range) {
    NSMutableAttributedString::addAttribute(name, value, range);
    edited();
}

void NSTextStorage::addAttributes(const Ref<NSDictionary> &attributes, NSRange range) {
    NSMutableAttributedString::addAttributes(attributes, range);
    edited();
}

void NSTextStorage::removeAttribute(const Ref<NSString> &name, NSRange range) {
    NSMutableAttributedString::removeAttribute(name, range);
    edited();
}

void NSTextStorage::replaceCharactersInRange(NSRange range, const Ref<NSString> &string) {
    NSMutableAttributedString::replaceCharactersInRange(range, string);
    edited();
}

void NSTextStorage::replaceCharactersInRange(NSRange range, const Ref<NSAttributedString> &text) {
    NSMutableAttributedString::replaceCharactersInRange(range, text);
    edited();
}

void NSTextStorage::appendAttributedString(const Ref<NSAttributedString> &text) {
    replaceCharactersInRange(NSMakeRange(length(), 0), text);
}

void NSTextStorage::setAttributedString(const Ref<NSAttributedString> &text) {
    replaceCharactersInRange(NSMakeRange(0, length()), text);
}

void NSTextStorage::endEditing() {
    if (mEditingDepth > 0 && --mEditingDepth == 0 && mChanged) edited();
}

void NSTextStorage::edited() {
    mChanged = true;
    if (mEditingDepth > 0) return;
    mChanged = false;
    if (NSTextView *view = mTextView.get()) view->storageEdited();
}

// -- Container and layout manager ---------------------------------------------------------------

void NSTextContainer::setContainerSize(NSSize size) {
    mSize = size;
    if (NSTextView *view = mTextView.get()) view->invalidateLayout();
}

void NSTextContainer::setLineFragmentPadding(CGFloat padding) {
    mPadding = padding;
    if (NSTextView *view = mTextView.get()) view->invalidateLayout();
}

void NSLayoutManager::ensureLayoutForTextContainer(NSTextContainer *) {
    if (NSTextView *view = mTextView.get()) view->textLayout().size();
}

NSRect NSLayoutManager::usedRectForTextContainer(NSTextContainer *container) {
    NSTextView *view = mTextView.get();
    if (!view) return NSZeroRect;
    CGSize size = view->textLayout().size();
    CGFloat padding = container ? container->lineFragmentPadding() : 0;
    return NSMakeRect(0, 0, size.width + 2 * padding, size.height);
}

NSRect NSLayoutManager::lineFragmentRectForGlyphAtIndex(NSUInteger index) {
    NSTextView *view = mTextView.get();
    if (!view) return NSZeroRect;
    CGRect caret = view->textLayout().caretRect(view->byteOffset(index));
    return NSMakeRect(0, caret.origin.y, view->layoutWidth() + 2 * view->textContainer()->lineFragmentPadding(),
                      caret.size.height);
}

NSPoint NSLayoutManager::locationForGlyphAtIndex(NSUInteger index) {
    NSTextView *view = mTextView.get();
    if (!view) return NSZeroPoint;
    KRTextLayout &layout = view->textLayout();
    CGRect caret = layout.caretRect(view->byteOffset(index));
    CGRect line = lineFragmentRectForGlyphAtIndex(index);
    CGFloat ascent = static_cast<CGFloat>(layout.firstBaseline());
    return NSMakePoint(caret.origin.x + view->textContainer()->lineFragmentPadding(), caret.origin.y - line.origin.y + ascent);
}

NSRect NSLayoutManager::inkRectForGlyphAtIndex(NSUInteger index) {
    NSTextView *view = mTextView.get();
    if (!view || index >= view->mText.size()) return NSZeroRect;
    return view->inkRects()[index];
}

NSRect NSLayoutManager::boundingRectForGlyphRange(NSRange range, NSTextContainer *) {
    NSTextView *view = mTextView.get();
    if (!view) return NSZeroRect;
    size_t from = view->byteOffset(range.location), to = view->byteOffset(range.location + range.length);
    CGFloat padding = view->textContainer()->lineFragmentPadding();
    NSRect all = NSZeroRect;
    for (const KRTextLayout::GlyphBox &box : view->textLayout().glyphBoxes())
        if (box.byteIndex >= from && box.byteIndex < to) all = NSUnionRect(all, NSOffsetRect(box.logical, padding, 0));
    return all;
}

NSUInteger NSLayoutManager::characterIndexForPoint(NSPoint point) {
    NSTextView *view = mTextView.get();
    if (!view) return 0;
    CGFloat padding = view->textContainer()->lineFragmentPadding();
    return view->characterIndexOfByte(view->textLayout().indexAtPoint(CGPointMake(point.x - padding, point.y)));
}

// Each line's fragment, used part and glyphs: a line starts at the character
// nearest its left end and runs to the next line's start.
std::vector<NSLayoutManager::Line> NSLayoutManager::lines() {
    std::vector<Line> out;
    NSTextView *view = mTextView.get();
    if (!view) return out;
    KRTextLayout &layout = view->textLayout();
    CGFloat padding = view->textContainer()->lineFragmentPadding();
    CGFloat width = view->layoutWidth() + 2 * padding;
    for (const CGRect &r : layout.lineRects()) {
        NSUInteger start = view->characterIndexOfByte(layout.indexAtPoint(CGPointMake(-1e6, NSMidY(r))));
        if (!out.empty()) out.back().glyphs.length = start - out.back().glyphs.location;
        NSRect used = NSMakeRect(r.origin.x, r.origin.y, r.size.width + 2 * padding, r.size.height);
        out.push_back({NSMakeRect(0, r.origin.y, width, r.size.height), used, NSMakeRange(start, 0)});
    }
    if (!out.empty()) out.back().glyphs.length = view->mText.size() - out.back().glyphs.location;
    return out;
}

NSRange NSLayoutManager::glyphRangeForTextContainer(NSTextContainer *container) {
    CGFloat height = container ? container->containerSize().height : 1e7;
    NSRange range = NSMakeRange(0, 0);
    for (const Line &line : lines())
        if (NSMaxY(line.fragment) <= height + 0.5) range.length = NSMaxRange(line.glyphs);
    return range;
}

NSRect NSLayoutManager::lineFragmentRectForGlyphAtIndex(NSUInteger index, NSRange *effectiveRange) {
    for (const Line &line : lines())
        if (index < NSMaxRange(line.glyphs)) {
            if (effectiveRange) *effectiveRange = line.glyphs;
            return line.fragment;
        }
    if (effectiveRange) *effectiveRange = NSMakeRange(index, 0);
    return NSZeroRect;
}

NSRect NSLayoutManager::lineFragmentUsedRectForGlyphAtIndex(NSUInteger index, NSRange *effectiveRange) {
    for (const Line &line : lines())
        if (index < NSMaxRange(line.glyphs)) {
            if (effectiveRange) *effectiveRange = line.glyphs;
            return line.used;
        }
    if (effectiveRange) *effectiveRange = NSMakeRange(index, 0);
    return NSZeroRect;
}

// The logical boxes of a range's glyphs (container coordinates) and their union.
NSRect NSLayoutManager::glyphBoxes(NSRange range, std::vector<NSRect> *boxes) {
    NSTextView *view = mTextView.get();
    if (!view) return NSZeroRect;
    size_t from = view->byteOffset(range.location), to = view->byteOffset(NSMaxRange(range));
    CGFloat padding = view->textContainer()->lineFragmentPadding();
    NSRect all = NSZeroRect;
    for (const KRTextLayout::GlyphBox &box : view->textLayout().glyphBoxes()) {
        if (box.byteIndex < from || box.byteIndex >= to) continue;
        NSRect r = NSOffsetRect(box.logical, padding, 0);
        if (boxes) boxes->push_back(r);
        all = NSUnionRect(all, r);
    }
    return all;
}

void NSLayoutManager::drawBackgroundForGlyphRange(NSRange range, NSPoint origin) {
    NSTextView *view = mTextView.get();
    if (!view) return;
    NSTextStorage *storage = view->textStorage();
    NSUInteger end = std::min<NSUInteger>(NSMaxRange(range), storage->length());
    for (NSUInteger at = range.location; at < end;) {
        NSRange run;
        auto colour = kr_cast<NSColor>(storage->attributeAtIndex(NSBackgroundColorAttributeName.str(), at, &run));
        NSRange part = NSIntersectionRange(run, NSMakeRange(at, end - at));
        at = std::max(at + 1, NSMaxRange(run));
        if (!colour) continue;
        std::vector<NSRect> boxes;
        glyphBoxes(part, &boxes);
        colour->setFill();
        for (const NSRect &b : boxes) NSRectFill(NSOffsetRect(b, origin.x, origin.y));
    }
}

void NSLayoutManager::drawGlyphsForGlyphRange(NSRange range, NSPoint origin) {
    NSTextView *view = mTextView.get();
    CGContextRef port = KRCurrentGraphicsPort();
    if (!view || !port || range.length == 0) return;
    std::vector<NSRect> boxes;
    glyphBoxes(range, &boxes);
    if (boxes.empty()) return;
    CGContextSaveGState(port);
    std::vector<CGRect> clip;
    for (const NSRect &b : boxes) clip.push_back(NSOffsetRect(b, origin.x, origin.y));
    CGContextClipToRects(port, clip.data(), clip.size());
    CGFloat padding = view->textContainer()->lineFragmentPadding();
    Ref<NSGraphicsContext> context = NSGraphicsContext::currentContext();
    view->makeLayout(false)->drawAtPoint(port, CGPointMake(origin.x + padding, origin.y), context && context->isFlipped());
    CGContextRestoreGState(port);
}

// -- Set-up and look ---------------------------------------------------------------------------------

NSTextView::NSTextView() { setUp(); }
NSTextView::NSTextView(NSRect frame) : NSView(frame) { setUp(); }
NSTextView::~NSTextView() = default;

void NSTextView::setUp() {
    mFont = NSFont::userFontOfSize(12);
    mTextColor = NSColor::blackColor();
    mBackgroundColor = NSColor::whiteColor();
    mInsertionPointColor = NSColor::blackColor();
    mSelectionColor = kr::look::accentLight();
    mContainer = makeRef<NSTextContainer>();
    mContainer->mTextView = this;
    mLayoutManager = makeRef<NSLayoutManager>();
    mLayoutManager->mTextView = this;
    mStorage = makeRef<NSTextStorage>();
    mStorage->mTextView = this;
    mTypingAttributes = NSDictionary::dictionaryWithObjectsAndKeys(mFont, NSFontAttributeName.str(), mTextColor,
                                                                   NSForegroundColorAttributeName.str());
    mMinSize = frame().size;
    registerForDraggedTypes(NSArray::arrayWithObject(NSStringPboardType.str()));
}

Ref<NSString> NSTextView::string() const { return NSString::stringWithUTF16(mText); }

void NSTextView::setString(const Ref<NSString> &text) {
    setAttributedString(NSAttributedString::attributedStringWithString(text ? text : NSString::string(),
                                                                       mTypingAttributes));
}

Ref<NSAttributedString> NSTextView::attributedString() const { return kr_cast<NSAttributedString>(mStorage->copy()); }

void NSTextView::setAttributedString(const Ref<NSAttributedString> &text) {
    mStorage->setAttributedString(text ? text : NSAttributedString::attributedStringWithString(NSString::string()));
    mAnchor = mCaret = mText.size();
    mTypingUndoRegistered = false;
    mTypingWordEnd = NSNotFound;
    sizeToFit();
}

void NSTextView::storageEdited() {
    mText = mStorage->string()->utf16();
    mMisspellingsValid = false;
    mAnchor = clampedIndex(mAnchor);
    mCaret = clampedIndex(mCaret);
    invalidateLayout();
    if (window()) window()->invalidateCursorRectsForView(this);
}

void NSTextView::dropAttributes() {
    NSRange all = NSMakeRange(0, mStorage->length());
    mStorage->beginEditing();
    mStorage->removeAttribute(NSLinkAttributeName.str(), all);
    mStorage->removeAttribute(NSCursorAttributeName.str(), all);
    mStorage->endEditing();
}

void NSTextView::setTypingAttributes(const Ref<NSDictionary> &attributes) {
    mTypingAttributes = attributes ? NSDictionary::dictionaryWithDictionary(attributes) : NSDictionary::dictionary();
}

void NSTextView::takeTypingAttributesFromText() {
    if (mText.empty()) return;
    NSRange r = selectedRange();
    NSUInteger at = r.length > 0 || r.location == 0 ? r.location : r.location - 1;
    auto attrs = NSMutableDictionary::dictionaryWithDictionary(
        mStorage->attributesAtIndex(std::min<NSUInteger>(at, mText.size() - 1), nullptr));
    attrs->removeObjectForKey(NSLinkAttributeName.str());
    attrs->removeObjectForKey(NSCursorAttributeName.str());
    mTypingAttributes = attrs;
}

// Characters without a font or colour of their own show in the view's.
Ref<NSDictionary> NSTextView::displayAttributes(const Ref<NSDictionary> &attributes) const {
    auto shown = NSMutableDictionary::dictionaryWithDictionary(attributes);
    if (!shown->objectForKey(NSFontAttributeName.str())) shown->setObject(mFont, NSFontAttributeName.str());
    if (!shown->objectForKey(NSForegroundColorAttributeName.str()))
        shown->setObject(mTextColor, NSForegroundColorAttributeName.str());
    return shown;
}

void NSTextView::setFont(const Ref<NSFont> &font) {
    if (!font) return;
    mFont = font;
    auto typing = NSMutableDictionary::dictionaryWithDictionary(mTypingAttributes);
    typing->setObject(font, NSFontAttributeName.str());
    mTypingAttributes = typing;
    if (mStorage->length()) mStorage->addAttribute(NSFontAttributeName.str(), font, NSMakeRange(0, mStorage->length()));
    invalidateLayout();
}

void NSTextView::setTextColor(const Ref<NSColor> &color) {
    mTextColor = color ? color : NSColor::blackColor();
    auto typing = NSMutableDictionary::dictionaryWithDictionary(mTypingAttributes);
    typing->setObject(mTextColor, NSForegroundColorAttributeName.str());
    mTypingAttributes = typing;
    if (mStorage->length())
        mStorage->addAttribute(NSForegroundColorAttributeName.str(), mTextColor, NSMakeRange(0, mStorage->length()));
    invalidateLayout();
}

void NSTextView::setBackgroundColor(const Ref<NSColor> &color) {
    mBackgroundColor = color;
    setNeedsDisplay(true);
}

void NSTextView::setDrawsBackground(bool flag) {
    mDrawsBackground = flag;
    setNeedsDisplay(true);
}

void NSTextView::setAlignment(NSTextAlignment alignment) {
    mAlignment = alignment;
    invalidateLayout();
}

void NSTextView::setDefaultParagraphStyle(const Ref<NSParagraphStyle> &style) {
    mParagraphStyle = style ? kr_cast<NSParagraphStyle>(style->copy()) : nullptr;
    invalidateLayout();
    sizeToFit();
}

void NSTextView::setEditable(bool flag) {
    mEditable = flag;
    // Only an editable view takes dropped text; others leave drops to the views under them.
    Ref<NSArray> types = registeredDraggedTypes();
    auto kept = NSMutableArray::arrayWithArray(types ? types : NSArray::array());
    kept->removeObject(NSStringPboardType.str());
    if (flag) kept->addObject(NSStringPboardType.str());
    unregisterDraggedTypes();
    if (kept->count()) registerForDraggedTypes(kept);
    setNeedsDisplay(true);
}

void NSTextView::setTextContainerInset(NSSize inset) {
    mInset = inset;
    invalidateLayout();
}

// The container sits at the bounds' origin, moved by the inset: a view whose
// bounds do not start at zero still shows its text inside them.
NSPoint NSTextView::textContainerOrigin() {
    const NSRect b = NSView::bounds();
    return NSMakePoint(NSMinX(b) + mInset.width, NSMinY(b) + mInset.height);
}

void NSTextView::resetCursorRects() {
    if (isSelectable()) addCursorRect(visibleRect(), NSCursor::IBeamCursor());
    // Added after the I-beam, so they win over it.
    NSRange run{0, 0};
    for (NSUInteger i = 0; i < mText.size(); i = std::max(i + 1, run.location + run.length)) {
        Ref<NSCursor> cursor = kr_cast<NSCursor>(mStorage->attributeAtIndex(NSCursorAttributeName.str(), i, &run));
        if (cursor) addCursorRect(NSIntersectionRect(glyphRectInView(run), visibleRect()), cursor.get());
    }
}

NSRect NSTextView::glyphRectInView(NSRange range) {
    NSPoint o = textContainerOrigin();
    return NSOffsetRect(layoutManager()->boundingRectForGlyphRange(range, mContainer.get()), o.x, o.y);
}

id NSTextView::linkAtPoint(NSPoint p, NSUInteger *charIndex) {
    NSUInteger near = characterIndexForPoint(p);
    // The index is the nearer edge of a glyph: the glyph is this one or the one before.
    for (NSUInteger i : {near, near - 1}) {
        if (i >= mText.size() || !NSPointInRect(p, glyphRectInView(NSMakeRange(i, 1)))) continue;
        *charIndex = i;
        return mStorage->attributeAtIndex(NSLinkAttributeName.str(), i, nullptr);
    }
    return nullptr;
}

namespace {
// The text of a link value (a URL or a string; nil for others).
Ref<NSString> linkText(const id &link) {
    if (Ref<NSURL> url = kr_cast<NSURL>(link)) return url->absoluteString();
    return kr_cast<NSString>(link);
}

bool opensWithoutAsking(const std::string &url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}
}  // namespace

bool NSTextView::clickedOnLink(id link, NSUInteger charIndex) {
    if (NSTextViewDelegate *d = textDelegate(); d && d->textViewClickedOnLinkAtIndex(this, link, charIndex)) return true;
    Ref<NSString> text = linkText(link);
    if (!text || !opensWithoutAsking(text->UTF8String())) return false;
    return NSWorkspace::sharedWorkspace()->openURL(text);
}

// -- Layout ------------------------------------------------------------------------------------------------

CGFloat NSTextView::layoutWidth() const {
    CGFloat container = mContainer->widthTracksTextView() ? bounds().size.width - 2 * mInset.width
                                                         : mContainer->containerSize().width;
    return std::max<CGFloat>(1, container - 2 * mContainer->lineFragmentPadding());
}

void NSTextView::invalidateLayout() {
    mLayout.reset();
    mHasInkRects = false;
    setNeedsDisplay(true);
}

KRTextLayout &NSTextView::textLayout() {
    CGFloat width = layoutWidth();
    if (mLayout && mLayoutWidth == width) return *mLayout;
    mLayout = makeLayout(true);
    mLayoutWidth = width;
    mHasInkRects = false;
    return *mLayout;
}

// One walk over the glyph clusters for the whole text: a character takes the
// ink of the first cluster that starts at its byte (a character inside a
// cluster, none); the byte of the low half of a surrogate pair is the one
// after the pair, as `byteOffset` counts it.
const std::vector<NSRect> &NSTextView::inkRects() {
    KRTextLayout &layout = textLayout();
    if (mHasInkRects) return mInkRects;
    const std::vector<KRTextLayout::GlyphBox> boxes = layout.glyphBoxes();
    // The first cluster at each byte, by byte.
    size_t end = 0;
    for (const KRTextLayout::GlyphBox &box : boxes) end = std::max(end, box.byteIndex + 1);
    std::vector<size_t> firstAt(end, boxes.size());
    for (size_t k = boxes.size(); k-- > 0;) firstAt[boxes[k].byteIndex] = k;
    const CGFloat padding = mContainer->lineFragmentPadding();
    const char *mask = maskCharacter();
    mInkRects.assign(mText.size(), NSZeroRect);
    size_t bytes = 0;
    auto take = [&](NSUInteger i) {
        if (bytes >= firstAt.size() || firstAt[bytes] == boxes.size()) return;
        const CGRect ink = boxes[firstAt[bytes]].ink;
        if (ink.size.width > 0 && ink.size.height > 0) mInkRects[i] = NSOffsetRect(ink, padding, 0);
    };
    for (NSUInteger i = 0; i < mText.size(); ++i) {
        take(i);
        const bool pair = isHighSurrogate(mText[i]) && i + 1 < mText.size() && isLowSurrogate(mText[i + 1]);
        bytes += mask ? std::strlen(mask) : pair ? 4 : utf8Length(mText[i]);
        if (pair) take(++i);
    }
    mHasInkRects = true;
    return mInkRects;
}

std::unique_ptr<KRTextLayout> NSTextView::makeLayout(bool backgrounds) {
    std::vector<KRTextRun> runs;
    for (NSUInteger at = 0; at < mText.size();) {
        NSRange r;
        Ref<NSDictionary> attrs = displayAttributes(mStorage->attributesAtIndex(at, &r));
        runs.push_back(KRTextRunForAttributes(utf8Of(r), attrs));
        runs.back().hasBackground &= backgrounds;
        at = std::max(at + 1, NSMaxRange(r));
    }
    if (runs.empty()) runs.push_back(KRTextRunForAttributes(std::string(), displayAttributes(mTypingAttributes)));
    auto own = mText.empty() ? nullptr
                             : kr_cast<NSParagraphStyle>(mStorage->attributeAtIndex(NSParagraphStyleAttributeName.str(), 0, nullptr));
    KRParagraphStyle style = own ? own->textStyle() : mParagraphStyle ? mParagraphStyle->textStyle() : KRParagraphStyle();
    if (!own) style.alignment = static_cast<KRTextAlignment>(mAlignment);
    auto layout = std::make_unique<KRTextLayout>(std::move(runs), style);
    layout->setWidth(layoutWidth());
    return layout;
}

NSPoint NSTextView::layoutOrigin() {
    NSPoint o = textContainerOrigin();
    return NSMakePoint(o.x + mContainer->lineFragmentPadding(), o.y);
}

std::string NSTextView::utf8() const { return utf8Of(NSMakeRange(0, mText.size())); }

std::string NSTextView::utf8Of(NSRange range) const {
    const char *mask = maskCharacter();
    NSUInteger end = std::min<NSUInteger>(NSMaxRange(range), mText.size());
    if (!mask) return NSString::stringWithUTF16(mText.substr(range.location, end - range.location))->UTF8String();
    std::string masked;
    for (NSUInteger i = range.location; i < end; i += isHighSurrogate(mText[i]) && i + 1 < end ? 2 : 1) masked += mask;
    return masked;
}

size_t NSTextView::byteOffset(NSUInteger index) const {
    size_t bytes = 0;
    for (NSUInteger i = 0; i < std::min<NSUInteger>(index, mText.size()); ++i) {
        bool pair = isHighSurrogate(mText[i]) && i + 1 < mText.size() && isLowSurrogate(mText[i + 1]);
        bytes += maskCharacter() ? std::strlen(maskCharacter()) : pair ? 4 : utf8Length(mText[i]);
        i += pair ? 1 : 0;
    }
    return bytes;
}

NSUInteger NSTextView::characterIndexOfByte(size_t byte) const {
    size_t bytes = 0;
    NSUInteger i = 0;
    while (i < mText.size() && bytes < byte) {
        bool pair = isHighSurrogate(mText[i]) && i + 1 < mText.size() && isLowSurrogate(mText[i + 1]);
        bytes += maskCharacter() ? std::strlen(maskCharacter()) : pair ? 4 : utf8Length(mText[i]);
        i += pair ? 2 : 1;
    }
    return i;
}

NSUInteger NSTextView::clampedIndex(NSUInteger index) const {
    index = std::min<NSUInteger>(index, mText.size());
    // Never between the halves of a surrogate pair.
    if (index > 0 && index < mText.size() && isLowSurrogate(mText[index]) && isHighSurrogate(mText[index - 1])) --index;
    return index;
}

NSRect NSTextView::firstRectForCharacterIndex(NSUInteger index) {
    CGRect caret = textLayout().caretRect(byteOffset(index));
    NSPoint o = layoutOrigin();
    return NSMakeRect(o.x + caret.origin.x, o.y + caret.origin.y, 1, caret.size.height);
}

NSUInteger NSTextView::characterIndexForPoint(NSPoint p) {
    NSPoint o = layoutOrigin();
    // Above the text: its start; below it: its end.
    if (p.y < o.y) return 0;
    if (p.y >= o.y + textLayout().size().height) return mText.size();
    return characterIndexOfByte(textLayout().indexAtPoint(CGPointMake(p.x - o.x, p.y - o.y)));
}

void NSTextView::sizeToFit() {
    if (!mVerticallyResizable) return;
    NSPoint o = textContainerOrigin();
    CGFloat height = std::ceil(static_cast<CGFloat>(textLayout().size().height) + o.y + mInset.height);
    height = std::min(std::max(height, mMinSize.height), mMaxSize.height);
    if (auto *clip = kr_cast<NSClipView>(superview())) height = std::max(height, clip->bounds().size.height);
    if (height != frame().size.height) _setFrameSize(NSMakeSize(frame().size.width, height), true);
}

void NSTextView::_setFrameSize(NSSize size, bool forceScroll) {
    setFrameSize(size);
    if (forceScroll) scrollRangeToVisible(selectedRange());
}

void NSTextView::setFrame(NSRect frame) {
    NSView::setFrame(frame);
    if (mLayout && mLayoutWidth != layoutWidth()) invalidateLayout();
}

void NSTextView::scrollRangeToVisible(NSRange range) {
    auto *clip = kr_cast<NSClipView>(superview());
    if (!clip) return;
    NSRect target = firstRectForCharacterIndex(range.location + range.length);
    NSRect visible = clip->documentVisibleRect();
    NSPoint origin = visible.origin;
    if (NSMaxY(target) > NSMaxY(visible)) origin.y = NSMaxY(target) - visible.size.height;
    if (target.origin.y < origin.y) origin.y = target.origin.y;
    if (origin.y != visible.origin.y) clip->scrollToPoint(clip->constrainScrollPoint(origin));
}

// -- Selection -------------------------------------------------------------------------------------------

NSRange NSTextView::selectedRange() const {
    NSUInteger a = std::min(mAnchor, mCaret), b = std::max(mAnchor, mCaret);
    return NSMakeRange(a, b - a);
}

void NSTextView::setSelectedRange(NSRange range) { setSelectedRange(range, NSSelectionAffinityDownstream, false); }

void NSTextView::setSelectedRange(NSRange range, NSSelectionAffinity, bool) {
    NSUInteger start = clampedIndex(range.location);
    NSUInteger end = clampedIndex(range.length > mText.size() ? mText.size() : range.location + range.length);
    mAnchor = start;
    mCaret = std::max(start, end);
    mTypingUndoRegistered = false;
    selectionChanged();
}

void NSTextView::selectionChanged() {
    if (mTypingWordEnd != NSNotFound) {
        mTypingWordEnd = NSNotFound;
        spellingChanged();
    }
    takeTypingAttributesFromText();
    setNeedsDisplay(true);
    postNotification(NSTextViewDidChangeSelectionNotification);
}

void NSTextView::moveCaretTo(NSUInteger index, bool extend) {
    NSRange before = selectedRange();
    mCaret = clampedIndex(index);
    if (!extend) mAnchor = mCaret;
    mTypingUndoRegistered = false;
    scrollRangeToVisible(NSMakeRange(mCaret, 0));
    if (!NSEqualRanges(before, selectedRange()) || !extend) selectionChanged();
}

void NSTextView::moveVertically(int lines, bool extend) {
    NSRect caret = firstRectForCharacterIndex(mCaret);
    if (mGoalX < 0) mGoalX = caret.origin.x;
    CGFloat y = lines < 0 ? caret.origin.y - 1 : NSMaxY(caret) + 1;
    CGFloat goal = mGoalX;
    moveCaretTo(characterIndexForPoint(NSMakePoint(mGoalX, y)), extend);
    mGoalX = goal;
}

// -- Editing ------------------------------------------------------------------------------------------------

NSTextViewDelegate *NSTextView::textDelegate() const { return dynamic_cast<NSTextViewDelegate *>(mDelegate.get()); }

bool NSTextView::shouldChangeTextInRange(NSRange range, const Ref<NSString> &replacement) {
    if (!mEditable) return false;
    NSTextViewDelegate *d = textDelegate();
    if (!mEditing) {
        if (d && !d->textShouldBeginEditing(this)) return false;
        mEditing = true;
        postNotification(NSTextDidBeginEditingNotification);
        d = textDelegate();
    }
    return !d || d->textViewShouldChangeTextInRange(this, range, replacement.get());
}

void NSTextView::replaceCharactersInRange(NSRange range, const Ref<NSString> &text) {
    replaceCharactersInRange(range, NSAttributedString::attributedStringWithString(text ? text : NSString::string(),
                                                                                  mTypingAttributes));
}

void NSTextView::replaceCharactersInRange(NSRange range, const Ref<NSAttributedString> &text) {
    NSUInteger start = clampedIndex(range.location);
    NSUInteger end = std::max(start, clampedIndex(range.location + std::min<NSUInteger>(range.length, mText.size())));
    Ref<NSAttributedString> with = text ? text : NSAttributedString::attributedStringWithString(NSString::string());
    mStorage->beginEditing();
    mStorage->replaceCharactersInRange(NSMakeRange(start, end - start), with);
    dropAttributes();
    mStorage->endEditing();
    mAnchor = mCaret = start + with->length();
}

void NSTextView::didChangeText() {
    sizeToFit();
    setNeedsDisplay(true);
    postNotification(NSTextDidChangeNotification);
}

void NSTextView::replaceSelectionWith(const std::u16string &text) {
    replaceSelectionWith(NSAttributedString::attributedStringWithString(NSString::stringWithUTF16(text), mTypingAttributes));
}

void NSTextView::replaceSelectionWith(const Ref<NSAttributedString> &text) {
    Ref<NSTextView> keep(this);
    NSRange range = selectedRange();
    Ref<NSString> replacement = text->string();
    std::u16string before = mText;
    if (!shouldChangeTextInRange(range, replacement)) {
        // A delegate that put text of its own in the change's place took it.
        if (mText == before) NSBeep();
        return;
    }
    registerTypingUndo();
    replaceCharactersInRange(range, text);
    mGoalX = -1;
    didChangeText();
    scrollRangeToVisible(selectedRange());
}

void NSTextView::registerTypingUndo() {
    if (mTypingUndoRegistered) return;
    registerUndoStep("Typing"_ns);
}

void NSTextView::registerUndoStep(const Ref<NSString> &actionName) {
    NSUndoManager *manager = mAllowsUndo ? undoManager() : nullptr;
    if (!manager) return;
    mTypingUndoRegistered = true;
    KRWeak<NSTextView> weak(this);
    Ref<NSAttributedString> before = attributedString();
    NSRange selection = selectedRange();
    manager->registerUndo(this, [weak, before, selection] {
        if (Ref<NSTextView> view = weak.strong()) view->restoreState(before, selection);
    });
    manager->setActionName(actionName);
}

void NSTextView::restoreState(const Ref<NSAttributedString> &text, NSRange selection) {
    // Undoing registers the way back (redo) as a step of its own.
    mTypingUndoRegistered = false;
    registerTypingUndo();
    mStorage->beginEditing();
    mStorage->setAttributedString(text);
    dropAttributes();
    mStorage->endEditing();
    mAnchor = clampedIndex(selection.location);
    mCaret = clampedIndex(selection.location + selection.length);
    mTypingUndoRegistered = false;
    didChangeText();
    selectionChanged();
}

void NSTextView::insertText(const id &text) {
    if (auto *styled = kr_cast<NSAttributedString>(text.get())) {
        if (styled->length()) replaceSelectionWith(Ref<NSAttributedString>(styled));
        return;
    }
    auto *string = kr_cast<NSString>(text.get());
    if (!string || string->length() == 0) return;
    const std::u16string typed = mQuoteSubstitution ? substitutingQuotes(string->utf16()) : string->utf16();
    replaceSelectionWith(typed);
    noteTypedText(typed);
}

void NSTextView::doCommandBySelector(SEL command) {
    Ref<NSTextView> keep(this);
    if (NSTextViewDelegate *d = textDelegate(); d && d->textViewDoCommandBySelector(this, command)) return;
    if (respondsToSelector(command)) performSelector(command, nullptr);
    else if (!NSApp || !NSApp->sendAction(command, nullptr, self())) NSBeep();
}

void NSTextView::endEditingWithMovement(int movement) {
    Ref<NSTextView> keep(this);
    mEditing = false;
    mTypingUndoRegistered = false;
    postNotification(NSTextDidEndEditingNotification,
                     NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(movement), NSTextMovementUserInfoKey.str()));
}

void NSTextView::postNotification(NSStringConstant name, const Ref<NSDictionary> &userInfo) {
    auto note = NSNotification::notificationWithName(name, self(), userInfo);
    if (NSTextViewDelegate *d = textDelegate()) {
        std::string n = note->name()->UTF8String();
        if (n == NSTextDidBeginEditingNotification.UTF8String()) d->textDidBeginEditing(note.get());
        else if (n == NSTextDidChangeNotification.UTF8String()) d->textDidChange(note.get());
        else if (n == NSTextDidEndEditingNotification.UTF8String()) d->textDidEndEditing(note.get());
        else d->textViewDidChangeSelection(note.get());
    }
    NSNotificationCenter::defaultCenter()->postNotification(note);
    if (std::string(name.UTF8String()) == NSTextDidEndEditingNotification.UTF8String()) textDidEndEditing(note.get());
}

// -- Commands -----------------------------------------------------------------------------------------------

void NSTextView::insertNewline(const id &) {
    if (mFieldEditor) endEditingWithMovement(kMovementReturn);
    else replaceSelectionWith(u"\n");
}

void NSTextView::insertTab(const id &) {
    if (mFieldEditor) endEditingWithMovement(kMovementTab);
    else replaceSelectionWith(u"\t");
}

void NSTextView::insertBacktab(const id &) {
    if (mFieldEditor) endEditingWithMovement(kMovementBacktab);
}

void NSTextView::deleteBackward(const id &) {
    if (selectedRange().length == 0) {
        if (mCaret == 0) return;
        mAnchor = clampedIndex(mCaret - 1);
    }
    replaceSelectionWith(u"");
    noteTypedText(u"");
}

void NSTextView::deleteForward(const id &) {
    if (selectedRange().length == 0) {
        if (mCaret >= mText.size()) return;
        NSUInteger next = mCaret + 1;
        if (next < mText.size() && isHighSurrogate(mText[mCaret])) ++next;
        mAnchor = next;
    }
    replaceSelectionWith(u"");
}

void NSTextView::moveLeft(const id &) {
    NSRange r = selectedRange();
    moveCaretTo(r.length ? r.location : (mCaret ? mCaret - 1 : 0), false);
}

void NSTextView::moveRight(const id &) {
    NSRange r = selectedRange();
    NSUInteger next = mCaret + 1 < mText.size() && isHighSurrogate(mText[mCaret]) ? mCaret + 2 : mCaret + 1;
    moveCaretTo(r.length ? NSMaxRange(r) : next, false);
}

void NSTextView::moveLeftAndModifySelection(const id &) { moveCaretTo(mCaret ? mCaret - 1 : 0, true); }
void NSTextView::moveRightAndModifySelection(const id &) {
    moveCaretTo(mCaret + 1 < mText.size() && isHighSurrogate(mText[mCaret]) ? mCaret + 2 : mCaret + 1, true);
}
void NSTextView::moveUp(const id &) { moveVertically(-1, false); }
void NSTextView::moveDown(const id &) { moveVertically(1, false); }
void NSTextView::moveUpAndModifySelection(const id &) { moveVertically(-1, true); }
void NSTextView::moveDownAndModifySelection(const id &) { moveVertically(1, true); }
void NSTextView::moveToBeginningOfDocument(const id &) { moveCaretTo(0, false); }
void NSTextView::moveToEndOfDocument(const id &) { moveCaretTo(mText.size(), false); }
void NSTextView::moveToBeginningOfDocumentAndModifySelection(const id &) { moveCaretTo(0, true); }
void NSTextView::moveToEndOfDocumentAndModifySelection(const id &) { moveCaretTo(mText.size(), true); }

void NSTextView::selectAll(const id &) {
    if (isSelectable()) setSelectedRange(NSMakeRange(0, mText.size()));
}

void NSTextView::copy(const id &) {
    NSRange r = selectedRange();
    if (r.length == 0 || maskCharacter()) return;
    KRSetPasteboardString(NSString::stringWithUTF16(mText.substr(r.location, r.length)));
}

void NSTextView::cut(const id &sender) {
    if (selectedRange().length == 0 || !mEditable || maskCharacter()) return;
    copy(sender);
    replaceSelectionWith(u"");
}

void NSTextView::paste(const id &) {
    Ref<NSString> text = KRPasteboardString();
    if (!mEditable || !text || text->length() == 0) return;
    std::u16string t = text->utf16();
    // A field editor holds one line.
    if (mFieldEditor) std::replace_if(t.begin(), t.end(), [](char16_t c) { return c == u'\n' || c == u'\r'; }, u' ');
    replaceSelectionWith(t);
}

// -- Events --------------------------------------------------------------------------------------------------

bool NSTextView::becomeFirstResponder() {
    setNeedsDisplay(true);
    return true;
}

bool NSTextView::resignFirstResponder() {
    Ref<NSTextView> keep(this);
    if (mEditing) endEditingWithMovement(0);
    setNeedsDisplay(true);
    return true;
}

void NSTextView::keyDown(NSEvent *event) {
    Ref<NSString> chars = event->charactersIgnoringModifiers();
    unichar c = chars && chars->length() ? chars->characterAtIndex(0) : 0;
    unsigned long flags = event->modifierFlags();
    bool shift = (flags & NSShiftKeyMask) != 0;
    if (flags & NSCommandKeyMask) {
        if (const char *command = commandForKey(kCommandKeys, std::size(kCommandKeys), c, shift))
            doCommandBySelector(SEL(command));
        else NSView::keyDown(event);
        return;
    }
    if (const char *command = commandForKey(kKeyCommands, std::size(kKeyCommands), c, shift)) {
        if (std::string(command).find("moveUp") == std::string::npos &&
            std::string(command).find("moveDown") == std::string::npos)
            mGoalX = -1;
        doCommandBySelector(SEL(command));
        return;
    }
    Ref<NSString> typed = event->characters();
    if (c >= 0xF700 && c <= 0xF8FF) return NSView::keyDown(event);
    if (!typed || typed->length() == 0 || typed->characterAtIndex(0) < 0x20) return NSView::keyDown(event);
    insertText(typed);
}

void NSTextView::mouseDown(NSEvent *event) {
    if (!isSelectable()) return NSView::mouseDown(event);
    Ref<NSTextView> keep(this);
    NSUInteger linkIndex = 0;
    const NSPoint at = viewPointForWindowPoint(event->locationInWindow());
    if (id link = linkAtPoint(at, &linkIndex)) {
        clickedOnLink(link, linkIndex);
        return;
    }
    if (window() && window()->firstResponder() != this && !hasFocus() && !window()->makeFirstResponder(this)) return;
    mGoalX = -1;
    const bool shift = (event->modifierFlags() & NSShiftKeyMask) != 0;
    if (!shift && event->clickCount() == 1 && pointIsOnSelection(at) && trackPressOnSelection(event)) return;
    NSUInteger anchor = shift ? mAnchor : NSNotFound;
    auto selectTo = [&](NSEvent *e, bool still) {
        NSUInteger index = characterIndexForPoint(viewPointForWindowPoint(e->locationInWindow()));
        if (anchor == NSNotFound) anchor = index;
        NSUInteger from = std::min(anchor, index);
        setSelectedRange(NSMakeRange(from, std::max(anchor, index) - from), NSSelectionAffinityDownstream, still);
    };
    selectTo(event, true);
    if (event->clickCount() >= 2) selectAll(nullptr);
    for (;;) {
        Ref<NSEvent> e = NSApplication::sharedApplication()->nextEventMatchingMask(
            NSLeftMouseDraggedMask | NSLeftMouseUpMask, KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
        if (!e || e->type() == NSLeftMouseUp) {
            if (e && event->clickCount() < 2) selectTo(e.get(), false);
            break;
        }
        autoscroll(e.get());
        selectTo(e.get(), true);
    }
    scrollRangeToVisible(NSMakeRange(mCaret, 0));
}

bool NSTextView::autoscroll(NSEvent *event) {
    auto *clip = kr_cast<NSClipView>(superview());
    return clip && clip->autoscroll(event);
}

bool NSTextView::hasFocus() const {
    NSWindow *w = window();
    if (!w) return false;
    // A field editor shows its caret while the control it edits in has the focus.
    if (auto *owner = dynamic_cast<NSView *>(w->firstResponder()); mFieldEditor && owner && owner != this &&
                                                                    isDescendantOf(owner))
        return true;
    return w->firstResponder() == this && w->isKeyWindow();
}

// -- Drawing -------------------------------------------------------------------------------------------------

void NSTextView::drawSelection() {
    NSRange r = selectedRange();
    NSPoint o = layoutOrigin();
    if (r.length) {
        size_t from = byteOffset(r.location), to = byteOffset(NSMaxRange(r));
        mSelectionColor->setFill();
        for (const KRTextLayout::GlyphBox &box : textLayout().glyphBoxes())
            if (box.byteIndex >= from && box.byteIndex < to) NSRectFill(NSIntegralRect(NSOffsetRect(box.logical, o.x, o.y)));
        return;
    }
    if (!hasFocus() || !mEditable) return;
    NSRect caret = firstRectForCharacterIndex(mCaret);
    mInsertionPointColor->setFill();
    NSRectFill(NSMakeRect(std::floor(caret.origin.x), caret.origin.y, 1, caret.size.height));
}

void NSTextView::drawDropCaret() {
    if (mDropIndex == NSNotFound) return;
    NSRect caret = firstRectForCharacterIndex(mDropIndex);
    mInsertionPointColor->setFill();
    NSRectFill(NSMakeRect(std::floor(caret.origin.x), caret.origin.y, 1, caret.size.height));
}

void NSTextView::drawRect(NSRect dirtyRect) {
    if (mDrawsBackground && mBackgroundColor) {
        mBackgroundColor->setFill();
        NSRectFill(dirtyRect);
    }
    drawSelection();
    drawDropCaret();
    CGContextRef port = KRCurrentGraphicsPort();
    Ref<NSGraphicsContext> context = NSGraphicsContext::currentContext();
    if (!port || mText.empty()) return;
    NSPoint o = layoutOrigin();
    textLayout().drawAtPoint(port, CGPointMake(o.x, o.y), context && context->isFlipped());
    // The marks are for the user at the screen: pictures and printed pages go without.
    if (mContinuousSpellChecking && NSGraphicsContext::currentContextDrawingToScreen()) drawSpellingMarks();
}
