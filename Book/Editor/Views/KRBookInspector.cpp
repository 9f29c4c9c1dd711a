#include "Book/Editor/Views/KRBookInspector.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Elements/KRCalendarElement.h"
#include "Book/Elements/KRCalendarElementCell.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSColorPanel.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSColor.h"
#include "Utils/PhotoDate.h"

#include <cmath>

KR_DEFINE_CLASS(KRBookInspector, NSObject)
KR_METHODS(KRBookInspector)
{
    cls.addMethod("closeHUD:", &KRBookInspector::closeHUD);
    cls.addMethod("setCaptionLocation:", &KRBookInspector::setCaptionLocation);
    cls.addMethod("toggleCaption:", &KRBookInspector::toggleCaption);
    cls.addMethod("resetPageToOriginal:", &KRBookInspector::resetPageToOriginal);
    cls.addMethod("setBackgroundColor:", &KRBookInspector::setBackgroundColor);
    cls.addMethod("setBorderColor:", &KRBookInspector::setBorderColor);
    cls.addMethod("setFillColor:", &KRBookInspector::setFillColor);
    cls.addMethod("flipImage:", &KRBookInspector::flipImage);
    cls.addMethod("alignTextLeft:", &KRBookInspector::alignTextLeft);
    cls.addMethod("alignTextCenter:", &KRBookInspector::alignTextCenter);
    cls.addMethod("alignTextRight:", &KRBookInspector::alignTextRight);
    cls.addMethod("alignTextTop:", &KRBookInspector::alignTextTop);
    cls.addMethod("alignTextMiddle:", &KRBookInspector::alignTextMiddle);
    cls.addMethod("alignTextBottom:", &KRBookInspector::alignTextBottom);
}

namespace {

constexpr CGFloat kPanelWidth = 300, kPanelHeight = 200;
constexpr CGFloat kMinimumSavedSide = 10;
constexpr CGFloat kZoomInset = 50;
// Typed into an empty day text and deleted again, so typing takes the text's style.
constexpr const char *kPlaceholder = "xxxx";
constexpr NSUInteger kPlaceholderLength = 4;
// The user's long date format when the defaults hold none.
constexpr NSStringConstant kFallbackDateFormat{"%A, %B %e, %Y"};

// A size that can go into a frame: both sides finite and positive.
bool usableSize(NSSize s) { return std::isfinite(s.width) && std::isfinite(s.height) && s.width > 0 && s.height > 0; }

NSRect mainVisibleFrame()
{
    Ref<NSScreen> screen = NSScreen::mainScreen();
    return screen ? screen->visibleFrame() : NSMakeRect(0, 0, 1024, 768);
}

// The day of a cell in the user's date format, the defaults as locale.
Ref<NSString> cellTitle(KRCalendarElementCell *cell)
{
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    Ref<NSString> format = defaults->stringForKey("NSDateFormatString"_ns);
    if (!format || format->length() == 0) format = kFallbackDateFormat;
    Ref<NSTimeZone> zone = NSTimeZone::systemTimeZone();
    Ref<NSCalendarDate> date = PhotoDateToCalendarDate(cell->date(), zone);
    return date ? date->descriptionWithCalendarFormat(format, zone, defaults->dictionaryRepresentation()) : nullptr;
}

}  // namespace

void KRBookInspector::setController(KRBookController *controller) { mController = controller; }

KRBookController *KRBookInspector::controller() const { return mController.get(); }

KRBookInspector::~KRBookInspector()
{
    if (mInspectorPanel) {
        mInspectorPanel->setDelegate(nullptr);
        mInspectorPanel->orderOut(nullptr);
    }
}

Ref<NSColor> KRBookInspector::colorOfWell(NSColorWell *well) { return well ? well->color() : nullptr; }

KRCalendarElementCell *KRBookInspector::targetCell() const
{
    if (!mTargetElement) return nullptr;
    if (auto *cell = kr_cast<KRCalendarElementCell>(mTargetElement.get())) return cell;
    return kr_cast<KRCalendarElementCell>(mTargetElement->sourceElement());
}

KRPage *KRBookInspector::currentPage() const { return mController ? mController->currentPage() : nullptr; }

void KRBookInspector::redisplay()
{
    KRPage *page = currentPage();
    if (KRBookView *view = mController ? mController->bookView() : nullptr; view && page) view->updateDisplayForPage(page);
}

// ---- Panel

void KRBookInspector::_initializePanel()
{
    if (mInspectorPanel) return;
    const NSRect visible = mainVisibleFrame();
    mInspectorPanel = makeRef<HUDWindow>(
        NSMakeRect(visible.size.width / 2, visible.size.height / 2, kPanelWidth, kPanelHeight), NSBorderlessWindowMask,
        NSBackingStoreBuffered, false);
    mInspectorPanel->setReleasedWhenClosed(false);
    mInspectorPanel->setHidesOnDeactivate(true);
    placePanelFrame();
    mInspectorPanel->setMovableByWindowBackground(false);
    mInspectorPanel->setOpaque(false);
    mInspectorPanel->setAlphaValue(0.999);
    mInspectorPanel->setHasShadow(true);
    mInspectorPanel->setLevel(CGWindowLevelForKey(kCGFloatingWindowLevelKey));
    mInspectorPanel->setDelegate(this);

    struct Content {
        HUDView *view;
        NSSize *size;
        const char *titleKey;
    };
    const Content contents[] = {
        {mPageContentView.get(), &mPageContentViewSize, "BKPageInspectorTitle"},
        {mPageElementContentView.get(), &mPageElementContentViewSize, "BKPageElementInspectorTitle"},
        {mCompoundElementContentView.get(), &mCompoundElementContentViewSize, "BKCompoundElementTitle"},
        {mArtElementContentView.get(), &mArtElementContentViewSize, "BKArtElementTitle"},
        {mTextElementContentView.get(), &mTextElementContentViewSize, "BKTextElementTitle"},
        {mImageElementContentView.get(), &mImageElementContentViewSize, "BKImageElementTitle"},
        {mCalendarElementContentView.get(), &mCalendarElementContentViewSize, "BKCalendarElementTitle"},
        {mCalendarElementCellContentView.get(), &mCalendarElementCellContentViewSize, "BKCalendarElementTitle"},
    };
    for (const Content &c : contents) {
        if (!c.view) continue;
        *c.size = c.view->frame().size;
        c.view->setTitle(KRBookLocalized(c.titleKey));
        c.view->setDelegate(this);
        c.view->setDivideSubviews(false);
    }

    NSColorPanel::sharedColorPanel()->setShowsAlpha(true);
    if (HUDSlider *slider = mImageElementZoomSlider.get()) {
        slider->setTarget(mController.get());
        slider->setAction(SEL("adjustElementZoom:"));
        slider->setMouseDownAction(SEL("beginAdjustElementZoom:"));
        slider->setMouseUpAction(SEL("endAdjustElementZoom:"));
        slider->setMinValue(1.0f);
        slider->setCurrentValue(1.0f);
        slider->setMaxValue(2.0f);
        slider->setUseSegmentedTrack(true);
        slider->setLeftRightGoToEnd(true);
    }
    if (mCaptionLocationView) {
        mCaptionLocationView->setValueForNone(0, 1, 2, 3, 4);
        mCaptionLocationView->setTarget(this);
        mCaptionLocationView->setAction(SEL("setCaptionLocation:"));
    }
    if (mCaptionTextView) mCaptionTextView->setDelegate(this);
    if (mCaptionCheckbox) {
        mCaptionCheckbox->setTarget(this);
        mCaptionCheckbox->setAction(SEL("toggleCaption:"));
        if (mCationLabel) mCaptionCheckbox->setTitle(mCationLabel->stringValue());
    }
}

// The saved frame when it still fits the screen, else beside the main window's right edge.
void KRBookInspector::placePanelFrame()
{
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    Ref<NSString> saved = defaults->stringForKey(KRBookInspectorFrameKey);
    const NSRect visible = mainVisibleFrame();
    if (saved) {
        const NSRect r = NSRectFromString(saved);
        if (r.size.width >= kMinimumSavedSide && r.size.height >= kMinimumSavedSide && NSContainsRect(visible, r)) {
            mInspectorPanel->setFrame(r, false);
            return;
        }
    }
    NSRect frame = mInspectorPanel->frame();
    NSWindow *main = NSApp ? NSApp->mainWindow() : nullptr;
    if (!main && mController && mController->bookView()) main = mController->bookView()->window();
    if (main) {
        const NSRect w = main->frame();
        frame.origin.x = NSMaxX(w) - frame.size.width;
        frame.origin.y = w.origin.y + (w.size.height - frame.size.height) / 2;
        mInspectorPanel->setFrame(frame, false);
    }
    defaults->setObject(NSStringFromRect(mInspectorPanel->frame()), KRBookInspectorFrameKey);
}

void KRBookInspector::hideInspector()
{
    if (mInspectorPanel) mInspectorPanel->orderOut(nullptr);
}

bool KRBookInspector::isVisible() const { return mInspectorPanel && mInspectorPanel->isVisible(); }

void KRBookInspector::updateImageViews()
{
    if (mCalendarDropZonePageView) mCalendarDropZonePageView->setNeedsDisplay(true);
}

void KRBookInspector::closeHUD(const id &)
{
    if (mInspectorPanel) {
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject(NSStringFromRect(mInspectorPanel->frame()), KRBookInspectorFrameKey);
        defaults->synchronize();
    }
    hideInspector();
    if (mTargetElement) mTargetElement->disableAllEditModes();
    mTargetElement = nullptr;
}

// ---- Retargeting

void KRBookInspector::setTargetElement(KRPageElement *element, bool makeVisible)
{
    Ref<KRPageElement> keep(element);
    if (mTargetElement) mTargetElement->disableAllEditModes();
    mTargetElement = keep;
    if (!mInspectorPanel) _initializePanel();

    KRPageElement *source = element ? element->sourceElement() : nullptr;
    auto *cell = kr_cast<KRCalendarElementCell>(source);
    HUDView *content = nullptr;
    NSResponder *responder = nullptr;
    NSSize size{0, 0};
    if (element && (element->isCompoundElement() || element->isImageElement()) && cell &&
        cell->isCalendarCellElement()) {
        content = mCompoundElementContentView.get();
        if (mImageElementZoomSlider) mImageElementZoomSlider->setCurrentValue(static_cast<float>(element->zoom()));
        size = showCell(cell, content, mCalendarDropZonePageView.get(), mCompoundElementContentViewSize);
        showCaption(cell);
        if (mCalendarDropZonePageView && mProxyPageView) mCalendarDropZonePageView->setProxyView(mProxyPageView.get());
        responder = content;
    } else if (auto *own = kr_cast<KRCalendarElementCell>(element); own && own->isCalendarCellElement()) {
        cell = own;
        content = mCalendarElementCellContentView.get();
        size = showCell(cell, content, mCalendarCellPageView.get(), mCalendarElementCellContentViewSize);
        KRTextElement *day = cell->dayContentTextElement();
        responder = day ? day->secondaryEditor(true) : nullptr;
    } else {
        hideInspector();
        return;
    }
    if (!content || !mInspectorPanel) return;
    _updateImageElementContentView();

    mInspectorPanel->setContentView(content);
    mInspectorPanel->setInitialFirstResponder(dynamic_cast<NSView *>(responder));
    content->resizeToAccomodateSize(size);
    if (makeVisible && !mInspectorPanel->isVisible()) zoomOpen();
    mInspectorPanel->makeKeyAndOrderFront(nullptr);
    if (auto *editor = dynamic_cast<KRTextElementView *>(responder)) prepareEditor(editor);
    else if (responder) mInspectorPanel->makeFirstResponder(responder);
}

// The panel zooms open onto its frame centred on the mouse from that frame inset by 50 points.
void KRBookInspector::zoomOpen()
{
    mInspectorPanel->setCanBecomeKeyWindow(true);
    NSRect frame = mInspectorPanel->frame();
    const NSPoint mouse = NSEvent::mouseLocation();
    frame.origin = NSMakePoint(mouse.x - frame.size.width / 2, mouse.y - frame.size.height / 2);
    mInspectorPanel->zoomOntoScreenFromRect(NSInsetRect(frame, kZoomInset, kZoomInset), frame);
}

// The day text's editor goes into the cell view and takes the typing; an
// empty text gets its typing attributes from the text element's style.
void KRBookInspector::prepareEditor(KRTextElementView *editor)
{
    if (auto *cell = targetCell(); cell && cell->dayContentTextElement())
        cell->dayContentTextElement()->installSecondaryEditorForView(mCalendarElementCellContentView.get());
    mInspectorPanel->makeFirstResponder(editor);
    Ref<NSString> text = editor->string();
    if (text && text->length() > 0) return;
    editor->setSelectedRange(NSMakeRange(0, 0));
    editor->insertText(NSString::stringWithUTF8String(kPlaceholder));
    editor->setSelectedRange(NSMakeRange(0, kPlaceholderLength));
    editor->deleteBackward(nullptr);
}

NSSize KRBookInspector::showCell(KRCalendarElementCell *cell, HUDView *content, KRPageView *pageView, NSSize stored)
{
    if (Ref<NSString> title = cellTitle(cell)) content->setTitle(title);
    NSSize size = stored;
    if (!pageView) return size;
    const NSRect zone = pageView->frame();
    const NSSize cellSize = cell->size();
    if (!usableSize(cellSize) || !usableSize(zone.size)) return size;
    const CGFloat h = std::floor(cellSize.height / cellSize.width * zone.size.width);
    const CGFloat height = content->frame().size.height - (zone.size.height + HUDView::titleBarHeight() - h);
    if (std::isfinite(height) && height > 0) size.height = height;
    const CGFloat scale = zone.size.width / cellSize.width;
    pageView->setController(mController.get());
    pageView->setPage(dynamic_cast<KRPage *>(mTargetElement->parent()));
    pageView->setLocalDrawingScale(scale);
    const NSRect r = cell->drawingRect(scale);
    pageView->setOriginOffset(NSMakePoint(std::floor(-r.origin.x), std::floor(-r.origin.y)));
    pageView->setNeedsDisplay(true);
    return size;
}

void KRBookInspector::showCaption(KRCalendarElementCell *cell)
{
    Ref<NSString> caption = cell->captionText();
    if (!caption) {
        KRPageElement *hole = mTargetElement->holeElement();
        if (KRPhotoInfo *photo = hole ? KRPhotoInfoFromObject(hole->photoInfo()) : nullptr) caption = photo->caption(true);
    }
    if (mCaptionTextView) mCaptionTextView->setString(caption ? caption : NSString::string());
    if (!mCaptionLocationView) return;
    mCaptionLocationView->disableAll();
    auto *calendar = kr_cast<KRCalendarElement>(cell->sourceElement());
    const std::vector<int> locations = calendar ? calendar->availableCaptionLocationsForCell(cell) : std::vector<int>{};
    if (cell->captionLocation() <= 0 && !locations.empty()) cell->setCaptionLocation(locations.front(), false);
    for (int location : locations) {
        switch (location) {
        case 1: mCaptionLocationView->enableUp(); break;
        case 2: mCaptionLocationView->enableDown(); break;
        case 3: mCaptionLocationView->enableLeft(); break;
        case 4: mCaptionLocationView->enableRight(); break;
        default: break;
        }
    }
    mCaptionLocationView->setDirection(cell->captionLocation());
    if (mCaptionCheckbox) mCaptionCheckbox->setState(cell->captionTextIsShowing() ? NSOnState : NSOffState);
}

void KRBookInspector::textDidChange(NSNotification *notification)
{
    if (!notification || notification->object().get() != static_cast<NSObject *>(mCaptionTextView.get())) return;
    if (KRCalendarElementCell *cell = targetCell()) cell->setCaptionText(mCaptionTextView->string());
}

// ---- Captions

void KRBookInspector::setCaptionLocation(const id &)
{
    KRCalendarElementCell *cell = targetCell();
    if (!cell || !mCaptionLocationView) return;
    cell->setCaptionLocation(mCaptionLocationView->direction(), true);
    if (mCaptionCheckbox) mCaptionCheckbox->setState(cell->captionTextIsShowing() ? NSOnState : NSOffState);
}

void KRBookInspector::toggleCaption(const id &)
{
    KRCalendarElementCell *cell = targetCell();
    if (!cell) return;
    cell->showCaptionText(!cell->captionTextIsShowing());
    if (mCaptionCheckbox) mCaptionCheckbox->setState(cell->captionTextIsShowing() ? NSOnState : NSOffState);
}

// ---- Page and element appearance

// A page whose design is its own custom one: custom, altered, and no other
// page of its project carrying the same design (a copied custom page does).
bool KRBookInspector::_ensurePageIsCustom()
{
    KRPage *page = currentPage();
    if (!page) return false;
    Ref<NSString> design = page->pageDesign();
    bool own = page->isUserCustomizedPage() && page->hasBeenAltered() && design;
    if (own)
        if (KRBook *book = page->parent())
            for (const auto &other : book->pages())
                if (other.get() != page && other->pageDesign() && other->pageDesign()->isEqualToString(design)) own = false;
    if (own) return false;
    page->makeUserCustomizedPage();
    return true;
}

void KRBookInspector::resetPageToOriginal(const id &)
{
    KRPage *page = currentPage();
    if (!page || !page->isUserCustomizedPage()) return;
    page->revertToOriginal();
    _updatePageContentView();
    if (mController) mController->rebuildView(nullptr);
}

void KRBookInspector::setBackgroundColor(const id &)
{
    KRPage *page = currentPage();
    if (!page) return;
    const bool madeCustom = _ensurePageIsCustom();
    page->setBackgroundColor(colorOfWell(mBackgroundColorWell.get()));
    redisplay();
    if (madeCustom && mController) mController->rebuildView(nullptr);
}

void KRBookInspector::setBorderColor(const id &)
{
    if (!mTargetElement || !currentPage()) return;
    const bool madeCustom = _ensurePageIsCustom();
    KRPageElement *e = mTargetElement.get();
    if (e->topBorderWidth() + e->bottomBorderWidth() + e->leftBorderWidth() + e->rightBorderWidth() <= 0) {
        e->setTopBorderWidth(1.0);
        e->setBottomBorderWidth(1.0);
        e->setLeftBorderWidth(1.0);
        e->setRightBorderWidth(1.0);
    }
    e->setBorderColor(colorOfWell(mBorderColorWell.get()));
    redisplay();
    if (madeCustom && mController) mController->rebuildView(nullptr);
}

void KRBookInspector::setFillColor(const id &)
{
    if (!mTargetElement || !currentPage()) return;
    const bool madeCustom = _ensurePageIsCustom();
    mTargetElement->setFillColor(colorOfWell(mFillColorWell.get()));
    redisplay();
    if (madeCustom && mController) mController->rebuildView(nullptr);
}

void KRBookInspector::flipImage(const id &)
{
    if (!mTargetElement) return;
    if (KRPageElement *hole = mTargetElement->holeElement())
        hole->setMirrorHorizontally(!hole->shouldMirrorHorizontally());
    redisplay();
}

void KRBookInspector::applyAlignment(bool vertical, uint32_t value)
{
    auto *text = kr_cast<KRTextElement>(mTargetElement.get());
    KRTextElementStyle *style = text ? text->textStyle() : nullptr;
    if (!style) return;
    if (vertical)
        style->setVerticalAlignment(value);
    else
        style->setAlignment(value);
    style->notify();
    redisplay();
}

void KRBookInspector::alignTextLeft(const id &) { applyAlignment(false, KRTextElementStyle::kLeft); }
void KRBookInspector::alignTextCenter(const id &) { applyAlignment(false, KRTextElementStyle::kCenter); }
void KRBookInspector::alignTextRight(const id &) { applyAlignment(false, KRTextElementStyle::kRight); }
void KRBookInspector::alignTextTop(const id &) { applyAlignment(true, KRTextElementStyle::kTop); }
void KRBookInspector::alignTextMiddle(const id &) { applyAlignment(true, KRTextElementStyle::kMiddle); }
void KRBookInspector::alignTextBottom(const id &) { applyAlignment(true, KRTextElementStyle::kBottom); }

void KRBookInspector::_updatePageContentView()
{
    if (!mBackgroundColorWell) return;
    KRPage *page = currentPage();
    Ref<NSColor> color = page ? page->backgroundColor() : nullptr;
    mBackgroundColorWell->setColor(color ? color : NSColor::whiteColor());
}

void KRBookInspector::_updateImageElementContentView()
{
    Ref<NSColor> border = mTargetElement ? mTargetElement->borderColor() : nullptr;
    Ref<NSColor> fill = mTargetElement ? mTargetElement->fillColor() : nullptr;
    if (mBorderColorWell) mBorderColorWell->setColor(border ? border : NSColor::clearColor());
    if (mFillColorWell) mFillColorWell->setColor(fill ? fill : NSColor::clearColor());
}
