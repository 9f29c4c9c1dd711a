#include "ui/search/KeywordPicker.h"

#include "ui/controls/Ellipsizer.h"
#include "ui/search/SearchHost.h"

#include "Album/KeywordMgr.h"
#include "Utils/DrawingHelpers.h"
#include "Utils/StringUtil.h"
#include "model/AlbumInterface.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <cmath>
#include <set>

KR_DEFINE_CLASS(KeywordPickerButton, NSButton)
KR_DEFINE_CLASS(KeywordPicker, NSObject)

namespace {
Ref<KeywordPicker> gPicker;

// The title is this much narrower than its button.
constexpr CGFloat kTitleInset = 20;

Ref<NSImage> buttonPiece(const char *format, char state) {
    return NSImage::imageNamed(NSString::stringWithFormat(NSSTR(format), '0', state));
}
}  // namespace

// -- KeywordPickerButton ------------------------------------------------------------------------

KeywordPickerButton::KeywordPickerButton(NSRect frame) : NSButton(frame) {
    setFont(buttonFont());
    setBordered(false);
}

Ref<NSFont> KeywordPickerButton::buttonFont() {
    static const Ref<NSFont> font = NSFont::fontWithName("Lucida Grande"_ns, 11);
    return font;
}

Ref<NSDictionary> KeywordPickerButton::titleAttrs() const {
    static const Ref<NSDictionary> attrs[2] = {
        NSDictionary::dictionaryWithObjectsAndKeys(buttonFont(), NSFontAttributeName, NSColor::whiteColor(),
                                                   NSForegroundColorAttributeName),
        NSDictionary::dictionaryWithObjectsAndKeys(buttonFont(), NSFontAttributeName, NSColor::controlTextColor(),
                                                   NSForegroundColorAttributeName)};
    return attrs[intValue() != 0 ? 1 : 0];
}

void KeywordPickerButton::setMark(bool flag) {
    if (flag == mMark) return;
    mMark = flag;
    setNeedsDisplay(true);
}

void KeywordPickerButton::highlight(bool flag) {
    mHighlight = flag;
    NSButton::highlight(flag);
    setNeedsDisplay(true);
}

void KeywordPickerButton::mouseDown(NSEvent *event) {
    setModifiersFromLastClick(event->modifierFlags());
    if (event->type() != NSLeftMouseDown) return NSButton::mouseDown(event);
    Ref<KeywordPickerButton> keep(this);
    bool inside = true;
    Ref<NSEvent> e(event);
    for (;;) {
        if (e->type() == NSLeftMouseUp) {
            if (inside) {
                sendAction(action(), target());
                highlight(false);
            }
            return;
        }
        inside = mouse(convertPoint(e->locationInWindow(), nullptr), bounds());
        if (inside != mHighlight) highlight(inside);
        if (!inside || !window()) return;
        displayIfNeeded();
        e = window()->nextEventMatchingMask(NSLeftMouseUpMask | NSLeftMouseDraggedMask);
        if (!e) return;
    }
}

void KeywordPickerButton::drawRect(NSRect) {
    const char s = stateLetter();
    const NSRect b = bounds();
    Ref<NSImage> left = buttonPiece("hud-filter_button-%c%cL", s);
    Ref<NSImage> centre = buttonPiece("hud-filter_button-%c%c", s);
    Ref<NSImage> right = buttonPiece("hud-filter_button-%c%cR", s);
    const CGFloat L = left ? left->size().width : 0, R = right ? right->size().width : 0;
    if (left) left->compositeToPoint(NSMakePoint(0, 0), NSCompositeSourceOver);
    if (centre)
        compositeToRect(centre, NSMakeRect(b.origin.x + L, b.origin.y, b.size.width - L - R, b.size.height),
                        NSCompositeSourceOver);
    if (right) right->compositeToPoint(NSMakePoint(b.origin.x + b.size.width - R, 0), NSCompositeSourceOver);
    if (Ref<NSImage> image = this->image()) {
        Ref<NSImage> picture = s == 'P' && alternateImage() ? alternateImage() : image;
        const CGFloat x = std::round(b.size.width / 2 - picture->size().width / 2);
        picture->compositeToPoint(NSMakePoint(x, 0), NSCompositeSourceOver, isEnabled() ? 1.0 : 0.5);
    } else if (Ref<NSString> t = title()) {
        const NSSize size = KRStringSizeWithAttributes(t, titleAttrs());
        KRStringDrawAtPoint(t, NSMakePoint(b.size.width / 2 - size.width / 2, 1), titleAttrs());
    }
    if (mMark)
        if (Ref<NSImage> exclude = NSImage::imageNamed("hud-filter_icon_exclude"_ns))
            exclude->compositeToPoint(NSMakePoint(0, -1), NSCompositeSourceOver);
}

// -- KeywordPicker ------------------------------------------------------------------------------

KeywordPicker::KeywordPicker() { mWindow = makeRef<FloatingPickerWindow>(NSMakeRect(50, 50, 200, 250)); }

NSSize KeywordPicker::contentSizeForCount(NSUInteger n) {
    const int columns = columnsForCount(n);
    const NSUInteger rows = (n + NSUInteger(columns) - 1) / NSUInteger(columns);
    return NSMakeSize(columns * kCellWidth + 2 * kFirstCell, CGFloat(rows) * kCellHeight + 26);
}

KeywordPicker *KeywordPicker::globalKeywordPickerPointingAtRect(NSRect rect, NSObject *target, SEL action,
                                                                const Ref<NSDictionary> &selected) {
    if (!gPicker) gPicker = makeRef<KeywordPicker>();
    gPicker->mTarget = target;
    gPicker->mAction = action;
    gPicker->_showAtRect(rect, selected);
    return gPicker.get();
}

void KeywordPicker::hideGlobalKeywordPicker() {
    if (gPicker) gPicker->mWindow->orderOut(nullptr);
}

KeywordPicker *KeywordPicker::globalKeywordPicker() { return gPicker.get(); }

KeywordPickerButton *KeywordPicker::_addKeyword(const Ref<NSString> &title, NSInteger key, int columns) {
    NSView *content = mWindow->contentView();
    const NSUInteger i = content->subviews()->count();
    const NSUInteger row = i / NSUInteger(columns), column = i % NSUInteger(columns);
    const NSRect cell = NSMakeRect(CGFloat(column) * kCellWidth + kFirstCell, CGFloat(row) * kCellHeight + kFirstCell,
                                   kCellWidth, kButtonHeight);
    auto button = makeRef<KeywordPickerButton>(NSInsetRect(cell, 1, 0));
    button->setTitle(title);
    button->setAction(mAction);
    button->setTarget(mTarget.get());
    button->setTag(key);
    content->addSubview(button);
    return button.get();
}

void KeywordPicker::countVisiblePhotoKeywords(NSUInteger n) {
    SearchHost &host = SearchHost::shared();
    KeywordMgr *keywords = host.keywordMgr();
    mCounts.clear();
    for (NSUInteger i = n; i-- > 0;)
        if (Ref<Keyword> k = KR_SEND(keywords, keywordAtIndex(i))) mCounts[k->key()] = 0;
    AlbumInterface *album = host.currentAlbum();
    album = album ? album->representedAlbum() : nullptr;
    KRPhotoList *photos = album ? album->visiblePhotos() : nullptr;
    if (!photos) return;
    KRLibraryStore *library = host.currentLibrary();
    if (library) library->beginTransaction();
    std::set<uint32_t> keys;
    for (KRPhotoInfo *photo : photos->photos()) {
        photo->addKeywordsToSet(keys);
        for (uint32_t key : keys) ++mCounts[key];
    }
    if (library) library->endTransaction();
    KRPhotoListDelete(photos);
}

void KeywordPicker::_showAtRect(NSRect r, const Ref<NSDictionary> &sel) {
    KeywordMgr *keywords = SearchHost::shared().keywordMgr();
    const NSUInteger n = KR_SEND(keywords, count());
    const int columns = columnsForCount(n);
    countVisiblePhotoKeywords(n);

    // The width a title may take, measured on a button as the grid makes them.
    KeywordPickerButton *probe = _addKeyword("dummy"_ns, NSNotFound, columns);
    probe->setTitle("some text"_ns);
    auto ellipsizer = Ellipsizer::ellipsizerWithAttributes(
        NSDictionary::dictionaryWithObjectsAndKeys(probe->font(), NSFontAttributeName));
    const float titleWidth = float(probe->bounds().size.width - kTitleInset);
    Ref<Keyword> favourite = keywords ? keywords->favoriteKeyword() : nullptr;
    Ref<NSArray> old = mWindow->contentView()->subviews();
    for (const id &view : *old) kr_cast<NSView>(view.get())->removeFromSuperview();

    for (NSUInteger i = 0; i < n; ++i) {
        Ref<Keyword> keyword = keywords->keywordAtIndex(i);
        if (!keyword) continue;
        Ref<NSString> name = keyword->stringValue();
        Ref<NSString> title = ellipsizer->ellipsizedString(name, titleWidth, nullptr);
        KeywordPickerButton *button = _addKeyword(title, NSInteger(keyword->key()), columns);
        if (auto value = kr_cast<NSNumber>(KR_SEND(sel, objectForKey(name)))) {
            button->setIntValue(1);
            button->setMark(!value->boolValue());
        }
        if (favourite && keyword->isEqual(favourite)) {
            button->setImage(NSImage::imageNamed("hud-filter_checkmark-N"_ns));
            button->setAlternateImage(NSImage::imageNamed("hud-filter_checkmark-P"_ns));
            button->setImagePosition(NSImageOnly);
        }
        const auto found = mCounts.find(keyword->key());
        Ref<NSString> tip = StringUtil::localizedCountString("KeywordTooltip"_ns,
                                                             uint64_t(found == mCounts.end() ? 0 : found->second));
        if (!title->isEqualToString(name)) tip = NSString::stringWithFormat("%@\r%@"_ns, name, tip);
        button->setToolTip(tip);
    }
    mWindow->setContentSize(contentSizeForCount(n));
    mWindow->showAtRect(r, true);
}

void KeywordPicker::discardGlobalKeywordPicker() {
    hideGlobalKeywordPicker();
    gPicker = nullptr;
}
