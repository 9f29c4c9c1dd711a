// The inspector's part of the layout "BookDisplay": eight content views,
// each a HUD panel view of the size it asks of the panel, with their
// controls. The photo view holds the drop-zone page view in its box, the
// zoom slider, the caption text, its place and its check box; the day-cell
// view holds the cell's page view; the page view the background well and
// the return to the design; the image view the border and fill wells and
// the flip; the text view the six alignments.
#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRBookInspector.h"

#include "platform/AppKit/NSButton.h"

namespace {

struct ButtonSpec {
    const char *titleKey;
    const char *action;
    NSRect frame;
};

constexpr ButtonSpec kPageButtons[] = {{"BKRevertToOriginal", "resetPageToOriginal:", {{80, 12}, {120, 24}}}};
constexpr ButtonSpec kImageButtons[] = {{"BKFlipImage", "flipImage:", {{140, 12}, {80, 24}}}};
constexpr ButtonSpec kTextButtons[] = {
    {"BKAlignLeft", "alignTextLeft:", {{10, 40}, {64, 22}}},
    {"BKAlignCenter", "alignTextCenter:", {{78, 40}, {64, 22}}},
    {"BKAlignRight", "alignTextRight:", {{146, 40}, {64, 22}}},
    {"BKAlignTop", "alignTextTop:", {{10, 12}, {64, 22}}},
    {"BKAlignMiddle", "alignTextMiddle:", {{78, 12}, {64, 22}}},
    {"BKAlignBottom", "alignTextBottom:", {{146, 12}, {64, 22}}},
};

Ref<HUDView> contentView(CGFloat width, CGFloat height)
{
    return makeRef<HUDView>(NSMakeRect(0, 0, width, height), nullptr, false, true, false);
}

template <size_t N>
void addButtons(HUDView *view, const ButtonSpec (&specs)[N], KRBookInspector *owner)
{
    for (const ButtonSpec &s : specs) {
        auto button = makeRef<HUDButton>(s.frame);
        button->setTitle(KRBookLocalized(s.titleKey));
        button->setTarget(owner);
        button->setAction(SEL(s.action));
        view->addSubview(button);
    }
}

Ref<NSColorWell> colorWell(HUDView *view, NSRect frame, KRBookInspector *owner, const char *action)
{
    auto well = makeRef<NSColorWell>(frame);
    well->setTarget(owner);
    well->setAction(SEL(action));
    view->addSubview(well);
    return well;
}

}  // namespace

void KRBuildBookInspectorLayout(KRBookInspector *o)
{
    o->mPageContentView = contentView(220, 67);
    o->mBackgroundColorWell = colorWell(o->mPageContentView.get(), NSMakeRect(20, 12, 44, 24), o, "setBackgroundColor:");
    addButtons(o->mPageContentView.get(), kPageButtons, o);

    o->mPageElementContentView = contentView(220, 67);
    o->mArtElementContentView = contentView(220, 67);
    o->mCalendarElementContentView = contentView(220, 67);

    o->mImageElementContentView = contentView(240, 67);
    o->mBorderColorWell = colorWell(o->mImageElementContentView.get(), NSMakeRect(20, 12, 44, 24), o, "setBorderColor:");
    o->mFillColorWell = colorWell(o->mImageElementContentView.get(), NSMakeRect(80, 12, 44, 24), o, "setFillColor:");
    addButtons(o->mImageElementContentView.get(), kImageButtons, o);

    o->mTextElementContentView = contentView(220, 93);
    addButtons(o->mTextElementContentView.get(), kTextButtons, o);

    // A photo in a day cell: the cell enlarged above its zoom and caption.
    o->mCompoundElementContentView = contentView(260, 331);
    HUDView *photo = o->mCompoundElementContentView.get();
    o->mCalendarDropZoneBox = makeRef<NSBox>(NSMakeRect(18, 130, 224, 182));
    o->mCalendarDropZoneBox->setAutoresizingMask(NSViewHeightSizable);
    photo->addSubview(o->mCalendarDropZoneBox);
    o->mCalendarDropZonePageView = makeRef<KRPageView>(NSMakeRect(20, 132, 220, 178));
    o->mCalendarDropZonePageView->setAutoresizingMask(NSViewHeightSizable);
    photo->addSubview(o->mCalendarDropZonePageView);
    o->mImageElementZoomSlider = makeRef<HUDSlider>(NSMakeRect(20, 100, 220, 20));
    photo->addSubview(o->mImageElementZoomSlider);
    o->mCaptionTextView = makeRef<HUDTextView>(NSMakeRect(20, 44, 150, 46));
    photo->addSubview(o->mCaptionTextView);
    o->mCaptionLocationView = makeRef<HUDDirectionView>(NSMakeRect(184, 40, 56, 56));
    photo->addSubview(o->mCaptionLocationView);
    o->mCationLabel = NSTextField::labelWithString(KRBookLocalized("BKShowCaption"));
    o->mCaptionCheckbox = makeRef<HUDCheckboxButton>(NSMakeRect(20, 12, 200, 20));
    o->mCaptionCheckbox->setButtonType(NSSwitchButton);
    photo->addSubview(o->mCaptionCheckbox);

    // A day cell: the cell enlarged, its day text typed into in place.
    o->mCalendarElementCellContentView = contentView(260, 231);
    o->mCalendarCellPageView = makeRef<KRPageView>(NSMakeRect(20, 12, 220, 200));
    o->mCalendarCellPageView->setAutoresizingMask(NSViewHeightSizable);
    o->mCalendarElementCellContentView->addSubview(o->mCalendarCellPageView);
}
