#include "ui/search/PopupSearchField.h"

#include "ui/controls/Ellipsizer.h"
#include "ui/search/DatePicker.h"
#include "ui/search/KeywordPicker.h"
#include "ui/search/SearchHost.h"

#include "Album/KeywordMgr.h"
#include "Utils/DrawingHelpers.h"
#include "Utils/StringExtensions.h"
#include "Utils/StringUtil.h"
#include "model/AlbumInterface.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenuView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSAttributedString.h"

#include <algorithm>

KR_DEFINE_CLASS(TextFieldWithDisabledClickForwarding, NSTextField)
KR_DEFINE_CLASS(PopupSearchField, NSControl)
KR_METHODS(PopupSearchField) {
    cls.addMethod("_popupPressed:", &PopupSearchField::_popupPressed);
    cls.addMethod("_cancelPressed:", &PopupSearchField::_cancelPressed);
    cls.addMethod("_ratingChanged:", &PopupSearchField::_ratingChanged);
    cls.addMethod("_searchKindMenuItemSelected:", &PopupSearchField::_searchKindMenuItemSelected);
    cls.addMethod("_keywordPickerItemSelected:", &PopupSearchField::_keywordPickerItemSelected);
    cls.addMethod("_datePickerItemSelected:", &PopupSearchField::_datePickerItemSelected);
    cls.addMethod("_peoplePickerItemSelected:", &PopupSearchField::_peoplePickerItemSelected);
}

namespace {
constexpr NSRange kNoSelection = {NSNotFound, 0};
// The kind names in menu-index order.
const char *const kKindNames[] = {"all", "date", "keyword", "rating", "location", "person"};
// The kinds the menu offers, in order.
const int kMenuKinds[] = {PopupSearchKindAll, PopupSearchKindDate, PopupSearchKindKeywordAny, PopupSearchKindRating};
// The location kind waits this many times longer for a typing pause.
constexpr double kLocationDelayFactor = 4;
// A disabled text field shows its text this much narrower than its bounds.
constexpr CGFloat kEllipsisInset = 4;

bool isNilOr(const id &object, NSClass *cls) { return !object || object->isKindOfClass(cls); }

double textSearchDelay() {
    NSUserDefaults *defaults = NSUserDefaults::standardUserDefaults().get();
    return defaults->objectForKey("TextSearchDelay"_ns) ? double(defaults->floatForKey("TextSearchDelay"_ns)) : 0.5;
}
}  // namespace

void TextFieldWithDisabledClickForwarding::mouseDown(NSEvent *event) {
    if (isEnabled()) NSTextField::mouseDown(event);
    else if (NSView *parent = superview()) parent->mouseDown(event);
}

PopupSearchField::PopupSearchField(NSRect frame) : NSControl(frame) { mSearchLimit = 0.5f; }

PopupSearchField::~PopupSearchField() {
    if (mTextDelayTimer) mTextDelayTimer->invalidate();
}

// -- Accessors ----------------------------------------------------------------------------------

void PopupSearchField::setEnabled(bool flag) {
    if (flag == mEnabled) return;
    mEnabled = flag;
    if (mTextField) mTextField->setEnabled(flag);
    if (mRatingControl) mRatingControl->setEnabled(flag);
    if (mCancelButton) mCancelButton->setEnabled(flag);
    setNeedsDisplay(true);
}

Ref<NSString> PopupSearchField::stringValue() const {
    return mTextField ? mTextField->displayedString() : nullptr;
}

void PopupSearchField::setStringValue(const Ref<NSString> &value) {
    setFieldString(value ? value : ""_ns);
    _configureCancel();
}

void PopupSearchField::setFieldString(const Ref<NSString> &text) {
    if (!mTextField) return;
    // The kit's text field edits in place: a new text ends the editing first.
    if (mTextField->isEditing()) mTextField->abortEditing();
    mTextField->setStringValue(text);
}

void PopupSearchField::cancelSearch() {
    SearchHost::shared().hidePeoplePicker();
    _setSearchKind(mSearchKind == PopupSearchKindLocation ? PopupSearchKindLocation : PopupSearchKindAll, nullptr,
                   kNoSelection);
}

void PopupSearchField::makeActive() {
    if ((mSearchKind != PopupSearchKindAll && mSearchKind != PopupSearchKindPerson) || !window() || !mTextField) return;
    if (window()->firstResponder() == mTextField && mTextField->isEditing()) return;
    if (!window()->makeFirstResponder(mTextField)) return;
    mTextField->setSelectedRange(NSMakeRange(mTextField->displayedString()->length(), 0));
}

void PopupSearchField::drawRect(NSRect) {
    const NSRect b = bounds();
    const CGFloat L = mLeftCapImage ? mLeftCapImage->size().width : 0;
    const CGFloat R = mRightCapImage ? mRightCapImage->size().width : 0;
    if (mCenterImage)
        mCenterImage->drawInRect(NSMakeRect(L, b.origin.y, b.size.width - L - R, b.size.height), rect(mCenterImage),
                                 NSCompositeSourceOver, mEnabled ? 1.0 : 0.75);
    if (mRightCapImage) mRightCapImage->compositeToPoint(NSMakePoint(b.size.width - R, 0), NSCompositeSourceOver);
}

// -- Sub-controls -------------------------------------------------------------------------------

void PopupSearchField::_cancelPressed(const id &) {
    Ref<PopupSearchField> keep(this);
    _setSearchKind(PopupSearchKindAll, nullptr, kNoSelection);
    sendAction(mCancelAction, mTarget.get());
}

void PopupSearchField::_ratingChanged(const id &) {
    Ref<PopupSearchField> keep(this);
    const int stars = mRatingControl ? mRatingControl->intValue() : 0;
    _setSearchKind(PopupSearchKindRating, stars ? id(NSNumber::numberWithInt(stars)) : id(), kNoSelection);
    sendSearchAction();
}

void PopupSearchField::controlTextDidChange(NSNotification *notification) {
    Ref<NSString> text = mTextField ? mTextField->displayedString() : nullptr;
    id object = text && text->length() ? id(text) : id();
    // The kit's field editor is the text field itself.
    auto *field = kr_cast<NSTextField>(KR_SEND(notification, object()).get());
    const NSRange selection = field && field->isEditing() ? field->selectedRange() : kNoSelection;
    _setSearchKind(mSearchKind, object, selection);
    _scheduleTextDelayTimer();
}

void PopupSearchField::_scheduleTextDelayTimer() {
    _cancelTextDelayTimer();
    double delay = textSearchDelay();
    if (mSearchKind == PopupSearchKindLocation) delay *= kLocationDelayFactor;
    KRWeak<PopupSearchField> weak(this);
    mTextDelayTimer = NSTimer::timerWithTimeInterval(delay, false, [weak](NSTimer *) {
        if (PopupSearchField *field = weak.get()) field->_sendDelayedTextCallback();
    });
    NSRunLoop::currentRunLoop()->addTimer(mTextDelayTimer.get(), NSDefaultRunLoopMode);
}

void PopupSearchField::_cancelTextDelayTimer() {
    if (Ref<NSTimer> timer = std::move(mTextDelayTimer)) timer->invalidate();
}

void PopupSearchField::_sendDelayedTextCallback() {
    Ref<PopupSearchField> keep(this);
    _cancelTextDelayTimer();
    sendSearchAction();
}

// -- The kind menu ------------------------------------------------------------------------------

NSInteger PopupSearchField::_popupMenuItemIndexForSearchKind(int kind) {
    switch (kind) {
    case PopupSearchKindDate:
    case PopupSearchKindDateAnyYear: return 1;
    case PopupSearchKindKeywordAny:
    case PopupSearchKindKeywordAll: return 2;
    case PopupSearchKindRating: return 3;
    case PopupSearchKindLocation: return 4;
    case PopupSearchKindPerson: return 5;
    default: return 0;
    }
}

Ref<NSString> PopupSearchField::kindName(int kind) { return NSSTR(kKindNames[_popupMenuItemIndexForSearchKind(kind)]); }

Ref<NSImage> PopupSearchField::_imageForSearchKind(int kind) {
    return NSImage::imageNamed(NSString::stringWithFormat("search_%@-left-N"_ns, kindName(kind)));
}

Ref<NSMenu> PopupSearchField::_popupMenu() const {
    auto menu = makeRef<NSMenu>();
    const NSInteger current = _popupMenuItemIndexForSearchKind(mSearchKind);
    for (int kind : kMenuKinds) {
        Ref<NSString> name = kindName(kind);
        auto item = makeRef<NSMenuItem>(StringUtil::localizedString(NSString::stringWithFormat("Search_%@"_ns, name)),
                                        SEL("_searchKindMenuItemSelected:"), ""_ns);
        item->setImage(NSImage::imageNamed(NSString::stringWithFormat("search_%@-icon"_ns, name)));
        item->setTag(kind);
        item->setTarget(const_cast<PopupSearchField *>(this));
        if (_popupMenuItemIndexForSearchKind(kind) == current) item->setState(NSOnState);
        menu->addItem(item);
    }
    return menu;
}

void PopupSearchField::_searchKindMenuItemSelected(const id &sender) {
    auto *item = kr_cast<NSMenuItem>(sender.get());
    const NSInteger tag = item ? item->tag() : 0;
    if (tag < PopupSearchKindAll || tag > PopupSearchKindPerson) return;
    Ref<PopupSearchField> keep(this);
    _setSearchKind(int(tag), nullptr, kNoSelection);
    sendSearchAction();
}

void PopupSearchField::_popupPressed(const id &) {
    if (!mEnabled || !window()) return;
    Ref<PopupSearchField> keep(this);
    Ref<NSMenu> menu = _popupMenu();
    auto menuView = makeRef<NSMenuView>();
    menuView->setMenu(menu);
    const CGFloat h = menuView->rectOfItemAtIndex(0).size.height;
    const NSPoint local = NSMakePoint(-2, CGFloat(_popupMenuItemIndexForSearchKind(mSearchKind) + 1) * h + 2);
    const NSPoint base = convertPointToView(local, nullptr);
    Ref<NSEvent> event =
        NSEvent::mouseEventWithType(NSLeftMouseDown, base, 0, 1.0, window()->windowNumber(), nullptr, 1, 1, 0);
    NSMenu::popUpContextMenu(menu.get(), event.get(), this);
}

// -- Kind changes -------------------------------------------------------------------------------

void PopupSearchField::_setSearchKind(int kind, const id &object, NSRange selection) {
    if (kind < PopupSearchKindAll || kind > PopupSearchKindPerson) return;
    Ref<PopupSearchField> keep(this);
    _cancelTextDelayTimer();
    if (kind != mSearchKind) {
        if (mPopupButton) {
            Ref<NSImage> image = _imageForSearchKind(kind);
            mPopupButton->setImage(image);
            mPopupButton->setAlternateImage(image);
        }
        mSearchKind = kind;
    }
    _setSearchObject(object);
    if (mTextField) mTextField->textFieldCell()->setPlaceholderString(""_ns);
    Ref<NSString> text;
    if (!displayText(kind, object, text)) return clearDisplay();
    configureSubcontrols(kind, object, selection);
    showText(text);
}

bool PopupSearchField::displayText(int kind, const id &object, Ref<NSString> &text) const {
    switch (kind) {
    case PopupSearchKindDate:
    case PopupSearchKindDateAnyYear: {
        if (!isNilOr(object, NSIndexSet::classObject())) return false;
        auto *days = kr_cast<NSIndexSet>(object.get());
        if (days && days->count())
            text = KRSearchDateText(days, kind == PopupSearchKindDate ? KRUserShortDateFormat() : _shortDayMonthFormat());
        return true;
    }
    case PopupSearchKindKeywordAny:
    case PopupSearchKindKeywordAll: {
        if (!isNilOr(object, NSDictionary::classObject())) return false;
        if (auto *keywords = kr_cast<NSDictionary>(object.get())) {
            KeywordMgr *mgr = SearchHost::shared().keywordMgr();
            text = KRSearchKeywordText(keywords, kind, mgr ? mgr->favoriteKeywordString() : nullptr);
        }
        return true;
    }
    case PopupSearchKindRating: return isNilOr(object, NSNumber::classObject());
    default:
        if (!isNilOr(object, NSString::classObject())) return false;
        text = kr_cast<NSString>(object.get());
        return true;
    }
}

void PopupSearchField::configureSubcontrols(int kind, const id &object, NSRange selection) {
    const bool isRating = kind == PopupSearchKindRating;
    const bool editable = kind == PopupSearchKindAll || kind == PopupSearchKindLocation || kind == PopupSearchKindPerson;
    Ref<NSArray> completions = kind == PopupSearchKindPerson ? personCompletions(object, selection) : nullptr;
    if (mRatingControl) {
        if (isRating) mRatingControl->setIntValue(object ? kr_cast<NSNumber>(object.get())->intValue() : 0);
        mRatingControl->setHidden(!isRating);
    }
    if (mTextField) {
        mTextField->setHidden(isRating);
        if (!isRating) mTextField->setEnabled(kind == PopupSearchKindAll ? mEnabled : editable);
        if (editable) mTextField->textFieldCell()->setPlaceholderString(StringUtil::localizedString("Search_PlaceholderString"_ns));
    }
    const bool dates = kind == PopupSearchKindDate || kind == PopupSearchKindDateAnyYear;
    const bool keywords = kind == PopupSearchKindKeywordAny || kind == PopupSearchKindKeywordAll;
    if (!keywords) KeywordPicker::hideGlobalKeywordPicker();
    if (!dates) DatePicker::hideGlobalDatePicker();
    if (kind != PopupSearchKindPerson) SearchHost::shared().hidePeoplePicker();
    if (dates) {
        if (canShowPickers()) _showDatePicker();
        else DatePicker::hideGlobalDatePicker();
    } else if (keywords) {
        if (canShowPickers()) _showKeywordPicker();
        else KeywordPicker::hideGlobalKeywordPicker();
    } else if (kind == PopupSearchKindPerson) {
        if (canShowPickers() && completions && completions->count()) _showPeoplePicker(completions.get());
        else SearchHost::shared().hidePeoplePicker();
    }
}

Ref<NSArray> PopupSearchField::personCompletions(const id &object, NSRange selection) const {
    auto completions = NSMutableArray::array();
    auto *text = kr_cast<NSString>(object.get());
    if (!text || !text->length()) return completions;
    Ref<NSArray> parts = text->componentsSeparatedByString(","_ns);
    NSUInteger part = parts->count() - 1;
    if (selection.location != NSNotFound) {
        // A selection past the text counts from the text's end.
        const NSUInteger end = std::min<NSUInteger>(selection.location, text->length());
        part = 0;
        for (NSUInteger i = 0; i < end; ++i)
            if (text->characterAtIndex(i) == u',') ++part;
    }
    Ref<NSString> name = trimWhiteSpace(kr_cast<NSString>(parts->objectAtIndex(part)));
    SearchHost &host = SearchHost::shared();
    if (Ref<NSArray> found = host.completionsForFaceName(name)) completions->addObjectsFromArray(found);
    AlbumInterface *album = host.currentAlbum();
    if (album && host.isSearcherFilterAlbum(album)) album = album->representedAlbum();
    KRPhotoList *photos = album ? album->visiblePhotos() : nullptr;
    std::vector<uint32_t> *keys = photos ? photos->newKeyVector() : new std::vector<uint32_t>();
    host.computeCountsForCompletions(completions.get(), *keys);
    delete keys;
    KRPhotoListDelete(photos);
    return completions;
}

void PopupSearchField::showText(const Ref<NSString> &text) {
    if (!text || !mTextField) return clearDisplay();
    if (mTextField->isEnabled()) {
        if (!text->isEqualToString(mTextField->displayedString())) setFieldString(text);
        mTextField->setToolTip(nullptr);
    } else {
        auto ellipsizer = Ellipsizer::ellipsizerWithAttributes(
            NSDictionary::dictionaryWithObjectsAndKeys(mTextField->font(), NSFontAttributeName));
        Ref<NSString> shortened =
            ellipsizer->ellipsizedString(text, float(mTextField->bounds().size.width - kEllipsisInset), nullptr);
        setFieldString(shortened);
        mTextField->setToolTip(shortened->isEqualToString(text) ? nullptr : text);
    }
    _configureCancel();
}

void PopupSearchField::clearDisplay() {
    if (mTextField) {
        mTextField->setToolTip(nullptr);
        if (mTextField->displayedString()->length()) setFieldString(""_ns);
    }
    _configureCancel();
}

void PopupSearchField::_configureCancel() {
    const bool show = mSearchObject || mSearchKind != PopupSearchKindAll;
    if (show == mShowingCancel) return;
    mShowingCancel = show;
    if (mCancelButton) mCancelButton->setHidden(!show);
}

// -- The layout ---------------------------------------------------------------------------------

Ref<PopupSearchField> KRBuildPopupSearchField(NSRect frame) {
    auto field = makeRef<PopupSearchField>(frame);
    const CGFloat W = frame.size.width, H = frame.size.height;
    field->mLeftCapImage = NSImage::imageNamed("search_field-left"_ns);
    field->mCenterImage = NSImage::imageNamed("search_field-center"_ns);
    field->mRightCapImage = NSImage::imageNamed("search_field-right"_ns);
    field->mStopImage = NSImage::imageNamed("search_stop-N"_ns);

    auto popup = makeRef<NSButton>(NSMakeRect(2, 0, 28, H));
    popup->setBordered(false);
    popup->setImagePosition(NSImageOnly);
    popup->setButtonType(NSMomentaryChangeButton);
    popup->setImage(PopupSearchField::_imageForSearchKind(PopupSearchKindNone));
    popup->setTarget(field.get());
    popup->setAction(SEL("_popupPressed:"));
    field->addSubview(popup);
    field->mPopupButton = popup.get();

    const NSRect textRect = NSMakeRect(30, 2, W - 30 - 22, H - 4);
    auto text = makeRef<TextFieldWithDisabledClickForwarding>(textRect);
    text->setBordered(false);
    text->setDrawsBackground(false);
    text->setDelegate(field.get());
    field->addSubview(text);
    field->mTextField = text.get();

    auto rating = makeRef<StarRatingControl>(textRect);
    rating->setTarget(field.get());
    rating->setAction(SEL("_ratingChanged:"));
    rating->setHidden(true);
    field->addSubview(rating);
    field->mRatingControl = rating.get();

    auto cancel = makeRef<NSButton>(NSMakeRect(W - 20, std::floor((H - 16) / 2), 16, 16));
    cancel->setBordered(false);
    cancel->setImagePosition(NSImageOnly);
    cancel->setButtonType(NSMomentaryChangeButton);
    cancel->setImage(NSImage::imageNamed("search_cancel-N"_ns));
    cancel->setAlternateImage(NSImage::imageNamed("search_cancel-P"_ns));
    cancel->setTarget(field.get());
    cancel->setAction(SEL("_cancelPressed:"));
    cancel->setHidden(true);
    field->addSubview(cancel);
    field->mCancelButton = cancel.get();

    field->awakeFromNib();
    return field;
}
