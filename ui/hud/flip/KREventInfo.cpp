#include "ui/hud/flip/KREventInfo.h"

#include "Utils/PhotoDate.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "ui/hud/animation/SVMultiWindowAnimation.h"

#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSDateFormatter.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <memory>

KR_DEFINE_CLASS(KREventInfo, KRMapViewFlip)

KR_METHODS(KREventInfo) {
    cls.addMethod("close:", &KREventInfo::close);
    cls.addMethod("toggleMapView:", &KREventInfo::toggleMapView);
    cls.addMethod("next:", &KREventInfo::next);
    cls.addMethod("previous:", &KREventInfo::previous);
}

namespace {

constexpr const char *kBoldFont = "Helvetica Neue Bold";

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

Ref<NSFont> bold(CGFloat size) { return NSFont::fontWithName(NSString::stringWithUTF8String(kBoldFont), size); }

bool sameString(const Ref<NSString> &a, const Ref<NSString> &b) {
    if (!a || !b) return a == b;
    return a->isEqualToString(b);
}

Ref<NSString> mediumDate(PhotoDate date) {
    auto formatter = makeRef<NSDateFormatter>();
    formatter->setDateStyle(NSDateFormatterMediumStyle);
    formatter->setTimeStyle(NSDateFormatterNoStyle);
    formatter->setTimeZone(PhotoDateCachedTimeZone());
    Ref<NSCalendarDate> calendar = PhotoDateToCalendarDate(date, PhotoDateCachedTimeZone());
    return calendar ? formatter->stringFromDate(calendar) : ""_ns;
}

Ref<NSString> photoCountText(int32_t count) {
    if (count == 1) return localized("KeywordTooltip-One");
    return NSString::stringWithFormat(localized("KeywordTooltip-Many").get(),
                                      NSString::stringWithFormat("%i", int(count)).get());
}

}  // namespace

KREventInfo::KREventInfo() = default;
KREventInfo::~KREventInfo() = default;

HUDEventView *KREventInfo::grid() const { return dynamic_cast<HUDEventView *>(mEventView.get()); }

KRRoll *KREventInfo::currentEvent() const {
    Ref<KRLibraryStore> db = _db.strong();
    return db && _key ? db->rollForKey(_key) : nullptr;
}

uint32_t KREventInfo::currentKey() {
    KRRoll *event = currentEvent();
    return event ? event->key() : 0;
}

// ---- Opening and updating

void KREventInfo::storeEvent(KRRoll *event, KRLibraryStore *db, int listState) {
    _db = db;
    _key = event->key();
    setListState(listState);
}

void KREventInfo::showForEvent(KRRoll *event, KRLibraryStore *db, const Ref<NSImage> &image, NSRect start, NSRect end,
                               int listState, NSRect parentView) {
    if (!event || !db) return;
    storeEvent(event, db, listState);
    const bool first = frontWindow() == nullptr;
    setupForStartingAtGlobalRect(start, end, parentView);
    if (!window()) return;  // no main window: the panel stays closed
    if (!_infoView) buildContent();
    if (first) {
        makeImageViews(image, start, "event-info-BG", _infoView.get(), _frontImage, _bgImageView);
        smallBackgroundImage = NSImage::imageNamed("event-info-BG"_ns);
        largeBackgroundImage = NSImage::imageNamed("event-info-BG-large"_ns);
        _infoViewBoxRect = _infoViewBox->frame();
        _closeButtonRect = _closeButton->frame();
    } else {
        _frontImage->setImage(image);
        frontWindow()->setFrame(start, true);
        window()->setFrame(end, false);
    }
    populateUI();
    if (!showingMap()) toggleMapViewWithAnimation(false);
    _eventImage->setImage(image);
    window()->setInitialFirstResponder(_bgImageView.get());
    show();
}

void KREventInfo::updateForEvent(KRRoll *event, KRLibraryStore *db, const Ref<NSImage> &image, int listState) {
    if (!event || !db) return;
    storeEvent(event, db, listState);
    if (image && _eventImage) _eventImage->setImage(image);
    if (_frontImage) _frontImage->setImage(image);
    populateUI();
    if (HUDMapView *map = locationMapView()) map->setNeedsDisplay(true);
    updateButtonsForState();
}

// ---- Filling and refreshing

void KREventInfo::populateUI() {
    Ref<KRLibraryStore> db = _db.strong();
    KRRoll *event = currentEvent();
    if (!event || !_infoView) return;
    db->beginTransaction();
    std::unique_ptr<KRPhotoList> shown(event->newVisiblePhotoList(true));
    const int32_t count = shown->count();
    _eventCount = NSNumber::numberWithInt(count);
    _eventDate->setStringValue(mediumDate(event->earliestDate()));
    _eventPhotoCount->setStringValue(photoCountText(count));
    _eventDescription->setString(event->comment(true));
    _eventName->setStringValue(event->displayName(true, true));
    _backImage->setEventID(_key, db.get(), mEventView.get(), this);
    _backImage->setNeedsDisplay(true);
    _infoView->setNeedsDisplay(true);
    const bool editable = !db->isMounted() && !db->isTemporary();
    _eventDescription->setEditable(editable);
    for (NSTextField *field : {_eventName.get(), _eventPlaceName.get()}) field->setEditable(editable);
    db->endTransaction();
    updateButtonsForState();
    updateUI();
}

void KREventInfo::updateUI() {
    Ref<KRLibraryStore> db = _db.strong();
    KRRoll *event = currentEvent();
    if (!event || !_infoView) return;
    db->beginTransaction();
    std::unique_ptr<KRPhotoList> shown(event->newVisiblePhotoList(true));
    if (!markLocationsFromPhotoList(shown.get()) && (event->locationLatitude() != 0 || event->locationLongitude() != 0))
        markLocationFromEvent(event);
    fillPlaceField(event, shown.get());
    db->endTransaction();
    updateCompletion();
}

// The event's own place; else the one place all its named photos share;
// photos naming two places leave the field empty with its own placeholder.
void KREventInfo::fillPlaceField(KRRoll *event, KRPhotoList *shown) {
    _eventPlaceName->setPlaceholderText(localized("EventInfoDefaultPlace"));
    Ref<NSString> language = PreferenceKeys::preferredLanguageCode();
    Ref<NSString> own = event->placeName(true, language);
    if (own->length() > 0) {
        _eventPlaceName->setStringValue(own);
        return;
    }
    Ref<NSString> shared;
    for (int32_t i = 0; i < shown->count(); ++i) {
        KRPhotoInfo *photo = shown->photoAtIndex(i);
        Ref<NSString> name = photo ? photo->placeName(false, true, language) : nullptr;
        if (!name || name->length() == 0) continue;
        if (!shared) {
            shared = name;
        } else if (!sameString(shared, name)) {
            _eventPlaceName->setPlaceholderText(localized("EventInfoMultiplePlaces"));
            _eventPlaceName->setStringValue(own);
            return;
        }
    }
    _eventPlaceName->setStringValue(shared ? shared : ""_ns);
}

// ---- Committing and undo

// The panel flips back onto the picture last shown on the tile.
void KREventInfo::showTilePicture() {
    if (!_frontImage) return;
    CGImageRef picture = _backImage->currentImage();
    if (!picture) return;
    const NSSize size = _frontImage->frame().size;
    Ref<NSImage> image = NSImage::imageWithSize(size);
    image->setFlipped(true);
    image->lockFocus();
    CGContextDrawImage(NSGraphicsContext::currentContext()->graphicsPort(), CGRectMake(0, 0, size.width, size.height),
                       picture);
    image->unlockFocus();
    CGImageRelease(picture);
    _frontImage->setImage(image);
}

void KREventInfo::commitChanges() {
    KRMapViewFlip::commitChanges();
    Ref<KRLibraryStore> db = _db.strong();
    if (!db || !_infoView) return;
    showTilePicture();
    KRRoll *event = currentEvent();
    if (!event) return;
    db->beginWriteTransaction();
    if (Ref<NSString> description = _eventDescription->string(); description && !sameString(description, event->comment(false)))
        event->setComment(description);
    if (Ref<NSString> name = _eventName->string(); name && !sameString(name, event->displayName(true, true)))
        event->setName(name);
    db->endTransaction();
    completionMenuShouldHide(nullptr);
}

Ref<NSDictionary> KREventInfo::currentUndoDictionary() {
    auto snapshot = NSMutableDictionary::dictionary();
    if (!_infoView) return snapshot;
    if (Ref<NSString> name = _eventName->string()) snapshot->setObject(name, "EventName"_ns);
    if (Ref<NSString> description = _eventDescription->string())
        snapshot->setObject(NSString::stringWithString(description), "EventDescription"_ns);
    if (KRRoll *event = currentEvent())
        if (Ref<NSDictionary> place = HUDHost::current().locationDictFromRoll(event))
            snapshot->setObject(place, "EventLocation"_ns);
    return snapshot;
}

void KREventInfo::takeUndoValuesFromDictionary(NSDictionary *dictionary) {
    if (!dictionary || !_infoView) return;
    auto *name = kr_cast<NSString>(dictionary->objectForKey("EventName"_ns).get());
    auto *description = kr_cast<NSString>(dictionary->objectForKey("EventDescription"_ns).get());
    _eventName->setStringValue(name ? Ref<NSString>(name) : ""_ns);
    _eventDescription->setString(description ? Ref<NSString>(description) : ""_ns);
    Ref<KRLibraryStore> db = _db.strong();
    KRRoll *event = currentEvent();
    auto *place = kr_cast<NSDictionary>(dictionary->objectForKey("EventLocation"_ns).get());
    if (!event || !place) return;
    db->beginWriteTransaction();
    HUDHost::current().assignLocationDictToRoll(place, event);
    db->endTransaction();
}

// ---- The map form

bool KREventInfo::showingMap() const {
    Ref<NSImage> shown = _bgImageView ? _bgImageView->image() : nullptr;
    return shown && shown != smallBackgroundImage;
}

NSSize KREventInfo::size() const {
    Ref<NSImage> shown = _bgImageView ? _bgImageView->image() : nullptr;
    return shown ? shown->size() : NSMakeSize(548, 275);
}

void KREventInfo::toggleMapViewWithAnimation(bool animate) {
    DisappearingWindow *back = window();
    const bool large = !showingMap();
    Ref<NSImage> next = large ? largeBackgroundImage : smallBackgroundImage;
    if (!back || !_bgImageView || !next) return;  // no art to switch to
    const NSRect old = back->frame();
    const NSSize size = next->size();
    const NSRect frame = NSMakeRect(old.origin.x, old.origin.y + old.size.height / 2 - size.height / 2, size.width,
                                    size.height);
    _mapContainerView->removeFromSuperview();
    back->display();
    moveBackWindow(frame, animate);
    _bgImageView->setImage(next);
    if (large) {
        const NSSize map = _mapContainerView->frame().size;
        _mapContainerView->setFrameOrigin(NSMakePoint(std::floor(_infoView->frame().size.width / 2 - map.width / 2), 63));
        _infoView->addSubview(_mapContainerView);
    }
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "PKShowEventFlipMap"_ns);
    defaults->synchronize();
    _backImage->resetTrackingRect();
}

// An animated move takes the window's own resize time on the run loop.
void KREventInfo::moveBackWindow(NSRect frame, bool animate) {
    DisappearingWindow *back = window();
    const NSTimeInterval duration = animate ? back->animationResizeTime(frame) : 0;
    if (!(duration > 0)) {
        back->setFrame(frame, true);
        return;
    }
    auto animation = makeRef<SVMultiWindowAnimation>(duration, SVAnimationEaseInOut);
    animation->addWindow(back, back->frame(), frame, back->alphaValue(), back->alphaValue());
    animation->startAnimation();
}

// ---- Moving and closing

void KREventInfo::next(const id &sender) {
    if (listState() == KRFlipPreviousOnly || listState() == KRFlipNeither) return;
    Ref<KREventInfo> keep(this);
    KRMapViewFlip::next(sender);
    if (HUDEventView *g = grid()) g->selectNextEvent();
}

void KREventInfo::previous(const id &sender) {
    if (listState() == KRFlipNextOnly || listState() == KRFlipNeither) return;
    Ref<KREventInfo> keep(this);
    KRMapViewFlip::previous(sender);
    if (HUDEventView *g = grid()) g->selectPreviousEvent();
}

void KREventInfo::closeWithSave(bool save) {
    Ref<KREventInfo> keep(this);
    KRMapViewFlip::closeWithSave(save);
    if (HUDEventView *g = grid()) g->setEventInfoActive(false);
}

// ---- Keys

bool KREventInfo::textViewDoCommandBySelector(NSTextView *textView, SEL command) {
    return moveOnFromTextView(textView, _eventDescription.get(), command);
}

bool KREventInfo::controlTextViewDoCommandBySelector(NSControl *control, const id &textView, SEL command) {
    return finishNameField(control, _eventName.get(), command) ||
           KRMapViewFlip::controlTextViewDoCommandBySelector(control, textView, command);
}

// ---- Loading

void KREventInfo::buildContent() {
    _infoView = makeRef<NSView>(NSMakeRect(0, 0, 548, 275));
    auto add = [this](const Ref<NSView> &view) { _infoView->addSubview(view); };
    // The frame box lies under the fields; it takes no keys.
    add(_infoViewBox = makeRef<NSBox>(NSMakeRect(8, 96, 532, 172)));
    _infoViewBox->setTitlePosition(NSNoTitle);
    // The key-view loop name, place, description is the order of the
    // content's views (the window walks its views in order).
    add(_eventName = makeRef<HUDLocationTextField>(NSMakeRect(160, 228, 370, 26)));
    add(_eventPlaceName = makeRef<HUDLocationTextField>(NSMakeRect(160, 180, 370, 20)));
    add(_eventDescription = makeRef<FlippedViewTextView>(NSMakeRect(160, 110, 370, 64)));
    add(_eventDate = makeRef<EtchedText>(NSMakeRect(160, 206, 200, 18)));
    add(_eventPhotoCount = makeRef<EtchedText>(NSMakeRect(370, 206, 160, 18)));
    add(_eventImage = makeRef<NSImageView>(NSMakeRect(20, 110, 128, 128)));
    add(_backImage = makeRef<KREventTileView>(NSMakeRect(13, 103, 142, 142)));
    add(_showHideButton = makeRef<NSButton>(NSMakeRect(20, 40, 80, 20)));
    // The fields keep to the top of the content as the map form grows it.
    for (const Ref<NSView> &view : _infoView->subviewList()) view->setAutoresizingMask(NSViewMinYMargin);
    _infoView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    _mapContainerView = makeRef<NSView>(NSMakeRect(0, 0, 508, 170));
    _doneButton = addPanelButtons(_infoView.get());
    _closeButton = makeRef<NSButton>(NSMakeRect(8, 249, 18, 18));
    _closeButton->setTitle(""_ns);
    _closeButton->setBordered(false);
    _closeButton->setTarget(this);
    _closeButton->setAction(SEL("close:"));
    _closeButton->setAutoresizingMask(NSViewMinYMargin);
    _infoView->addSubview(_closeButton);
    awakeFromNib();
}

void KREventInfo::awakeFromNib() {
    // Our fields draw no focus ring.
    _eventName->setPlaceholderText(localized("EventInfoDefaultName"));
    _eventName->setFont(bold(18));
    _eventPlaceName->setPlaceholderText(localized("EventInfoDefaultPlace"));
    _eventPlaceName->setFont(bold(13));
    _eventDescription->setPlaceholderText(localized("EventInfoDefaultDescription"));
    _eventDescription->setFont(bold(12));
    _eventDescription->setCenter(false);
    _eventDescription->setDelegate(this);
    for (NSTextField *field : {_eventName.get(), _eventPlaceName.get()}) field->setDelegate(this);
    for (EtchedText *label : {_eventDate.get(), _eventPhotoCount.get()}) {
        label->setSmoothFonts(false);
        label->setShadow(0.2f);
    }
    setDoneButtonTitle(_doneButton.get());
    _showHideButton->removeFromSuperview();
    KRMapViewFlip::awakeFromNib();
}
