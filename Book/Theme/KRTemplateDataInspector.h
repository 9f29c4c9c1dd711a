// The theme inspector: the themes recorded in the theme asset database, the
// assets of the chosen theme with a preview of each, and the themes that
// share the chosen asset. Its window is built by
// KRBuildTemplateDataInspectorLayout. Main thread only.
#pragma once

#include "Book/Elements/KRTemplateData.h"

#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/AppKit/NSWindowController.h"
#include "platform/Foundation/KRWeak.h"

class KRTemplateDataInspector : public NSWindowController, public NSTableViewDataSource, public NSTableViewDelegate {
    KR_DECLARE_CLASS(KRTemplateDataInspector, NSWindowController)
public:
    KRTemplateDataInspector() = default;
    // The inspector reads this database instead of the open library's.
    explicit KRTemplateDataInspector(const Ref<KRTemplateData> &data) : mTemplateData(data) {}

    // Loads the window when needed, fills the theme menu and brings the window to the front.
    void show();
    void awakeFromNib() override;
    // The theme menu's choice: its assets fill the asset table.
    void selectTheme(const id &sender);

    NSInteger numberOfRowsInTableView(NSTableView *table) override;
    id tableViewObjectValueForTableColumn(NSTableView *table, NSTableColumn *column, NSInteger row) override;
    void tableViewSelectionDidChange(NSNotification *notification) override;

    NSPopUpButton *themeMenu() const { return mThemeMenu.get(); }
    NSTableView *assetTable() const { return mAssetTable.get(); }
    NSTableView *assetUsageTable() const { return mAssetUsageTable.get(); }
    NSImageView *assetPreview() const { return mAssetPreview.get(); }
    Ref<NSString> selectedTheme() const { return mSelectedTheme; }

protected:
    void loadWindow() override;

private:
    friend void KRBuildTemplateDataInspectorLayout(KRTemplateDataInspector *owner);
    void _getThemeNames();

    KRWeak<NSPopUpButton> mThemeMenu;
    KRWeak<NSTableView> mAssetTable;
    KRWeak<NSImageView> mAssetPreview;
    KRWeak<NSTableView> mAssetUsageTable;
    Ref<NSString> mSelectedTheme;
    Ref<NSDictionary> mSelectedAsset;
    Ref<NSArray> mAssets;
    Ref<NSArray> mAssetUsage;
    Ref<KRTemplateData> mTemplateData;
};

// The window "TemplateDataInspector": the theme menu at the top, the asset
// table and the preview beside it, the usage table below.
void KRBuildTemplateDataInspectorLayout(KRTemplateDataInspector *owner);
