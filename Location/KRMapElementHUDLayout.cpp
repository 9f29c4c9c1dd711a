// The map HUD's layout "MapElementHUD": the title field along the top, the
// zoom slider and the connector check box below it, the places table with
// its "visibility" and "label" columns, and the add and remove buttons under
// the table.
#include "Location/KRMapElementHUDController.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/Graphics/NSFont.h"

namespace {

constexpr CGFloat kWidth = 240, kHeight = 300, kTableTop = 206, kTableBottom = 34;

Ref<NSTableColumn> column(NSStringConstant identifier, CGFloat width, bool editable) {
    auto c = makeRef<NSTableColumn>(identifier.str());
    c->setWidth(width);
    c->setEditable(editable);
    return c;
}

Ref<HUDButton> button(const char *title, NSRect frame, KRMapElementHUDController *owner, const char *action) {
    auto b = makeRef<HUDButton>(frame);
    b->setTitle(StringUtil::localizedString(NSString::stringWithUTF8String(title)));
    b->setTarget(owner);
    b->setAction(SEL(action));
    return b;
}

}  // namespace

void KRMapElementHUDLayout(KRMapElementHUDController *owner) {
    auto view = makeRef<NSView>(NSMakeRect(0, 0, kWidth, kHeight));
    owner->mMarkerControlView = view;

    auto title = makeRef<KRMapElementHUDTextField>(NSMakeRect(10, kHeight - 32, kWidth - 20, 22));
    title->adoptCell(makeRef<NSTextFieldCell>(""_ns).get());
    title->textFieldCell()->setTextColor(NSColor::whiteColor());
    title->textFieldCell()->setEditable(true);
    title->setTarget(owner);
    title->setAction(SEL("setMapTitle:"));
    owner->mTitleField = title;
    view->addSubview(title);

    owner->mZoomSlider = makeRef<HUDSlider>(NSMakeRect(10, kHeight - 62, kWidth - 20, 20));
    view->addSubview(owner->mZoomSlider);

    auto lines = makeRef<HUDCheckboxButton>(NSMakeRect(10, kHeight - 88, kWidth - 20, 18));
    lines->adoptCell(nullptr);
    lines->setTitle(StringUtil::localizedString("BKMapShowLinesTitle"_ns));
    lines->setTarget(owner);
    lines->setAction(SEL("toggleMarkerConnectors:"));
    owner->mMarkerConnectorCheckbox = lines;
    view->addSubview(lines);

    const NSRect tableFrame = NSMakeRect(10, kTableBottom, kWidth - 20, kTableTop - kTableBottom);
    auto scroll = makeRef<NSScrollView>(tableFrame);
    scroll->setHasVerticalScroller(true);
    auto table = makeRef<KRMapElementHUDTableView>(NSMakeRect(0, 0, tableFrame.size.width, tableFrame.size.height));
    table->addTableColumn(column(NSStringConstant{"visibility"}, 24, false));
    table->addTableColumn(column(NSStringConstant{"label"}, tableFrame.size.width - 30, true));
    table->setHeaderView(nullptr);
    scroll->setDocumentView(table);
    owner->mMarkerTable = table;
    view->addSubview(scroll);

    view->addSubview(button("BKAddPlaceButton", NSMakeRect(10, 8, 22, 20), owner, "addNewMarker:"));
    view->addSubview(button("BKRemovePlaceButton", NSMakeRect(36, 8, 22, 20), owner, "deleteSelectedMarker:"));
    owner->awakeFromNib();
}
