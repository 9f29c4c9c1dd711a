// KRBookInspector: the floating element inspector of the print project
// editor. For a day cell of a calendar grid it shows the cell enlarged with
// its day text ready for typing; for a photo placed in a day cell it shows
// the cell enlarged, the photo's zoom and the cell's caption (text, place,
// shown or not). The panel also carries the page background colour, the
// return of a customised page to its design, element border and fill
// colours, the horizontal flip and text alignment.
//
// The editor's layout "BookDisplay" makes the inspector and its content
// views (KRBuildBookInspectorLayout); the panel itself is made on the first
// retarget. The editor, the proxy page view and the views the layout made
// are referred to weakly or owned here; a proxy page view that goes in a view
// rebuild simply leaves the drop-zone view without a proxy. Main thread only.
#pragma once

#include "Book/Editor/Views/KRPageView.h"
#include "platform/AppKit/NSBox.h"
#include "platform/AppKit/NSColorPanel.h"
#include "platform/AppKit/NSControl.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSGeometry.h"
#include "ui/hud/widgets/HUDButtons.h"
#include "ui/hud/widgets/HUDFields.h"
#include "ui/hud/widgets/HUDSliders.h"
#include "ui/hud/widgets/HUDView.h"
#include "ui/hud/windows/HUDWindow.h"

class KRBookController;
class KRCalendarElementCell;
class KRPage;
class KRPageElement;
class NSColor;
class NSNotification;

// The defaults key of the panel's saved frame (the string form of a rect).
inline constexpr NSStringConstant KRBookInspectorFrameKey{"BookInspector"};

class KRBookInspector : public NSObject, public NSTextViewDelegate {
    KR_DECLARE_CLASS(KRBookInspector, NSObject)
public:
    KRBookInspector() = default;
    ~KRBookInspector() override;

    void setController(KRBookController *controller);
    KRBookController *controller() const;
    // The book's page view that shows the photo being inspected.
    void setProxyPageView(KRPageView *view) { mProxyPageView = view; }
    KRPageView *proxyPageView() const { return mProxyPageView.get(); }
    // Pages are not inspected: nothing changes.
    void setTargetPage(KRPage *page, bool makeVisible) {}
    // Shows the day cell, or the photo in a day cell; any other element hides the panel.
    void setTargetElement(KRPageElement *element, bool makeVisible);
    KRPageElement *targetElement() const { return mTargetElement.get(); }

    void hideInspector();
    bool isVisible() const;
    // The drop-zone view draws again (a zoom changing, images loaded).
    void updateImageViews();
    // The content views' close button: the frame is saved, the panel hides,
    // the target leaves its edit modes and is let go.
    void closeHUD(const id &sender);
    void textDidChange(NSNotification *notification) override;

    // ---- Control actions
    void setCaptionLocation(const id &sender);
    void toggleCaption(const id &sender);
    void resetPageToOriginal(const id &sender);
    void setBackgroundColor(const id &sender);
    void setBorderColor(const id &sender);
    void setFillColor(const id &sender);
    void flipImage(const id &sender);
    void alignTextLeft(const id &sender);
    void alignTextCenter(const id &sender);
    void alignTextRight(const id &sender);
    void alignTextTop(const id &sender);
    void alignTextMiddle(const id &sender);
    void alignTextBottom(const id &sender);

    void _updatePageContentView();
    void _updateImageElementContentView();
    // Makes the panel and wires the content views (once).
    void _initializePanel();
    // The current page becomes a design of its own unless it already is; YES when it changed.
    bool _ensurePageIsCustom();

    // ---- What the layout made (also read by tests)
    HUDWindow *inspectorPanel() const { return mInspectorPanel.get(); }
    HUDView *compoundElementContentView() const { return mCompoundElementContentView.get(); }
    HUDView *calendarElementCellContentView() const { return mCalendarElementCellContentView.get(); }
    KRPageView *calendarCellPageView() const { return mCalendarCellPageView.get(); }
    KRPageView *calendarDropZonePageView() const { return mCalendarDropZonePageView.get(); }
    HUDSlider *imageElementZoomSlider() const { return mImageElementZoomSlider.get(); }
    HUDTextView *captionTextView() const { return mCaptionTextView.get(); }
    HUDDirectionView *captionLocationView() const { return mCaptionLocationView.get(); }
    HUDCheckboxButton *captionCheckbox() const { return mCaptionCheckbox.get(); }
    NSColorWell *backgroundColorWell() const { return mBackgroundColorWell.get(); }
    NSColorWell *borderColorWell() const { return mBorderColorWell.get(); }
    NSColorWell *fillColorWell() const { return mFillColorWell.get(); }
    // The colour a well shows (its object value), nil when it holds none.
    static Ref<NSColor> colorOfWell(NSColorWell *well);

private:
    friend void KRBuildBookInspectorLayout(KRBookInspector *owner);

    KRCalendarElementCell *targetCell() const;
    KRPage *currentPage() const;
    void redisplay();
    void applyAlignment(bool vertical, uint32_t value);
    // Steps 3 and 4 of a retarget: title, proportions, page, scale and origin.
    NSSize showCell(KRCalendarElementCell *cell, HUDView *content, KRPageView *pageView, NSSize stored);
    void showCaption(KRCalendarElementCell *cell);
    void placePanelFrame();
    void zoomOpen();
    void prepareEditor(KRTextElementView *editor);

    KRWeak<KRBookController> mController;
    Ref<HUDWindow> mInspectorPanel;
    Ref<HUDView> mPageContentView;
    Ref<HUDView> mPageElementContentView;
    Ref<HUDView> mCompoundElementContentView;
    Ref<HUDView> mArtElementContentView;
    Ref<HUDView> mTextElementContentView;
    Ref<HUDView> mImageElementContentView;
    Ref<HUDView> mCalendarElementContentView;
    Ref<HUDView> mCalendarElementCellContentView;
    Ref<KRPageView> mCalendarCellPageView;
    Ref<KRPageView> mCalendarDropZonePageView;
    Ref<HUDSlider> mImageElementZoomSlider;
    Ref<NSBox> mCalendarDropZoneBox;
    Ref<HUDTextView> mCaptionTextView;
    Ref<HUDDirectionView> mCaptionLocationView;
    Ref<HUDCheckboxButton> mCaptionCheckbox;
    Ref<NSTextField> mCationLabel;
    // Colour wells: controls whose object value is the colour shown.
    Ref<NSColorWell> mBackgroundColorWell, mBorderColorWell, mFillColorWell;
    NSSize mPageContentViewSize{0, 0}, mPageElementContentViewSize{0, 0}, mCompoundElementContentViewSize{0, 0},
        mArtElementContentViewSize{0, 0}, mTextElementContentViewSize{0, 0}, mCalendarElementContentViewSize{0, 0},
        mCalendarElementCellContentViewSize{0, 0}, mImageElementContentViewSize{0, 0};
    Ref<KRPageElement> mTargetElement;
    KRWeak<KRPageView> mProxyPageView;
};

// The inspector's content views and controls as the layout "BookDisplay" holds them.
void KRBuildBookInspectorLayout(KRBookInspector *owner);
