#include "ui/hud/flip/KRPeopleFlipInfo.h"

#include "Utils/DrawingHelpers.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "model/KRImage.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"

#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRPeopleFlipInfo, KRViewFlip)
KR_DEFINE_CLASS(KRFlipTileView, KRFlipSkimView)

KR_METHODS(KRPeopleFlipInfo) {
    cls.addMethod("close:", &KRPeopleFlipInfo::close);
    cls.addMethod("next:", &KRPeopleFlipInfo::next);
    cls.addMethod("previous:", &KRPeopleFlipInfo::previous);
}

namespace {

// The user's short date format when the defaults hold none.
constexpr const char *kShortDateFormat = "%m/%d/%y";

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

Ref<NSAttributedString> whiteText(const Ref<NSString> &text, const char *font, CGFloat size) {
    return NSAttributedString::attributedStringWithString(
        text ? text : ""_ns,
        NSDictionary::dictionaryWithObjectsAndKeys(NSFont::fontWithName(NSString::stringWithUTF8String(font), size),
                                                   NSFontAttributeName, NSColor::colorWithCalibratedWhite(1, 1),
                                                   NSForegroundColorAttributeName));
}

}  // namespace

// ---- KRPeopleFlipInfo

KRPeopleFlipInfo::~KRPeopleFlipInfo() {
    if (mKeyPhotoView) mKeyPhotoView->clear();
}

HUDPeopleView *KRPeopleFlipInfo::peopleView() const { return dynamic_cast<HUDPeopleView *>(mPeopleView.get()); }

void KRPeopleFlipInfo::showForPersonInfo(const HUDPersonRecord *person, KRLibraryStore *db, const Ref<NSImage> &image,
                                         NSRect start, NSRect end, int listState, NSRect parentView) {
    if (!db || !person) return;
    _db = db;
    mFaceKey = person->faceKey;
    const bool first = frontWindow() == nullptr;
    setupForStartingAtGlobalRect(start, end, parentView);
    if (!window()) return;  // no main window: the panel stays closed
    if (!_infoView) buildContent();
    if (first) makeImageViews(image, start, "people-info-BG", _infoView.get(), _frontImage, _bgImageView);
    else _frontImage->setImage(image);
    setListState(listState);
    updatUIForCurrentInfo();
    show();
    window()->setInitialFirstResponder(_bgImageView.get());
}

void KRPeopleFlipInfo::updateForPersonInfo(const HUDPersonRecord *person, KRLibraryStore *db,
                                           const Ref<NSImage> &image, NSRect start, NSRect, int listState) {
    if (!db || !person || !frontWindow()) return;
    _db = db;
    setListState(listState);
    mFaceKey = person->faceKey;
    frontWindow()->setFrame(start, false);
    if (_frontImage) _frontImage->setImage(image);
    updatUIForCurrentInfo();
}

void KRPeopleFlipInfo::refreshPanelForUpdatedPersonInfo(const HUDPersonRecord *person) {
    if (!person) return;
    mFaceKey = person->faceKey;
    updatUIForCurrentInfo();
}

void KRPeopleFlipInfo::updatUIForCurrentInfo() {
    HUDPeopleView *people = peopleView();
    Ref<KRLibraryStore> db = _db.strong();
    const HUDPersonRecord *person = people ? people->personWithFaceKey(mFaceKey) : nullptr;
    if (!_infoView || !db || !person) return;  // a person the model does not know: nothing to read
    mKeyPhotoView->setPersonKey(mFaceKey, mPeopleView.get(), db.get());
    showDateRange(*person, db.get());
    const size_t n = person->faces.size();
    _photoCount->setStringValue(n == 1 ? localized("FlipCount-One")
                                       : NSString::stringWithFormat(localized("FlipCount-Some"), int(n)));
    _personNickname->setStringValue(person->name);
    _personEmail->setStringValue(person->email);
    _personFullName->setStringValue(person->fullName);
    _updateDoneButton();
    updateButtonsForState();
}

void KRPeopleFlipInfo::showDateRange(const HUDPersonRecord &person, KRLibraryStore *db) {
    Ref<NSString> format = NSUserDefaults::standardUserDefaults()->stringForKey("NSShortDateFormatString"_ns);
    if (!format) format = NSString::stringWithUTF8String(kShortDateFormat);
    bool any = false;
    PhotoDate earliest = 0, latest = 0;
    db->beginTransaction();
    for (const HUDPersonFace &face : person.faces) {
        KRPhotoInfo *photo = db->photoForKey(face.photoKey);
        if (!photo) continue;
        const PhotoDate d = photo->photoDate();
        earliest = any ? std::min(earliest, d) : d;
        latest = any ? std::max(latest, d) : d;
        any = true;
    }
    db->endTransaction();
    if (!any) {
        _dateRange->setStringValue(""_ns);
        return;
    }
    auto text = [&](PhotoDate d) {
        Ref<NSCalendarDate> date = PhotoDateToCalendarDate(d, PhotoDateCachedTimeZone());
        return date ? date->descriptionWithCalendarFormat(format) : ""_ns;
    };
    Ref<NSString> from = text(earliest), to = text(latest);
    _dateRange->setStringValue(from->isEqualToString(to) ? from : NSString::stringWithFormat("%@-%@", from.get(), to.get()));
}

void KRPeopleFlipInfo::commitChanges() {
    KRViewFlip::commitChanges();
    HUDPeopleView *people = peopleView();
    const HUDPersonRecord *person = people ? people->personWithFaceKey(mFaceKey) : nullptr;
    if (!person || !_infoView) return;
    Ref<NSString> name = _personNickname->string(), fullName = _personFullName->string(), email = _personEmail->string();
    if (!name && !fullName && !email) return;
    const HUDPersonRecord before = *person;  // the rename may change the record
    people->renamePersonInfo(before.faceKey, before.name, name, before.fullName, fullName, before.email, email, nullptr);
}

Ref<NSDictionary> KRPeopleFlipInfo::currentUndoDictionary() {
    auto snapshot = NSMutableDictionary::dictionary();
    if (!_infoView) return snapshot;
    const std::pair<HUDLocationTextField *, const char *> fields[] = {
        {_personNickname.get(), "PersonNickname"}, {_personEmail.get(), "PersonEmail"}, {_personFullName.get(), "PersonFullname"}};
    for (auto [field, key] : fields)
        if (Ref<NSString> value = field->string()) snapshot->setObject(value, NSString::stringWithUTF8String(key));
    return snapshot;
}

void KRPeopleFlipInfo::takeUndoValuesFromDictionary(NSDictionary *dictionary) {
    if (!dictionary || !_infoView) return;
    _personNickname->setStringValue(kr_cast<NSString>(dictionary->objectForKey("PersonNickname"_ns).get()));
    _personEmail->setStringValue(kr_cast<NSString>(dictionary->objectForKey("PersonEmail"_ns).get()));
    _personFullName->setStringValue(kr_cast<NSString>(dictionary->objectForKey("PersonFullname"_ns).get()));
}

void KRPeopleFlipInfo::next(const id &sender) {
    if (listState() == KRFlipPreviousOnly || listState() == KRFlipNeither) return;
    Ref<KRPeopleFlipInfo> keep(this);
    KRViewFlip::next(sender);
    if (HUDPeopleView *people = peopleView()) people->moveSelection(1, false);
}

void KRPeopleFlipInfo::previous(const id &sender) {
    if (listState() == KRFlipNextOnly || listState() == KRFlipNeither) return;
    Ref<KRPeopleFlipInfo> keep(this);
    KRViewFlip::previous(sender);
    if (HUDPeopleView *people = peopleView()) people->moveSelection(-1, false);
}

void KRPeopleFlipInfo::closeWithSave(bool save) {
    Ref<KRPeopleFlipInfo> keep(this);
    KRViewFlip::closeWithSave(save);
    if (mKeyPhotoView) mKeyPhotoView->clear();
}

void KRPeopleFlipInfo::animationOutCompleted() {
    KRViewFlip::animationOutCompleted();
    if (HUDPeopleView *people = peopleView()) people->setFlipInfoActive(false);
}

bool KRPeopleFlipInfo::isNameField(NSControl *control) const {
    return control && (control == _personNickname.get() || control == _personEmail.get() ||
                       control == _personFullName.get());
}

bool KRPeopleFlipInfo::controlTextViewDoCommandBySelector(NSControl *control, const id &, SEL command) {
    if (!isNameField(control) || !window()) return false;
    if (command == SEL("insertNewline:") || command == SEL("insertNewlineIgnoringFieldEditor:"))
        return window()->makeFirstResponder(window());
    if (command == SEL("insertTab:")) {
        window()->selectNextKeyView(nullptr);
        return true;
    }
    return false;
}

void KRPeopleFlipInfo::_updateMapButton(bool shown) {
    if (!_showHideButton) return;
    _showHideButton->setTitle(localized(shown ? "HideMapButton" : "ShowMapButton"));
    _showHideButton->setFont(NSFont::fontWithName("Lucida Grande"_ns, 10));
    _showHideButton->setAlignment(NSCenterTextAlignment);
}

void KRPeopleFlipInfo::buildContent() {
    _infoView = makeRef<NSView>(NSMakeRect(0, 0, 300, 260));
    auto add = [this](const Ref<NSView> &view) { _infoView->addSubview(view); };
    add(mKeyPhotoView = makeRef<KRFlipTileView>(NSMakeRect(20, 120, 100, 100)));
    add(_personNickname = makeRef<HUDLocationTextField>(NSMakeRect(130, 196, 150, 26)));
    add(_personFullName = makeRef<HUDLocationTextField>(NSMakeRect(130, 170, 150, 20)));
    add(_personEmail = makeRef<HUDLocationTextField>(NSMakeRect(130, 144, 150, 20)));
    add(_dateRange = makeRef<EtchedText>(NSMakeRect(20, 90, 260, 20)));
    add(_photoCount = makeRef<EtchedText>(NSMakeRect(20, 66, 260, 20)));
    add(_showHideButton = makeRef<NSButton>(NSMakeRect(20, 36, 80, 20)));
    _doneButton = addPanelButtons(_infoView.get());
    awakeFromNib();
}

void KRPeopleFlipInfo::awakeFromNib() {
    const std::tuple<HUDLocationTextField *, const char *, CGFloat> fields[] = {
        {_personNickname.get(), "PeopleInfoDefaultNickname", 18},
        {_personEmail.get(), "PeopleInfoDefaultEmail", 13},
        {_personFullName.get(), "PeopleInfoDefaultFullName", 13}};
    // Our fields draw no focus ring.
    for (auto [field, placeholder, size] : fields) {
        field->setPlaceholderText(localized(placeholder));
        field->setFont(NSFont::fontWithName("Helvetica Neue Bold"_ns, size));
        field->setDelegate(this);
    }
    for (EtchedText *label : {_dateRange.get(), _photoCount.get()}) {
        label->setSmoothFonts(false);
        label->setShadow(0.2f);
    }
}

// ---- KRFlipTileView

KRFlipTileView::~KRFlipTileView() { clear(); }

HUDPeopleView *KRFlipTileView::peopleView() const { return dynamic_cast<HUDPeopleView *>(mPeopleView.get()); }

const HUDPersonRecord *KRFlipTileView::person() const {
    HUDPeopleView *people = mFaceKey ? peopleView() : nullptr;
    return people ? people->personWithFaceKey(mFaceKey) : nullptr;
}

void KRFlipTileView::setPersonKey(int faceKey, NSObject *peopleView, KRLibraryStore *db) {
    if (!faceKey || !peopleView || !db) return;
    mFaceKey = faceKey;
    mPeopleView = peopleView;
    mImageDB = db;
    mInside = false;
    dropImage();
    resetTrackingRect();
    showKeyPhoto();
    setNeedsDisplay(true);
}

void KRFlipTileView::showKeyPhoto() {
    const HUDPersonRecord *record = person();
    mPhotoKey = record ? record->keyPhotoKey : 0;
    mFaceIndex = faceIndexForKeyPhoto();
}

void KRFlipTileView::clear() {
    dropImage();
    mFaceKey = 0;
    if (mTrackingTag > 0)
        if (NSView *superview = this->superview()) superview->removeTrackingRect(mTrackingTag);
    mTrackingTag = -1;
}

int KRFlipTileView::faceIndexForKeyPhoto() const {
    const HUDPersonRecord *record = person();
    if (!record) return -1;
    for (const HUDPersonFace &face : record->faces)
        if (face.photoKey == mPhotoKey) return face.faceIndex;
    return -1;
}

void KRFlipTileView::updateSkim() {
    const HUDPersonRecord *record = person();
    if (!record || record->faces.empty()) return;
    const int i = KRFlipSkimIndex(this, int(record->faces.size()));
    _clickText = whiteText(localized("KeyFrameName"), "Helvetica Neue Bold", 13);
    const HUDPersonFace &face = record->faces[size_t(i)];
    if (face.photoKey == mPhotoKey) return;
    dropImage();
    mPhotoKey = face.photoKey;
    mFaceIndex = face.faceIndex;
    display();
}

void KRFlipTileView::mouseEntered(NSEvent *) { startSkimming(); }

void KRFlipTileView::mouseExited(NSEvent *) {
    stopSkimming();
    dropImage();
    showKeyPhoto();
    display();
}

void KRFlipTileView::mouseMoved(NSEvent *) {
    if (mFaceKey) updateSkim();
}

void KRFlipTileView::mouseDown(NSEvent *) {
    if (HUDPeopleView *people = mFaceKey ? peopleView() : nullptr) people->setKeyImageKey(mPhotoKey, mFaceKey);
}

void KRFlipTileView::drawRect(NSRect) {
    const NSRect bounds = NSMakeRect(0, 0, frame().size.width, frame().size.height);
    if (!mCurrentImage) mCurrentImage = currentImage();
    if (mCurrentImage) CGContextDrawImage(NSGraphicsContext::currentContext()->graphicsPort(), bounds, mCurrentImage);
    if (!mBevel) mBevel = makeRef<KRStretchableImage>("people-info-keyPhotoBezel"_ns, 2, 2, 6, 6);
    if (mBevel->srcImage()) mBevel->drawInRect(bounds);
}

CGImageRef KRFlipTileView::currentImage() {
    Ref<KRLibraryStore> db = mImageDB.strong();
    CGContextRef context = db && mFaceKey ? KRFlipCreateContext(this) : nullptr;
    if (!context) return nullptr;
    const CGFloat width = CGFloat(CGBitmapContextGetWidth(context)), height = CGFloat(CGBitmapContextGetHeight(context));
    const bool drawn = drawFace(context, width, height);
    CGImageRef image = drawn ? CGBitmapContextCreateImage(context) : nullptr;
    CGContextRelease(context);
    return image;
}

bool KRFlipTileView::drawFace(CGContextRef context, CGFloat width, CGFloat height) {
    Ref<KRLibraryStore> db = mImageDB.strong();
    db->beginTransaction();
    KRPhotoInfo *photo = db->photoForKey(mPhotoKey);
    KRFileImage *file = photo ? photo->newFaceFileInfo(mFaceIndex) : nullptr;
    db->endTransaction();
    if (!file) return false;
    const CGInterpolationQuality quality = CGContextGetInterpolationQuality(context);
    GraphicsContextGuard text(context);
    file->loadImage(CGSizeZero, false, false, true, false);
    CGImageRef face = file->cgImage() ? CGImageRetain(file->cgImage()) : nullptr;
    file->release();
    if (!face) return false;
    HUDPeopleView *people = peopleView();
    const int position = people ? people->faceThumbnailPosition(mPhotoKey, mFaceIndex) : 0;
    const CGRect bounds = CGRectMake(0, 0, width, height);
    const double ratio = double(CGImageGetWidth(face)) / double(std::max<size_t>(1, CGImageGetHeight(face)));
    CGContextClearRect(context, bounds);
    CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
    CGContextClipToRect(context, bounds);
    const NSRect fill = KRFloorRect(KRScaleRectToFillRect(KRFitAspectRatioInRect(NSRectFromCGRect(bounds), ratio),
                                                          NSRectFromCGRect(bounds)));
    const CGFloat x = std::floor((width - fill.size.width) * 0.5);
    const CGFloat y = position == 1 ? height - fill.size.height : position == 0 ? (height - fill.size.height) * 0.5 : 0;
    CGContextSaveGState(context);
    CGContextScaleCTM(context, 1, -1);
    CGContextTranslateCTM(context, 0, -height);
    CGContextDrawImage(context, KRFloorCGRect(CGRectMake(x, y, fill.size.width, fill.size.height)), face);
    CGImageRelease(face);
    CGContextRestoreGState(context);
    if (mInside) drawCaption(width, height);
    CGContextSetInterpolationQuality(context, quality);
    return true;
}

void KRFlipTileView::drawCaption(CGFloat width, CGFloat height) {
    if (!_clickText) return;
    const NSSize size = _clickText->size();
    NSColor::colorWithDeviceRed(0.05, 0.05, 0.05, 0.75)->setFill();
    NSBezierPath::fillRect(NSMakeRect(0, height - size.height, width, size.height));
    _clickText->drawInRect(
        NSMakeRect(std::floor((width - size.width) * 0.5), std::floor(height - size.height) - 1, size.width, size.height));
}
