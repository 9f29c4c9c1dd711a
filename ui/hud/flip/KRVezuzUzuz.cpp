#include "ui/hud/flip/KRVezuzUzuz.h"

#include "Utils/GeometryHelpers.h"
#include "Utils/PhotoDate.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSDateFormatter.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

KR_DEFINE_CLASS(KRVezuzUzuz, KRMapViewFlip)
KR_DEFINE_CLASS(KRFlipPhotoView, KRFlipSkimView)

KR_METHODS(KRVezuzUzuz) {
    cls.addMethod("ratingChanged:", &KRVezuzUzuz::ratingChanged);
    cls.addMethod("close:", &KRVezuzUzuz::close);
    cls.addMethod("next:", &KRVezuzUzuz::next);
    cls.addMethod("previous:", &KRVezuzUzuz::previous);
}

namespace {

constexpr const char *kBoldFont = "Helvetica Neue Bold";

struct Placeholders {
    const char *title, *place, *description;
};
constexpr Placeholders kSingle{"VezuzUzuzDefaultName", "VezuzUzuzDefaultLocation", "VezuzUzuzDefaultDescription"};
constexpr Placeholders kSeveral{"VezuzUzuzMultiDefaultName", "VezuzUzuzMultiDefaultLocation",
                                "VezuzUzuzMultiDefaultDescription"};

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

Ref<NSString> formatted(const Ref<NSCalendarDate> &date, NSDateFormatterStyle dateStyle, NSDateFormatterStyle timeStyle) {
    auto formatter = makeRef<NSDateFormatter>();
    formatter->setDateStyle(dateStyle);
    formatter->setTimeStyle(timeStyle);
    formatter->setTimeZone(PhotoDateCachedTimeZone());
    return date ? formatter->stringFromDate(date) : ""_ns;
}

bool sameString(const Ref<NSString> &a, const Ref<NSString> &b) {
    if (!a || !b) return a == b;
    return a->isEqualToString(b);
}

void setEnabled(NSControl *control, bool flag) {
    if (control) control->setEnabled(flag);
}

// A photo list's earliest and latest dates, missing photos skipped.
bool dateRange(KRPhotoList *list, PhotoDate &earliest, PhotoDate &latest) {
    bool any = false;
    for (int32_t i = 0; i < list->count(); ++i) {
        KRPhotoInfo *photo = list->photoAtIndex(i);
        if (!photo) continue;
        PhotoDate d = photo->photoDate();
        earliest = any ? std::min(earliest, d) : d;
        latest = any ? std::max(latest, d) : d;
        any = true;
    }
    return any;
}

}  // namespace

KRVezuzUzuz::KRVezuzUzuz() = default;
KRVezuzUzuz::~KRVezuzUzuz() = default;

HUDPhotoBrowser *KRVezuzUzuz::browser() const {
    return dynamic_cast<HUDPhotoBrowser *>(_photoViewer.get());
}

KRPhotoList *KRVezuzUzuz::photosForLocationCompletion() {
    return _photoList ? KRPhotoListNewCopy(_photoList.get()) : nullptr;
}

void KRVezuzUzuz::storeList(KRPhotoList *list, KRLibraryStore *db) {
    _db = db;
    _photoList.reset(list ? KRPhotoListNewCopy(list) : nullptr);
}

// ---- Opening and updating

void KRVezuzUzuz::showForPhotoList(KRPhotoList *list, KRLibraryStore *db, const Ref<NSImage> &image, NSRect start,
                                   NSRect end, int listState, NSRect parentView) {
    if (!db) return;
    storeList(list, db);
    const bool first = frontWindow() == nullptr;
    setupForStartingAtGlobalRect(start, end, parentView);
    if (!window()) return;  // no main window: the panel stays closed
    if (!_infoView) buildContent();
    if (first) makeImageViews(image, start, "photo-info-BG", _infoView.get(), _frontImage, _bgImageView);
    else _frontImage->setImage(image);
    setListState(listState);
    populateUI();
    window()->setInitialFirstResponder(_bgImageView.get());
    show();
}

void KRVezuzUzuz::updateForPhotoList(KRPhotoList *list, KRLibraryStore *db, const Ref<NSImage> &image, NSRect start,
                                     NSRect, int listState) {
    if (!db || !list || !frontWindow()) return;
    storeList(list, db);
    setListState(listState);
    frontWindow()->setFrame(start, false);
    populateUI();
    if (_frontImage) _frontImage->setImage(image);
}

// ---- Filling and refreshing

void KRVezuzUzuz::populateUI() {
    Ref<KRLibraryStore> db = _db.strong();
    if (!db || !_photoList || !_infoView) return;
    db->beginTransaction();
    _flipPhotoView->setPhotoList(_photoList.get(), db.get(), this);
    KRPhotoInfo *only = photoCount() == 1 ? _photoList->photoAtIndex(0) : nullptr;
    if (only) fillForOne(only);
    else fillForSeveral(_photoList.get());
    setEditable(!db->isMounted() && !db->isTemporary());
    db->endTransaction();
    updateUI();
    updateButtonsForState();
}

void KRVezuzUzuz::fillForSeveral(KRPhotoList *list) {
    setMultiPlaceHolderText();
    if (!_checkboxBox->superview()) _infoView->addSubview(_checkboxBox);
    _magicLine->removeFromSuperview();
    PhotoDate earliest{}, latest{};
    Ref<NSString> text = ""_ns;
    if (dateRange(list, earliest, latest)) {
        Ref<NSCalendarDate> from = PhotoDateToCalendarDate(earliest, PhotoDateCachedTimeZone());
        Ref<NSCalendarDate> to = PhotoDateToCalendarDate(latest, PhotoDateCachedTimeZone());
        const bool oneDay = from && to && from->dayOfCommonEra() == to->dayOfCommonEra();
        Ref<NSString> first = formatted(from, NSDateFormatterShortStyle, oneDay ? NSDateFormatterShortStyle : NSDateFormatterNoStyle);
        Ref<NSString> second = formatted(to, oneDay ? NSDateFormatterNoStyle : NSDateFormatterShortStyle,
                                         oneDay ? NSDateFormatterShortStyle : NSDateFormatterNoStyle);
        text = NSString::stringWithFormat("%@ - %@", first.get(), second.get());
    }
    _date->setStringValue(text);
    for (NSButton *box : {_nameCheckbox.get(), _ratingCheckbox.get(), _locationCheckbox.get(), _descriptionCheckbox.get()})
        box->setState(NSOffState);
    _title->setStringValue(nullptr);
    _description->setString(nullptr);
    _starRating->setRankingValue(0);
}

void KRVezuzUzuz::fillForOne(KRPhotoInfo *photo) {
    setSinglePlaceHolderText();
    _checkboxBox->removeFromSuperview();
    if (!_magicLine->superview()) _infoView->addSubview(_magicLine);
    _title->setStringValue(photo->caption(true));
    _description->setString(photo->comments(true));
    _starRating->setRankingValue(photo->rating());
    _date->setStringValue(formatted(PhotoDateToCalendarDate(photo->photoDate(), PhotoDateCachedTimeZone()),
                                    NSDateFormatterLongStyle, NSDateFormatterMediumStyle));
}

void KRVezuzUzuz::setEditable(bool editable) {
    for (NSTextField *field : {_title.get(), _location.get()}) field->setEditable(editable);
    _description->setEditable(editable);
    for (NSButton *box : {_nameCheckbox.get(), _ratingCheckbox.get(), _locationCheckbox.get(), _descriptionCheckbox.get()})
        setEnabled(box, editable);
}

void KRVezuzUzuz::updateUI() {
    Ref<KRLibraryStore> db = _db.strong();
    if (!db || !_photoList || !_infoView) return;
    db->beginTransaction();
    _flipPhotoView->setPhotoList(_photoList.get(), db.get(), this);
    Ref<NSString> language = PreferenceKeys::preferredLanguageCode();
    if (photoCount() == 1) {
        _location->setStringValue(_photoList->photoAtIndex(0)->placeName(false, true, language));
        markLocationsFromPhotoList(_photoList.get());
        updateCompletion();
    } else {
        markLocationsFromPhotoList(_photoList.get());
        updateCompletion();
        Ref<NSString> shared;
        for (int32_t i = 0; i < photoCount(); ++i) {
            KRPhotoInfo *photo = _photoList->photoAtIndex(i);
            Ref<NSString> name = photo ? photo->placeName(false, true, language) : nullptr;
            if (i == 0) shared = name;
            else if (!sameString(shared, name)) shared = nullptr;
        }
        _location->setStringValue(shared);
    }
    db->endTransaction();
    updateButtonsForState();
}

// ---- Committing and undo

void KRVezuzUzuz::commitChanges() {
    KRMapViewFlip::commitChanges();
    Ref<KRLibraryStore> db = _db.strong();
    if (!db || !_photoList || !_infoView) return;
    const int count = photoCount();
    db->beginWriteTransaction();
    for (int32_t i = 0; i < count; ++i)
        if (KRPhotoInfo *photo = _photoList->photoAtIndex(i)) commitPhoto(photo, count);
    db->endTransaction();
}

void KRVezuzUzuz::commitPhoto(KRPhotoInfo *photo, int count) {
    if (count == 1 || isOn(_nameCheckbox.get())) {
        Ref<NSString> title = _title->string();
        if (title && !sameString(title, photo->caption())) photo->setCaption(title, true, false);
    }
    if (count == 1 || isOn(_ratingCheckbox.get())) {
        const int rating = _starRating->rankingValue();
        if (rating != photo->rating()) photo->setRating(uint16_t(rating), true, false);
    }
    Ref<NSString> typed = _description->string();
    if (count == 1) {
        if (typed && !sameString(typed, photo->comments())) photo->setComments(typed, true, false);
    } else if (isOn(_descriptionCheckbox.get())) {
        Ref<NSString> own = photo->comments(true);
        const bool both = own->length() > 0 && typed && typed->length() > 0;
        photo->setComments(both ? NSString::stringWithFormat("%@ %@", own.get(), typed.get()) : (typed ? typed : ""_ns),
                           true, false);
    }
}

Ref<NSDictionary> KRVezuzUzuz::currentUndoDictionary() {
    auto snapshot = NSMutableDictionary::dictionary();
    if (!_infoView) return snapshot;
    if (Ref<NSString> title = _title->string()) snapshot->setObject(title, "PhotoTtle"_ns);
    if (Ref<NSString> description = _description->string())
        snapshot->setObject(NSString::stringWithString(description), "PhotoDescription"_ns);
    snapshot->setObject(NSNumber::numberWithInt(_starRating->rankingValue()), "PhotoRating"_ns);
    for (int32_t i = 0; i < photoCount(); ++i) {
        KRPhotoInfo *photo = _photoList->photoAtIndex(i);
        Ref<NSDictionary> keys = photo ? HUDHost::current().locationForeignKeyDictFromPhoto(photo) : nullptr;
        if (keys) snapshot->setObject(keys, NSNumber::numberWithUnsignedLong(photo->key()));
    }
    return snapshot;
}

void KRVezuzUzuz::takeUndoValuesFromDictionary(NSDictionary *dictionary) {
    if (!dictionary || !_infoView) return;
    _title->setStringValue(kr_cast<NSString>(dictionary->objectForKey("PhotoTtle"_ns).get()));
    _description->setString(kr_cast<NSString>(dictionary->objectForKey("PhotoDescription"_ns).get()));
    auto *rating = kr_cast<NSNumber>(dictionary->objectForKey("PhotoRating"_ns).get());
    _starRating->setIntValue(rating ? rating->intValue() : 0);
    Ref<KRLibraryStore> db = _db.strong();
    if (!db || !_photoList) return;
    db->beginWriteTransaction();
    for (int32_t i = 0; i < photoCount(); ++i) {
        KRPhotoInfo *photo = _photoList->photoAtIndex(i);
        if (!photo) continue;
        auto *keys = kr_cast<NSDictionary>(dictionary->objectForKey(NSNumber::numberWithUnsignedLong(photo->key())).get());
        if (keys) HUDHost::current().assignLocationForeignKeyDict(keys, photo);
    }
    db->endTransaction();
}

// ---- Moving and closing

void KRVezuzUzuz::next(const id &sender) {
    if (listState() == KRFlipPreviousOnly || listState() == KRFlipNeither) return;
    Ref<KRVezuzUzuz> keep(this);
    KRMapViewFlip::next(sender);
    if (HUDPhotoBrowser *b = browser()) b->nextImage();
}

void KRVezuzUzuz::previous(const id &sender) {
    if (listState() == KRFlipNextOnly || listState() == KRFlipNeither) return;
    Ref<KRVezuzUzuz> keep(this);
    KRMapViewFlip::previous(sender);
    if (HUDPhotoBrowser *b = browser()) b->previousImage();
}

void KRVezuzUzuz::closeWithSave(bool save) {
    Ref<KRVezuzUzuz> keep(this);
    if (HUDPhotoBrowser *b = browser()) b->closingFlipInfo();
    KRMapViewFlip::closeWithSave(save);
}

// ---- Fields

void KRVezuzUzuz::setSinglePlaceHolderText() {
    if (!_infoView) return;
    _title->setPlaceholderText(localized(kSingle.title));
    _location->setPlaceholderText(localized(kSingle.place));
    _description->setPlaceholderText(localized(kSingle.description));
}

void KRVezuzUzuz::setMultiPlaceHolderText() {
    if (!_infoView) return;
    _title->setPlaceholderText(localized(kSeveral.title));
    _location->setPlaceholderText(localized(kSeveral.place));
    _description->setPlaceholderText(localized(kSeveral.description));
}

void KRVezuzUzuz::_updateDoneButton() { setDoneButtonTitle(_doneButton.get()); }

void KRVezuzUzuz::ratingChanged(const id &) {
    pushUndoDictionary();
    if (photoCount() >= 2 && _ratingCheckbox) _ratingCheckbox->setState(NSOnState);
}

bool KRVezuzUzuz::controlTextShouldBeginEditing(NSControl *control, const id &fieldEditor) {
    KRMapViewFlip::controlTextShouldBeginEditing(control, fieldEditor);
    if (photoCount() < 2 || !control) return true;
    if (control == _title.get()) _nameCheckbox->setState(NSOnState);
    else if (control == _location.get()) _locationCheckbox->setState(NSOnState);
    return true;
}

void KRVezuzUzuz::textDidBeginEditing(NSNotification *notification) {
    if (photoCount() >= 2 && notification && notification->object().get() == _description.get())
        _descriptionCheckbox->setState(NSOnState);
}

bool KRVezuzUzuz::textViewDoCommandBySelector(NSTextView *textView, SEL command) {
    return moveOnFromTextView(textView, _description.get(), command);
}

bool KRVezuzUzuz::controlTextViewDoCommandBySelector(NSControl *control, const id &textView, SEL command) {
    return finishNameField(control, _title.get(), command) ||
           KRMapViewFlip::controlTextViewDoCommandBySelector(control, textView, command);
}

// ---- Loading

void KRVezuzUzuz::buildContent() {
    _infoView = makeRef<NSView>(NSMakeRect(0, 0, 300, 380));
    auto add = [this](const Ref<NSView> &view) { _infoView->addSubview(view); };
    add(_title = makeRef<HUDLocationTextField>(NSMakeRect(20, 330, 260, 26)));
    add(_date = makeRef<EtchedText>(NSMakeRect(20, 305, 260, 20)));
    add(_starRating = makeRef<StarRatingControl>(NSMakeRect(20, 280, 100, 20)));
    add(_location = makeRef<HUDLocationTextField>(NSMakeRect(20, 250, 260, 20)));
    add(_description = makeRef<FlippedViewTextView>(NSMakeRect(20, 200, 260, 44)));
    add(_flipPhotoView = makeRef<KRFlipPhotoView>(NSMakeRect(20, 40, 100, 75)));
    add(_magicLine = makeRef<NSBox>(NSMakeRect(150, 40, 1, 150)));
    _doneButton = addPanelButtons(_infoView.get());
    _checkboxBox = makeRef<NSView>(NSMakeRect(282, 200, 16, 160));
    const CGFloat ys[] = {134, 84, 54, 24};
    Ref<NSButton> *boxes[] = {&_nameCheckbox, &_ratingCheckbox, &_locationCheckbox, &_descriptionCheckbox};
    for (size_t i = 0; i < 4; ++i) {
        *boxes[i] = makeRef<NSButton>(NSMakeRect(0, ys[i], 16, 16));
        (*boxes[i])->setButtonType(NSSwitchButton);
        _checkboxBox->addSubview(*boxes[i]);
    }
    awakeFromNib();
}

void KRVezuzUzuz::awakeFromNib() {
    _updateDoneButton();
    NSRect line = _magicLine->frame();
    _magicLine->setFrame(NSMakeRect(line.origin.x, line.origin.y, 1, line.size.height));
    _magicLine->setBoxType(NSBoxCustom);
    _magicLine->setBorderType(NSLineBorder);
    _magicLine->setBorderColor(NSColor::colorWithCalibratedWhite(0.8, 0.8));
    _starRating->setFontSize(14);
    _starRating->setExtraSpacing(2);
    _starRating->setEnabledColor(NSColor::whiteColor(), NSColor::whiteColor());
    _starRating->setTarget(this);
    _starRating->setWillChangeAction(SEL("ratingChanged:"));
    auto bold = [](CGFloat size) { return NSFont::fontWithName(NSString::stringWithUTF8String(kBoldFont), size); };
    const std::pair<NSControl *, CGFloat> fonts[] = {{_title.get(), 18}, {_date.get(), 15}, {_location.get(), 13}};
    for (auto [control, size] : fonts) control->setFont(bold(size));
    _description->setFont(bold(12));
    // Our fields draw no focus ring.
    for (NSTextField *field : {_title.get(), _location.get()}) field->setDelegate(this);
    _description->setDelegate(this);
    _location->setLocationParseField(nullptr);
    _date->setSmoothFonts(false);
    _date->setShadow(0.2f);
    // The key-view loop title, rating, place, description is the order of
    // the content's views (the window walks its views in order).
    KRMapViewFlip::awakeFromNib();
}

// ---- KRFlipPhotoView

void KRFlipPhotoView::setPhotoList(KRPhotoList *list, KRLibraryStore *db, KRVezuzUzuz *flip) {
    if (!list || list->count() == 0) return;
    _photoList = list;
    mImageDB = db;
    _flip = flip;
    mIndex = 0;
    dropImage();
    resetTrackingRect();
    setNeedsDisplay(true);
}

KRPhotoInfo *KRFlipPhotoView::currentPhoto() const {
    // The photos belong to the library: none once it is gone.
    if (!_photoList || !mImageDB || mIndex < 0 || mIndex >= _photoList->count()) return nullptr;
    return _photoList->photoAtIndex(mIndex);
}

void KRFlipPhotoView::updateSkim() {
    if (!_photoList) return;
    const int i = KRFlipSkimIndex(this, _photoList->count());
    if (i == mIndex) return;
    dropImage();
    mIndex = i;
    display();
}

void KRFlipPhotoView::mouseEntered(NSEvent *) {
    Ref<KRVezuzUzuz> flip = _flip.strong();
    if (flip && flip->busyWithCompletion()) return;
    startSkimming();
}

void KRFlipPhotoView::mouseExited(NSEvent *) {
    Ref<KRVezuzUzuz> flip = _flip.strong();
    if (flip && flip->busyWithCompletion()) return;
    stopSkimming();
    if (_photoList && _photoList->count() >= 2) {
        dropImage();
        mIndex = 0;
        display();
    }
}

void KRFlipPhotoView::drawRect(NSRect) {
    if (!mCurrentImage) mCurrentImage = currentImage();
    const NSRect bounds = NSMakeRect(0, 0, frame().size.width, frame().size.height);
    if (_photoList && _photoList->count() >= 2) {
        NSColor::colorWithDeviceRed(0, 0, 0, 0.5)->setFill();
        NSBezierPath::fillRect(NSInsetRect(bounds, 1, 1));
        NSColor::colorWithDeviceRed(0, 0, 0, 0.75)->set();
        auto edge = NSBezierPath::bezierPathWithRect(bounds);
        edge->setLineWidth(2);
        edge->stroke();
    }
    if (mCurrentImage)
        CGContextDrawImage(NSGraphicsContext::currentContext()->graphicsPort(), bounds, mCurrentImage);
}

CGImageRef KRFlipPhotoView::currentImage() {
    KRPhotoInfo *photo = currentPhoto();
    CGContextRef context = photo ? KRFlipCreateContext(this) : nullptr;
    if (!context) return nullptr;
    drawThumbnail(context, photo, CGFloat(CGBitmapContextGetWidth(context)), CGFloat(CGBitmapContextGetHeight(context)));
    CGImageRef image = CGBitmapContextCreateImage(context);
    CGContextRelease(context);
    announcePlace(photo);
    return image;
}

void KRFlipPhotoView::drawThumbnail(CGContextRef context, KRPhotoInfo *photo, CGFloat width, CGFloat height) {
    const CGRect inner = CGRectInset(CGRectMake(0, 0, width, height), 1, 1);
    const float rotation = photo->imageRotation(kKRImageThumbnail);
    const CGInterpolationQuality quality = CGContextGetInterpolationQuality(context);
    CGContextClearRect(context, CGRectMake(0, 0, width, height));
    CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
    const NSRect fit = KRFitAspectRatioInRect(NSRectFromCGRect(inner), photo->aspectRatio(kKRImageThumbnail, false));
    const CGFloat x = std::floor(inner.origin.x + (inner.size.width - fit.size.width) * 0.5);
    const CGFloat y = std::floor(inner.origin.y + (inner.size.height - fit.size.height) * 0.5);
    CGContextSaveGState(context);
    CGContextScaleCTM(context, 1, -1);
    CGContextTranslateCTM(context, 0, -height);
    KRFlipRotateAboutCentre(context, rotation, width, height);
    if (CGImageRef thumbnail = photo->createImageSource(true)) {
        const CGRect r = KRFloorCGRect(CGRectMake(x, y, fit.size.width, fit.size.height));
        CGContextDrawImage(context, r, thumbnail);
        CGImageRelease(thumbnail);
        CGContextSetRGBFillColor(context, 0, 0, 0, 1);
        const CGRect edges[] = {{{r.origin.x, r.origin.y}, {r.size.width, 1}},
                                {{r.origin.x, r.origin.y + r.size.height - 1}, {r.size.width, 1}},
                                {{r.origin.x, r.origin.y}, {1, r.size.height}},
                                {{r.origin.x + r.size.width - 1, r.origin.y}, {1, r.size.height}}};
        for (const CGRect &edge : edges) CGContextFillRect(context, edge);
    }
    CGContextRestoreGState(context);
    CGContextSetInterpolationQuality(context, quality);
}

void KRFlipPhotoView::announcePlace(KRPhotoInfo *photo) { KRFlipAnnounceSkimmedPlace(this, photo); }
