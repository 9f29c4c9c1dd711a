// The layout "PhotoImport": the import area (the drop target) over the
// toolbar strip, with the map panel in its top right corner; the camera
// placard along the area's bottom holds the source's picture, its dates and
// count, the fields of the new event and the button for choosing its items.
#include "Import/Views/ImportDisplay.h"

#include "Import/Views/ImportLayoutParts.h"
#include "Import/Views/ImportMapPanel.h"

namespace {

constexpr NSRect kArea{{0, 0}, {700, 500}};
constexpr CGFloat kToolbarHeight = 40, kPlacardHeight = 140;
constexpr NSSize kMapPanel{260, 180};

Ref<NSTextField> entry(NSRect frame)
{
    auto field = makeRef<NSTextField>(frame);
    field->setEditable(true);
    return field;
}

}  // namespace

void KRBuildPhotoImportLayout(ImportDisplay *owner)
{
    owner->mParentView = makeRef<NSView>(kArea);
    owner->mParentView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    const NSRect content = NSMakeRect(0, kToolbarHeight, kArea.size.width, kArea.size.height - kToolbarHeight);
    owner->mImportView = makeRef<ImportView>(content);
    owner->mImportView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    owner->mImportView->awakeFromNib();
    owner->mToolbarView = makeRef<KRToolbarView>(NSMakeRect(0, 0, kArea.size.width, kToolbarHeight));
    owner->mToolbarView->setAutoresizingMask(NSViewWidthSizable);
    owner->mToolbarView->awakeFromNib();
    owner->mParentView->addSubview(owner->mImportView);
    owner->mParentView->addSubview(owner->mToolbarView);
    owner->mMainView = owner->mImportView;

    // The map and its overlay, as the program makes them (none without places).
    const NSRect area = owner->mImportView->bounds();
    owner->mMapPanel = makeRef<NSView>(NSMakeRect(area.size.width - kMapPanel.width - 10,
                                                  area.size.height - kMapPanel.height - 10, kMapPanel.width, kMapPanel.height));
    owner->mMapPanel->setAutoresizingMask(NSViewMinXMargin | NSViewMinYMargin);
    ImportMapViews map = ImportMakeMapViews(owner->mMapPanel->bounds());
    owner->mMapView = map.map;
    owner->mMapOverlayView = map.overlay;
    for (const Ref<NSView> &view : {map.map, map.overlay})
        if (view)
            owner->mMapPanel->addSubview(view);
    owner->mMapPanel->setHidden(!map.map);
    owner->mImportView->addSubview(owner->mMapPanel);
    owner->setPlacardParentView(owner->mImportView.get());

    // Not in the window until a device album is shown.
    const CGFloat w = kArea.size.width;
    owner->mCameraPlacard = makeRef<BackgroundColorView>(NSMakeRect(0, 0, w, kPlacardHeight));
    owner->mCameraPlacard->setAutoresizingMask(NSViewWidthSizable);
    owner->mPlacardBackground = makeRef<BackgroundColorView>(NSMakeRect(0, 0, w, kPlacardHeight));
    owner->mPlacardBackground->setAutoresizingMask(NSViewWidthSizable);
    owner->mCameraPlacard->addSubview(owner->mPlacardBackground);
    owner->mThumbnail = makeRef<ImportImageView>(NSMakeRect(10, 10, 160, 120));
    owner->mFromDateText = KRImportSmallLabel(NSMakeRect(190, 108, 160, 18));
    owner->mToDateText = KRImportSmallLabel(NSMakeRect(360, 108, 160, 18));
    owner->mAggregateDateText = KRImportSmallLabel(NSMakeRect(190, 86, 330, 18));
    owner->mCountText = KRImportSmallLabel(NSMakeRect(190, 64, 330, 18));
    owner->mProgressText = KRImportSmallLabel(NSMakeRect(190, 42, 330, 18));
    owner->mRollNameText = entry(NSMakeRect(530, 100, 160, 24));
    owner->mRollDescriptionText = entry(NSMakeRect(530, 40, 160, 54));
    for (NSView *view : std::initializer_list<NSView *>{
             owner->mThumbnail.get(), owner->mFromDateText.get(), owner->mToDateText.get(),
             owner->mAggregateDateText.get(), owner->mCountText.get(), owner->mProgressText.get(),
             owner->mRollNameText.get(), owner->mRollDescriptionText.get()})
        owner->mPlacardBackground->addSubview(Ref<NSView>(view));
    owner->awakeFromNib();
}
