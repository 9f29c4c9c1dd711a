// The layout "PhotoEdit": the edit view as the edit area over the edit
// toolbar, the film strip in its scroll view as the placard the controller
// shows above the edit area, and the crop, straighten and retouch/red-eye
// panels. The photos' layers are the edit
// photo layers unless another maker is installed.
#include "Edit/Views/PhotoEditLayout.h"

#include "Edit/Views/BlemishHUDController.h"
#include "Edit/Views/CropHUDController.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/StraightenHUDController.h"
#include "Edit/Views/KREditContainer.h"
#include "Edit/Views/KREditPhotoLayer.h"
#include "Edit/Views/MasterEditView.h"
#include "platform/AppKit/NSScrollView.h"

namespace {
constexpr NSRect kArea{{0, 0}, {700, 500}};
constexpr CGFloat kToolbarHeight = 40;
constexpr CGFloat kStripHeight = 100;
}  // namespace

void KRBuildPhotoEditLayout(EditMgr *owner)
{
    if (!owner)
        return;
    owner->mParentView = makeRef<NSView>(kArea);
    owner->mParentView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    const NSRect content = NSMakeRect(0, kToolbarHeight, kArea.size.width, kArea.size.height - kToolbarHeight);
    auto area = makeRef<MasterEditView>(content);
    area->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    owner->mParentView->addSubview(area);
    owner->setPlacardParentView(area.get());
    if (!KREditContainer::hasLayerMaker())
        KREditContainer::setLayerMaker([] { return Ref<NSObject>(KREditPhotoLayer::layer()); });
    area->awakeFromNib();
    if (!owner->editView()) {
        area->setEditMgr(owner);
        owner->setEditView(area.get());
    }

    auto bar = makeRef<KRToolbarView>(NSMakeRect(0, 0, kArea.size.width, kToolbarHeight));
    bar->setAutoresizingMask(NSViewWidthSizable);
    bar->awakeFromNib();
    owner->mParentView->addSubview(bar);
    owner->setToolbarView(bar.get());

    auto scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, kArea.size.width, kStripHeight));
    scroll->setHasHorizontalScroller(true);
    scroll->setAutoresizingMask(NSViewWidthSizable);
    const NSSize inside = scroll->contentSize();
    auto strip = makeRef<KREditThumbView>(NSMakeRect(0, 0, inside.width, inside.height));
    scroll->setDocumentView(strip);
    owner->setThumbView(strip.get());
    owner->setThumbPlacard(scroll.get());

    Ref<CropHUDController> crop = KRBuildCropPanel();
    owner->setCropHUDController(crop.get());
    owner->keepLayoutPanel(crop);
    Ref<StraightenHUDController> straighten = KRBuildStraightenPanel();
    owner->setStraightenHUDController(straighten.get());
    owner->keepLayoutPanel(straighten);
    Ref<BlemishHUDController> blemish = KRBuildBlemishPanel();
    owner->setBlemishHUDController(blemish.get());
    owner->keepLayoutPanel(blemish);
    owner->awakeFromNib();
}
