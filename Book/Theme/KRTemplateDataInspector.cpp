#include "Book/Theme/KRTemplateDataInspector.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSImage.h"

KR_DEFINE_CLASS(KRTemplateDataInspector, NSWindowController)
KR_METHODS(KRTemplateDataInspector) { cls.addMethod("selectTheme:", &KRTemplateDataInspector::selectTheme); }

void KRTemplateDataInspector::loadWindow() { KRBuildTemplateDataInspectorLayout(this); }

void KRTemplateDataInspector::show() {
    if (!isWindowLoaded()) loadWindow();
    _getThemeNames();
    window()->makeKeyAndOrderFront(nullptr);
}

void KRTemplateDataInspector::awakeFromNib() {
    for (NSTableView *table : {mAssetTable.get(), mAssetUsageTable.get()}) {
        if (!table) continue;
        table->setDelegate(this);
        table->setDataSource(this);
    }
}

void KRTemplateDataInspector::_getThemeNames() {
    if (!mTemplateData) mTemplateData = makeRef<KRTemplateData>();
    NSPopUpButton *menu = mThemeMenu.get();
    if (!menu) return;
    menu->removeAllItems();
    menu->addItemsWithTitles(mTemplateData->themeNames());
    if (menu->numberOfItems() > 0) {
        menu->selectItemAtIndex(0);
        selectTheme(menu);
    }
}

void KRTemplateDataInspector::selectTheme(const id &) {
    mSelectedTheme = mThemeMenu ? mThemeMenu->titleOfSelectedItem() : nullptr;
    mAssets = mSelectedTheme && mTemplateData ? mTemplateData->assetsForTheme(mSelectedTheme) : nullptr;
    if (mAssetTable) mAssetTable->reloadData();
}

NSInteger KRTemplateDataInspector::numberOfRowsInTableView(NSTableView *table) {
    if (table == mAssetTable.get()) return mAssets ? NSInteger(mAssets->count()) : 0;
    if (table == mAssetUsageTable.get()) return mAssetUsage ? NSInteger(mAssetUsage->count()) : 0;
    return 0;
}

id KRTemplateDataInspector::tableViewObjectValueForTableColumn(NSTableView *table, NSTableColumn *, NSInteger row) {
    if (row < 0 || row >= numberOfRowsInTableView(table)) return nullptr;
    if (table == mAssetTable.get())
        return kr_cast<NSDictionary>(mAssets->objectAtIndex(NSUInteger(row)))->objectForKey("name"_ns);
    return mAssetUsage->objectAtIndex(NSUInteger(row));
}

void KRTemplateDataInspector::tableViewSelectionDidChange(NSNotification *) {
    NSTableView *assets = mAssetTable.get();
    const NSInteger row = assets ? assets->selectedRow() : -1;
    mSelectedAsset = row >= 0 && mAssets && NSUInteger(row) < mAssets->count()
                         ? kr_cast<NSDictionary>(mAssets->objectAtIndex(NSUInteger(row)))
                         : nullptr;
    Ref<NSString> path = mSelectedAsset ? kr_cast<NSString>(mSelectedAsset->objectForKey("path"_ns)) : nullptr;
    if (mAssetPreview) mAssetPreview->setImage(path && path->length() > 0 ? NSImage::imageWithContentsOfFile(path) : nullptr);
    auto number = mSelectedAsset ? kr_cast<NSNumber>(mSelectedAsset->objectForKey("id"_ns)) : nullptr;
    mAssetUsage = number && mTemplateData ? mTemplateData->themesUsingAssetWithID(number->longLongValue()) : nullptr;
    if (mAssetUsageTable) mAssetUsageTable->reloadData();
}

namespace {

Ref<NSTableView> tableIn(NSView *content, NSRect frame, const char *identifier) {
    auto scroll = makeRef<NSScrollView>(frame);
    scroll->setHasVerticalScroller(true);
    auto table = makeRef<NSTableView>(NSMakeRect(0, 0, frame.size.width, frame.size.height));
    auto column = makeRef<NSTableColumn>(NSString::stringWithUTF8String(identifier));
    column->setWidth(frame.size.width - 4);
    table->addTableColumn(column);
    table->setHeaderView(nullptr);
    scroll->setDocumentView(table);
    content->addSubview(scroll);
    return table;
}

}  // namespace

void KRBuildTemplateDataInspectorLayout(KRTemplateDataInspector *owner) {
    constexpr CGFloat kWidth = 520, kHeight = 420, kMenuHeight = 26, kMargin = 8;
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, kWidth, kHeight),
                                    NSTitledWindowMask | NSClosableWindowMask | NSResizableWindowMask,
                                    NSBackingStoreBuffered, false);
    NSView *content = window->contentView();
    auto menu = makeRef<NSPopUpButton>(
        NSMakeRect(kMargin, kHeight - kMenuHeight - kMargin, kWidth - 2 * kMargin, kMenuHeight), false);
    menu->setTarget(owner);
    menu->setAction(SEL("selectTheme:"));
    content->addSubview(menu);
    const CGFloat half = (kWidth - 3 * kMargin) / 2;
    const CGFloat upperY = kHeight / 2, upperHeight = kHeight - kMenuHeight - 2 * kMargin - upperY;
    Ref<NSTableView> assets = tableIn(content, NSMakeRect(kMargin, upperY, half, upperHeight), "name");
    auto preview = makeRef<NSImageView>(NSMakeRect(2 * kMargin + half, upperY, half, upperHeight));
    preview->setImageScaling(NSScaleProportionally);
    content->addSubview(preview);
    Ref<NSTableView> usage = tableIn(content, NSMakeRect(kMargin, kMargin, kWidth - 2 * kMargin, upperY - 2 * kMargin), "theme");
    owner->setWindow(window.get());
    owner->mThemeMenu = menu.get();
    owner->mAssetTable = assets.get();
    owner->mAssetPreview = preview.get();
    owner->mAssetUsageTable = usage.get();
    owner->awakeFromNib();
}
