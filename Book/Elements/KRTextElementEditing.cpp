// The editing side of text boxes: the in-place editors, the edit callback,
// selection, the clipping test with shrink-to-fit, filling with sample text
// and the box's on-screen drawing.
#include "Book/Elements/KRCalendarElementCell.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementView.h"

#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSView.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>
#include <string>

namespace {

// Where the clipped-text badge shows in an editor.
constexpr CGFloat kBadgeSide = 32;
constexpr CGFloat kGuideGrey = 0.608f;
// The smallest size shrinking goes down to.
constexpr CGFloat kSmallestShrunkSize = 1;
// A fill stops at this many characters even when the box never clips.
constexpr NSUInteger kMostFilledCharacters = 100000;

struct CaptionDecoration {
    const char *kind, *formatKey;
};
constexpr CaptionDecoration kDecorations[] = {{"Caption Above", "CalendarCaptionAbove"},
                                              {"Caption Below", "CalendarCaptionBelow"},
                                              {"Caption Left", "CalendarCaptionLeft"},
                                              {"Caption Right", "CalendarCaptionRight"}};

bool onlySpaces(const Ref<NSString> &s) {
    if (!s) return true;
    for (NSUInteger i = 0; i < s->length(); ++i)
        if (s->characterAtIndex(i) != u' ') return false;
    return true;
}

bool isLineBreak(unichar c) { return c == u'\n' || c == u'\r'; }

bool superviewIsBookView(NSView *view) {
    static NSClass *const bookView = NSClassFromString("KRBookView"_ns);
    NSView *super = view ? view->superview() : nullptr;
    return bookView && super && super->isKindOfClass(bookView);
}

NSRect offsetRect(NSRect r, NSPoint by) { return {{r.origin.x + by.x, r.origin.y + by.y}, r.size}; }

// Selectable and editable as the box allows. The page sets it while it draws,
// so an editor that already is so is not marked for drawing again (the page
// under it would draw again at the end of every pass).
void allowEditing(KRTextElementView *editor, bool flag) {
    editor->setSelectable(flag);
    if (editor->isEditable() != flag) editor->setEditable(flag);
}

}  // namespace

// ---- Editors ------------------------------------------------------------------------------

Ref<KRTextElementView> KRTextElement::_makeTextElementView(bool forHUD) {
    auto editor = makeRef<KRTextElementView>(KRFloorRect(drawingRect(1)));
    editor->setDrawsBackground(false);
    editor->setVerticallyResizable(false);
    Ref<NSAttributedString> text = attributedString(forHUD);
    if (text && text->length() > 0) {
        editor->replaceCharactersInRange(NSMakeRange(0, 0), text);
    } else {
        // A space inserted and deleted again leaves the attributes with the empty text.
        Ref<NSDictionary> attributes = textAttributes();
        editor->setTypingAttributes(attributes);
        editor->replaceCharactersInRange(NSMakeRange(0, 0),
                                         NSAttributedString::attributedStringWithString(" "_ns, attributes));
        editor->replaceCharactersInRange(NSMakeRange(0, 1), ""_ns);
    }
    editor->setTargetElement(this);
    editor->setFrameRotation(rotation());
    editor->setVAlignment(int(verticalTextAlignment()));
    return editor;
}

KRTextElementView *KRTextElement::textEditor() {
    if (!mTextEditor) {
        mTextEditor = _makeTextElementView(false);
        mTextEditor->setIsPrimaryEditor(true);
        checkForClipping();
    }
    return mTextEditor.get();
}

KRTextElementView *KRTextElement::secondaryEditor(bool forHUD) {
    if (!mSecondaryEditor) mSecondaryEditor = _makeTextElementView(forHUD);
    return mSecondaryEditor.get();
}

Ref<KRTextElementView> KRTextElement::testEditor() { return _makeTextElementView(false); }

void KRTextElement::installEditorForView(NSView *view) {
    auto *host = dynamic_cast<KRTextEditorHostView *>(view);
    if (!host) return;
    if (!mTextEditor) textEditor()->setFrame(drawingRect(host->localDrawingScale()));
    if (mTextEditor->superview() != view) host->installEditor(mTextEditor.get());
    KRPageElement *source = sourceElement();
    const bool editable = !isLocked() && !(source && source != this && source->isCalendarCellElement());
    allowEditing(mTextEditor.get(), editable);
}

void KRTextElement::installSecondaryEditorForView(NSView *view) {
    auto *host = dynamic_cast<KRTextEditorHostView *>(view);
    if (!host) return;
    if (!mSecondaryEditor) secondaryEditor(true)->pageViewDidResizeInView(host);
    if (mSecondaryEditor->superview() != view) host->installEditor(mSecondaryEditor.get());
    allowEditing(mSecondaryEditor.get(), !isLocked());
}

void KRTextElement::releaseEditors() {
    for (Ref<KRTextElementView> *editor : {&mTextEditor, &mSecondaryEditor}) {
        if (!*editor) continue;
        (*editor)->setTargetElement(nullptr);
        (*editor)->removeFromSuperview();
        *editor = nullptr;
    }
}

void KRTextElement::replaceEditorText(KRTextElementView *editor, const Ref<NSAttributedString> &text) {
    editor->replaceCharactersInRange(NSMakeRange(0, editor->textStorage()->length()),
                                     text ? text : NSAttributedString::attributedStringWithString(""_ns, nullptr));
}

void KRTextElement::refillEditors(const Ref<NSDictionary> &typingAttributes, const Ref<NSString> &primaryText,
                                  const Ref<NSString> &secondaryText) {
    const std::pair<KRTextElementView *, Ref<NSString>> editors[] = {{mTextEditor.get(), primaryText},
                                                                      {mSecondaryEditor.get(), secondaryText}};
    for (const auto &[editor, text] : editors) {
        if (!editor) continue;
        replaceEditorText(editor, nullptr);
        if (typingAttributes) editor->setTypingAttributes(typingAttributes);
        if (text) replaceEditorText(editor, NSAttributedString::attributedStringWithString(text, typingAttributes));
    }
}

void KRTextElement::insertIntoEditors(const Ref<NSAttributedString> &text) {
    InternalChange change(*this);
    replaceEditorText(textEditor(), text);
    if (mSecondaryEditor) replaceEditorText(mSecondaryEditor.get(), text);
}

// ---- Edit callback and selection ----------------------------------------------------------

Ref<NSAttributedString> KRTextElement::decoratedCaption(const Ref<NSAttributedString> &text) const {
    auto decorated = kr_cast<NSMutableAttributedString>(text->mutableCopy());
    for (const CaptionDecoration &d : kDecorations) {
        if (!mRawTextType->isEqualToString(NSString::stringWithUTF8String(d.kind))) continue;
        // The caption's format around the text: what stands before "%@" and what after.
        const std::string format =
            StringUtil::stringFromTable("Book"_ns, NSString::stringWithUTF8String(d.formatKey))->UTF8String();
        const size_t at = format.find("%@");
        if (at == std::string::npos) break;
        Ref<NSDictionary> attributes = const_cast<KRTextElement *>(this)->textAttributes();
        auto piece = [&](const std::string &s) {
            return NSAttributedString::attributedStringWithString(NSString::stringWithUTF8String(s.c_str()), attributes);
        };
        decorated->appendAttributedString(piece(format.substr(at + 2)));
        decorated->replaceCharactersInRange(NSMakeRange(0, 0), piece(format.substr(0, at)));
    }
    return decorated;
}

void KRTextElement::textDidChange(KRTextElementView *editor) {
    if (mTextIsChangingInternally || !editor) return;
    Ref<KRTextElementView> keep(editor);
    textEditor();
    if (mParent) mParent->setProjectHasUserText(true);
    KRPageElement *source = sourceElement();
    if (auto *cell = kr_cast<KRCalendarElementCell>(source); cell && source != this) cell->setContentIsExternal(false);
    if (mRequiresUserEdit) mShouldRequireUserEdit = true;
    if (mShouldRequireUserEdit) mRequiresUserEdit = mDefaultText && editor->string()->isEqualToString(mDefaultText);
    if (!isCaptionKind(mRawTextType)) setRawTextType("Text"_ns);
    mAttributedStringHUD = Ref<NSAttributedString>(editor->textStorage());
    mAttributedString = kr_cast<NSAttributedString>(editor->textStorage()->copy());
    if (editor->textStorage()->length() == 0) {
        Ref<NSDictionary> attributes = textAttributes();
        mTextEditor->setTypingAttributes(attributes);
        if (mSecondaryEditor) mSecondaryEditor->setTypingAttributes(attributes);
    }
    checkForClipping();
    {
        InternalChange change(*this);
        if (editor == mSecondaryEditor.get()) {
            const bool caption = isCaptionKind(mRawTextType);
            replaceEditorText(mTextEditor.get(), caption ? decoratedCaption(mAttributedString) : mAttributedString);
            if (caption) {
                if (auto *cell = kr_cast<KRCalendarElementCell>(_captionOwner)) cell->setCaptionTextQuiet(mAttributedString->string());
            } else {
                mTextEditor->didChangeText();
            }
        } else if (editor == mTextEditor.get() && mSecondaryEditor) {
            replaceEditorText(mSecondaryEditor.get(), mAttributedString);
            mSecondaryEditor->didChangeText();
        }
    }
    for (KRTextElementView *e : {mTextEditor.get(), mSecondaryEditor.get()})
        if (e) e->setTextDidChange(true);
    if (mParent) mParent->markProjectAsModified();
}

void KRTextElement::selectInParent(bool select) {
    if (!mParent) return;
    Ref<KRPageElement> self(this);
    if (select) {
        mParent->addToSelection(self);
        return;
    }
    if (mTextEditor) {
        NSTextStorage *text = mTextEditor->textStorage();
        NSUInteger end = text->length();
        Ref<NSString> plainText = text->string();
        while (end > 0 && isLineBreak(plainText->characterAtIndex(end - 1))) --end;
        if (end < text->length()) {
            {
                InternalChange change(*this);
                mTextEditor->replaceCharactersInRange(NSMakeRange(end, text->length() - end), ""_ns);
            }
            checkForClipping();
            mTextEditor->setTextDidChange(true);
            mParent->markProjectAsModified();
        }
    }
    mParent->removeFromSelection(self);
}

// ---- Clipping and shrinking ----------------------------------------------------------------

bool KRTextElement::measureClipping(NSRect box) {
    const bool throwAway = shouldShrinkTextToFit() || !mTextEditor;
    Ref<KRTextElementView> editor = throwAway ? _makeTextElementView(false) : mTextEditor;
    NSLayoutManager *layout = editor->layoutManager();
    layout->ensureLayoutForTextContainer(editor->textContainer());
    const NSRect used = layout->usedRectForTextContainer(editor->textContainer());
    bool clipped = (used.size.width > box.size.width || used.size.height > box.size.height) &&
                   !onlySpaces(editor->string());
    if (clipped) {
        editor->textContainerOrigin();  // brings the alignment offset up to date
        const NSRect bounds = editor->bounds();
        const NSRect ink = offsetRect(editor->realUsedRect(), {0, editor->lastDelta()});
        if (NSContainsRect(NSMakeRect(0, 0, bounds.size.width, bounds.size.height), ink)) clipped = false;
    }
    if (clipped != mTextIsClipped) {
        const NSRect bounds = editor->bounds();
        editor->setNeedsDisplayInRect(
            NSMakeRect(bounds.origin.x + bounds.size.width - kBadgeSide, bounds.origin.y, kBadgeSide, kBadgeSide));
    }
    mTextIsClipped = clipped;
    return clipped;
}

bool KRTextElement::shrinkStyleOnce(NSRect box) {
    KRTextElementStyle *style = textStyle();
    if (!style || !style->font()) return false;
    CGFloat s = style->size();
    if (s > box.size.height) s = std::round(box.size.height);
    if (!(s - 1 >= kSmallestShrunkSize)) return false;  // the badge stays
    style->setFont(NSFont::fontWithName(style->font()->fontName(), s - 1));
    _updateTextStyle();
    return true;
}

bool KRTextElement::clippingIsTested() const {
    if (isLocked() && !shouldShrinkTextToFit()) return false;
    if (!mParent) return false;
    const NSSize page = mParent->pageSize();
    return page.width != 0 && page.height != 0;
}

void KRTextElement::checkForClipping() {
    if (mCheckingForClipping || !clippingIsTested()) return;
    mCheckingForClipping = true;
    const NSRect box = drawingRect(1);
    bool clipped = measureClipping(box), shrunk = false;
    while (clipped && shouldShrinkTextToFit() && shrinkStyleOnce(box)) {
        shrunk = true;
        clipped = measureClipping(box);
    }
    mCheckingForClipping = false;
    if (shrunk) textStyle()->notify();
}

// ---- Filling with sample text ---------------------------------------------------------------

void KRTextElement::takeFilledText(const Ref<NSDictionary> &attributes) {
    NSTextStorage *text = mTextEditor->textStorage();
    if (attributes) text->setAttributes(attributes, NSMakeRange(0, text->length()));
    mRawText = NSString::stringWithString(text->string());
    mAttributedString = kr_cast<NSAttributedString>(text->copy());
    checkForClipping();
}

void KRTextElement::fillElementWithString(const Ref<NSString> &string, bool exact) {
    if (!string || onlySpaces(string)) return;
    {
        InternalChange change(*this);
        mAttributedString = nullptr;
        releaseEditors();
        textEditor();
        replaceEditorText(mTextEditor.get(), nullptr);
        mRequiresUserEdit = false;
        setRawTextType("Text"_ns);
        mRawText = string;
        checkForClipping();
        const Ref<NSDictionary> attributes = mTextEditor->typingAttributes();
        KRTextElementView *editor = mTextEditor.get();
        auto append = [&](const Ref<NSString> &s) {
            editor->replaceCharactersInRange(NSMakeRange(editor->textStorage()->length(), 0),
                                             NSAttributedString::attributedStringWithString(s, attributes));
            takeFilledText(attributes);
        };
        auto cut = [&](NSUInteger keep) {
            NSUInteger length = editor->textStorage()->length();
            editor->replaceCharactersInRange(NSMakeRange(keep, length - keep), ""_ns);
            takeFilledText(attributes);
        };
        const NSUInteger n = string->length();
        // A box whose clipping is not tested (a page of no size, a locked box
        // that does not shrink) would never stop: it takes the string once.
        const NSUInteger most = clippingIsTested() ? kMostFilledCharacters : n;
        if (exact) {
            for (NSUInteger i = 0; !mTextIsClipped && i < most; ++i)
                append(string->substringWithRange(NSMakeRange(i % n, 1)));
            while (mTextIsClipped && editor->textStorage()->length() > 0) cut(editor->textStorage()->length() - 1);
        } else {
            while (!mTextIsClipped && editor->textStorage()->length() < most) append(string);
            const Ref<NSString> all = NSString::stringWithString(editor->textStorage()->string());
            NSUInteger length = all->length(), upper = length, step = length;
            while (step != 0 && length != 0) {
                if (mTextIsClipped) {
                    upper = length;
                    length /= 2;
                } else {
                    step = (upper - length) / 2;
                    length += step;
                }
                replaceEditorText(editor, NSAttributedString::attributedStringWithString(
                                              all->substringToIndex(length), attributes));
                takeFilledText(attributes);
            }
        }
        checkForClipping();
    }
    _observeNotifications();
}

// ---- Drawing ------------------------------------------------------------------------------

void KRTextElement::fillPageContext(CGContextRef c, const id &view, NSPoint point, CGFloat, CGFloat scale, bool,
                                    int resolution) {
    if (mLocalTextColor && mLocalTextColor->alphaComponent() == 0) return;
    if (resolution != 1) return;  // the page renders the text itself
    auto *v = dynamic_cast<NSView *>(view.get());
    if (v) {
        if (superviewIsBookView(v)) installEditorForView(v);
        else installSecondaryEditorForView(v);
    }
    const NSSize size = drawingRect(scale).size;
    const NSRect element = {point, size};
    if (!isSelected() && !isLocked() && mShouldDrawGuides && !(mAttributedString && mAttributedString->length() > 0)) {
        CGContextSaveGState(c);
        CGContextSetRGBStrokeColor(c, kGuideGrey, kGuideGrey, kGuideGrey, 1);
        CGContextStrokeRect(c, NSIntegralRect(element));
        CGContextRestoreGState(c);
    }
    if (mTextIsClipped) {
        if (CGImageRef badge = clippedTextBadge()) CGContextDrawImage(c, badgeRectForRect(element, c, v, scale), badge);
        if (v) setWarningToolTipRect(rectFromCGRect(element, c, v), v, textWarningToolTip());
    } else if (v) {
        clearWarningToolTipFromView(v);
    }
    if (mRequiresUserEdit && PreferenceKeys::flagWithKey("BookDebugMode"_ns, false)) {
        auto attributes = NSMutableDictionary::dictionary();
        attributes->setObject(NSFont::fontWithName("Helvetica-Bold"_ns, 9), NSFontAttributeName);
        attributes->setObject(NSColor::whiteColor(), NSForegroundColorAttributeName);
        attributes->setObject(NSColor::redColor(), NSBackgroundColorAttributeName);
        Ref<NSGraphicsContext> saved = NSGraphicsContext::currentContext();
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(c, false));
        NSAttributedString::attributedStringWithString("EDIT"_ns, attributes)->drawAtPoint(point);
        NSGraphicsContext::setCurrentContext(saved);
    }
}

void KRTextElement::drawSelectionInContext(CGContextRef c, NSPoint point, CGFloat scale) const {
    const NSSize size = drawingRect(scale).size;
    const NSRect frame = NSInsetRect({point, size}, -3, -3);
    CGMutablePathRef path = KRCreateRoundedRectPath(frame, 3);
    CGContextSaveGState(c);
    CGContextSetRGBStrokeColor(c, 0.24f, 0.47f, 0.84f, 1);
    CGContextSetLineWidth(c, 3);
    CGContextAddPath(c, path);
    CGContextStrokePath(c);
    CGContextRestoreGState(c);
    CGPathRelease(path);
}
