#include "People/mode/KRFaceUpgradeView.h"

#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRSelectionList.h"
#include "People/mode/KRPeopleViewController.h"
#include "platform/AppKit/NSBox.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "Utils/DrawingHelpers.h"
#include "Utils/StringUtil.h"
#include "Utils/PreferenceKeys.h"
#include "platform/CoreImage/CIContext.h"
#include "platform/CoreImage/CIFilter.h"
#include "platform/CoreImage/CIImage.h"
#include "platform/CoreImage/CIVector.h"
#include "platform/Graphics/NSAffineTransform.h"
#include "ui/hud/drawing/KRStretchableImage.h"

#include <climits>
#include <cmath>

KR_DEFINE_CLASS(KRFaceUpgradeView, NSView)

namespace {

constexpr NSInteger kProgressTask = 2;
constexpr CGFloat kMaxFaceSide = 240;
constexpr CGFloat kMirrorHeight = 108;

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

// The pause button's title: bold 11 points, light grey, centred.
Ref<NSAttributedString> pauseButtonTitle(const Ref<NSString> &text) {
    Ref<NSMutableParagraphStyle> style = NSMutableParagraphStyle::paragraphStyle();
    style->setAlignment(NSCenterTextAlignment);
    return NSAttributedString::attributedStringWithString(
        text, NSDictionary::dictionaryWithObjectsAndKeys(
                  id(NSFont::fontWithName("Lucida Grande Bold"_ns, 11)), id(NSFontAttributeName),
                  id(NSColor::colorWithCalibratedWhite(0.9, 1)), id(NSForegroundColorAttributeName), id(style),
                  id(NSParagraphStyleAttributeName)));
}

double numberFor(NSDictionary *d, const NSStringConstant &key, double fallback) {
    auto *n = d ? kr_cast<NSNumber>(d->objectForKey(id(key.str())).get()) : nullptr;
    return n ? n->doubleValue() : fallback;
}

}  // namespace

Ref<NSString> KRFaceUpgradeRemainingTimeText(double seconds) {
    if (!(seconds >= 0)) return localized("UpgradeFacesRemainingTimeCalculating");
    const double minutes = std::ceil(float(seconds) / 60.0f);
    const int whole = std::isfinite(minutes) && minutes < double(INT_MAX) ? int(minutes) : INT_MAX;
    if (whole <= 1) return NSString::stringWithFormat(localized("UpgradeFacesRemainingTimeSingular"), 1);
    return NSString::stringWithFormat(localized("UpgradeFacesRemainingTime"), whole);
}

KRFaceUpgradeView::KRFaceUpgradeView(NSRect frame) : NSView(frame) {
    _sampleFace = CreateCGImageFromBundleResource("face-scanPlaceholder.tiff"_ns);
}

KRFaceUpgradeView::~KRFaceUpgradeView() {
    if (_subscribed) DVThread::mainThread()->removeSubscriber(this, NewFaceDetector::messageCategory(), kProgressTask);
    if (_sampleFace) CGImageRelease(_sampleFace);
    if (_sampleFaceFileImage) _sampleFaceFileImage->release();
}

NewFaceDetector *KRFaceUpgradeView::faceDetector() const {
    ImageDB *db = _db.get();
    ImageDBFaceDetector *faces = db ? FaceDetectorOfStore(db) : nullptr;
    return faces ? faces->detector() : nullptr;
}

void KRFaceUpgradeView::resizeSubviewsWithOldSize(NSSize oldSize) {
    NSView::resizeSubviewsWithOldSize(oldSize);
    if (!presentationBox) return;
    const NSRect b = bounds(), f = presentationBox->frame();
    presentationBox->setFrameOrigin(NSMakePoint(std::floor((b.size.width - f.size.width) / 2) + b.origin.x,
                                                std::floor((b.size.height - f.size.height) / 2) + b.origin.y));
}

void KRFaceUpgradeView::updatePauseButton(bool toggle) {
    NewFaceDetector *faces = faceDetector();
    if (faces && toggle) {
        if (faces->isDetectOnUpgradeUserSuspended())
            faces->userResumeDetectOnUpgrade();
        else
            faces->userSuspendDetectOnUpgrade();
    }
    const bool suspended = faces && faces->isDetectOnUpgradeUserSuspended();
    if (toggleButton) {
        toggleButton->setAttributedTitle(
            pauseButtonTitle(localized(suspended ? "UpgradeFacesResumeButtonTitle" : "UpgradeFacesPauseButtonTitle")));
        toggleButton->setTextNudge(-2);
    }
    if (progressBar) progressBar->setHidden(suspended);
    if (progressText) progressText->setHidden(suspended);
    if (resumeText) resumeText->setHidden(!suspended);
}

void KRFaceUpgradeView::_detectOnUpgradeProgress(NSDictionary *progress) {
    NewFaceDetector *faces = faceDetector();
    if (!progress && !faces) return;
    const double completed = numberFor(progress, kCompletedItemsKey, faces ? faces->detectOnUpgradeCompletedItems() : 0);
    const double total = numberFor(progress, kTotalItemsKey, faces ? faces->detectOnUpgradeTotalItems() : 0);
    const double seconds =
        numberFor(progress, kSecondsRemainingKey, faces ? faces->detectOnUpgradeRemainingSeconds() : -1);
    const double photo = numberFor(progress, kSampleImageKeyKey, faces ? faces->detectOnUpgradeSampleImageKey() : 0);
    const double face = numberFor(progress, kSampleFaceIndexKey, faces ? faces->detectOnUpgradeSampleFaceIndex() : 0);
    if (progressBar) {
        progressBar->setIndeterminate(false);
        progressBar->setMinValue(0);
        progressBar->setMaxValue(total);
        progressBar->setDoubleValue(completed);
    }
    if (progressText) progressText->setStringValue(KRFaceUpgradeRemainingTimeText(seconds));
    if (photo >= 1 && photo <= double(UINT32_MAX) && face >= 0 && face <= double(INT32_MAX))
        takeSampleFace(uint32_t(photo), int32_t(face));
    if (faces && !faces->haveDetectOnUpgrade() && !faces->wasAskedToStopForTerminate() && _controller)
        _controller->setCurrentMain(0);
}

void KRFaceUpgradeView::takeSampleFace(uint32_t photoKey, int32_t faceIndex) {
    ImageDB *db = _db.get();
    KRPhotoInfo *photo = db ? db->photoForKey(photoKey) : nullptr;
    if (!photo) return;
    if (_sampleFaceFileImage) _sampleFaceFileImage->release();
    _sampleFaceFileImage = photo->newFaceFileInfo(faceIndex);
    if (!_sampleFaceFileImage) return;
    _sampleFaceFileImage->loadImage(CGSizeZero, false, false, false, false);
    if (CGImageRef loaded = _sampleFaceFileImage->cgImage()) {
        CGImageRetain(loaded);
        if (_sampleFace) CGImageRelease(_sampleFace);
        _sampleFace = loaded;
        setNeedsDisplay(true);
    }
}

NSRect KRFaceUpgradeView::faceRect() const {
    if (!_sampleFace || !image) return NSZeroRect;
    const CGFloat w = std::min(CGFloat(CGImageGetWidth(_sampleFace)), kMaxFaceSide);
    const CGFloat h = std::min(CGFloat(CGImageGetHeight(_sampleFace)), kMaxFaceSide);
    const NSRect area = convertRect(image->bounds(), image.get());
    return KRFloorRect(NSInsetRect(area, (area.size.width - w) / 2, (area.size.height - h) / 2));
}

void KRFaceUpgradeView::drawRect(NSRect) {
    Ref<NSGraphicsContext> gc = NSGraphicsContext::currentContext();
    CGContextRef context = gc ? gc->graphicsPort() : nullptr;
    if (!context) return;
    const NSRect b = bounds();
    const CGFloat split = std::floor(0.55 * b.size.height);
    auto white = [](CGFloat v) { return NSColor::colorWithCalibratedWhite(v / 255, 1); };
    FillAxialGradient(NSMakeRect(b.origin.x, b.origin.y, b.size.width, split), white(40), white(15), context);
    FillAxialGradient(NSMakeRect(b.origin.x, b.origin.y + split, b.size.width, b.size.height - split), white(15),
                      white(13), context);
    if (!_sampleFace) return;
    const NSRect face = faceRect();
    const CGFloat w = std::min(CGFloat(CGImageGetWidth(_sampleFace)), kMaxFaceSide);
    _reflectCGImage(_sampleFace, CGRectMake(0, 0, w, kMirrorHeight),
                    CGRectMake(face.origin.x, face.origin.y - kMirrorHeight, face.size.width, kMirrorHeight));
    if (!_shadow) _shadow = KRStretchableImage::imageNamedWithLeftCap("people-scanning-shadow"_ns, 80);
    const CGFloat shadowHeight = _shadow->size().height;
    _shadow->drawInRect(NSInsetRect(NSMakeRect(face.origin.x, face.origin.y - std::floor(shadowHeight / 2),
                                               face.size.width, shadowHeight),
                                    -50, 0));
    CGContextDrawImage(context, face, _sampleFace);
    const NSRect edge = NSInsetRect(face, 0.5, 0.5);
    CGContextSetStrokeRGBA(context, 1, 1, 1, 0.05);
    CGContextBeginPath(context);
    CGContextMoveToPoint(context, NSMinX(edge), NSMaxY(edge));
    CGContextAddLineToPoint(context, NSMinX(edge), NSMinY(edge));
    CGContextAddLineToPoint(context, NSMaxX(edge), NSMinY(edge));
    CGContextAddLineToPoint(context, NSMaxX(edge), NSMaxY(edge));
    CGContextStrokePath(context);
    CGContextSetStrokeRGBA(context, 1, 1, 1, 0.25);
    CGContextBeginPath(context);
    CGContextMoveToPoint(context, NSMinX(edge), NSMaxY(edge));
    CGContextAddLineToPoint(context, NSMaxX(edge), NSMaxY(edge));
    CGContextStrokePath(context);
}

void KRFaceUpgradeView::_reflectCGImage(CGImageRef cgImage, CGRect source, CGRect target) {
    Ref<CIImage> image = cgImage ? CIImage::imageWithCGImage(cgImage) : nullptr;
    Ref<NSGraphicsContext> gc = NSGraphicsContext::currentContext();
    if (!image || !gc || !gc->graphicsPort()) return;
    Ref<CIFilter> flip = CIFilter::filterWithName("CIAffineTransform"_ns);
    Ref<CIFilter> gradient = CIFilter::filterWithName("CILinearGradient"_ns);
    Ref<CIFilter> mask = CIFilter::filterWithName("CIMaskToAlpha"_ns);
    Ref<CIFilter> sourceIn = CIFilter::filterWithName("CISourceInCompositing"_ns);
    Ref<CIContext> ci = CIContext::contextWithCGContext(gc->graphicsPort(), nullptr);
    if (!flip || !gradient || !mask || !sourceIn || !ci) return;
    Ref<NSAffineTransform> transform = NSAffineTransform::transform();
    transform->translateXBy(0, source.origin.y + source.size.height);
    transform->scaleXBy(1, -1);
    flip->setValue(id(image), "inputImage"_ns);
    flip->setValue(id(transform), "inputTransform"_ns);
    gradient->setDefaults();
    gradient->setValue(id(CIVector::vectorWithX(0, 0)), "inputPoint0"_ns);
    gradient->setValue(id(CIVector::vectorWithX(0, target.size.height)), "inputPoint1"_ns);
    Ref<CIColor> dark = CIColor::colorWithRed(0, 0, 0, 1), grey = CIColor::colorWithRed(0.3, 0.3, 0.3, 1);
    const bool leopard = PreferenceKeys::systemVersionIsLeopard();
    gradient->setValue(id(leopard ? dark : grey), "inputColor0"_ns);
    gradient->setValue(id(leopard ? grey : dark), "inputColor1"_ns);
    mask->setValue(id(gradient->outputImage()), "inputImage"_ns);
    sourceIn->setValue(id(flip->outputImage()), "inputImage"_ns);
    sourceIn->setValue(id(mask->outputImage()), "inputBackgroundImage"_ns);
    Ref<CIImage> result = sourceIn->outputImage();
    if (result) ci->drawImage(result, target, CGRectMake(source.origin.x, 0, source.size.width, source.size.height));
}

void KRFaceUpgradeView::viewWillBeInstalled() {
    updatePauseButton(false);
    _detectOnUpgradeProgress(nullptr);
    if (_subscribed) return;
    KRWeak<KRFaceUpgradeView> weak(this);
    DVThread::mainThread()->addSubscriber(
        this,
        [weak](const Ref<DVMessage> &m) {
            KRFaceUpgradeView *view = weak.get();
            if (!view || !m) return;
            Ref<NSMutableDictionary> values = NSMutableDictionary::dictionary();
            for (const NSStringConstant &key :
                 {kCompletedItemsKey, kTotalItemsKey, kSecondsRemainingKey, kSampleImageKeyKey, kSampleFaceIndexKey})
                if (id value = m->valueForKey(key)) values->setObject(value, id(key.str()));
            view->_detectOnUpgradeProgress(values.get());
        },
        NewFaceDetector::messageCategory(), kProgressTask);
    _subscribed = true;
}

void KRFaceUpgradeView::viewWasRemoved() {
    if (!_subscribed) return;
    DVThread::mainThread()->removeSubscriber(this, NewFaceDetector::messageCategory(), kProgressTask);
    _subscribed = false;
}

KRSelectionList *KRFaceUpgradeView::retrieveSelection() { return new KRSelectionList; }

void KRFaceUpgradeView::getPeopleCount(int *count, int *selectionCount) const {
    if (count) *count = 0;
    if (selectionCount) *selectionCount = 0;
}

// ---- Layout

namespace {

Ref<NSTextField> label(NSRect frame, const char *key) {
    auto field = makeRef<NSTextField>(frame);
    field->setEditable(false);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    if (key) field->setStringValue(localized(key));
    return field;
}

}  // namespace

Ref<KRFaceUpgradeView> KRBuildFaceUpgradeView(NSRect frame) {
    auto view = makeRef<KRFaceUpgradeView>(frame);
    view->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    view->presentationBox = makeRef<NSBox>(NSMakeRect(0, 0, 480, 460));
    NSBox *box = view->presentationBox.get();
    box->setTitlePosition(NSNoTitle);
    view->image = makeRef<NSView>(NSMakeRect(120, 200, 240, 240));
    view->headerText1 = label(NSMakeRect(20, 150, 440, 34), "UpgradeFacesHeader1");
    view->headerText2 = label(NSMakeRect(20, 116, 440, 34), "UpgradeFacesHeader2");
    view->resumeText = label(NSMakeRect(20, 70, 440, 20), "UpgradeFacesPausedText");
    view->progressBar = makeRef<NSProgressIndicator>(NSMakeRect(40, 76, 400, 14));
    view->progressText = label(NSMakeRect(40, 54, 400, 18), nullptr);
    view->toggleButton = makeRef<StretchableImageButton>(NSMakeRect(180, 14, 120, 28));
    view->toggleButton->setTarget(view.get());
    view->toggleButton->setAction(SEL("toggleButtonAction:"));
    for (NSView *part : {static_cast<NSView *>(view->image.get()), static_cast<NSView *>(view->headerText1.get()),
                         static_cast<NSView *>(view->headerText2.get()), static_cast<NSView *>(view->resumeText.get()),
                         static_cast<NSView *>(view->progressBar.get()), static_cast<NSView *>(view->progressText.get()),
                         static_cast<NSView *>(view->toggleButton.get())})
        box->addSubview(Ref<NSView>(part));
    view->addSubview(view->presentationBox);
    view->resizeSubviewsWithOldSize(frame.size);
    return view;
}

KR_METHODS(KRFaceUpgradeView) { cls.addMethod("toggleButtonAction:", &KRFaceUpgradeView::toggleButtonAction); }
