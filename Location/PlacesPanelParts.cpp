#include "Location/PlacesPanelParts.h"

#include "Location/LocationMenuInfoCell.h"
#include "platform/AppKit/NSTableHeaderView.h"

#include "Utils/StringUtil.h"
#include "platform/Foundation/NSValue.h"

Ref<NSButton> PlacesPanelButton(NSRect frame, const char *titleKey, NSObject *target, const char *action) {
    auto b = makeRef<NSButton>(frame);
    b->setTitle(StringUtil::localizedString(NSString::stringWithUTF8String(titleKey)));
    b->setTarget(target);
    b->setAction(SEL(action));
    return b;
}

void PlacesSetUpResultsTable(NSTableView *table, NSObject *owner, bool showsEmptyTitle) {
    table->setDataSource(owner);
    table->setDelegate(owner);
    table->setRowHeight(39);
    table->setHeaderView(nullptr);
    table->setIntercellSpacing(NSMakeSize(3, 3));
    table->setUsesAlternatingRowBackgroundColors(true);
    auto cell = makeRef<LocationMenuInfoCell>();
    cell->includeIcon(false);
    cell->setLightBackground(true);
    if (showsEmptyTitle) cell->setShowsEmptyTitle(true);
    table->tableColumnWithIdentifier("primary"_ns)->setDataCell(cell);
}

bool PlacesHostIsReachable(const Ref<NSDictionary> &userInfo) {
    auto status = userInfo ? kr_cast<NSNumber>(userInfo->objectForKey("reachability-status"_ns)) : nullptr;
    return status && status->boolValue();
}
