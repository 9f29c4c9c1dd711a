// ExportController: the export panel. A window with one tab per export
// plug-in, a label counting the photos to export, an Export and a Cancel
// button. It remembers the plug-in used last ("Exporter"), fits the window
// to the plug-in's settings view, asks for the destination (a folder or a
// file, as the plug-in wants), checks the free disk space, runs the
// plug-in's export on a thread of its own and shows its progress from a
// 0.1 s timer on the main thread.
#pragma once

#include "Export/ExportHost.h"

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSSavePanel.h"
#include "platform/AppKit/NSTabView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSTimer.h"
#include "ui/controls/ProgressController.h"

#include <thread>

class ExportController : public NSObject, public NSTabViewDelegate, public NSOpenSavePanelDelegate {
    KR_DECLARE_CLASS(ExportController, NSObject)
public:
    explicit ExportController(ExportMgr *host = nullptr);
    ~ExportController() override;

    // Loads the panel when needed and runs it modally.
    void show();
    // The host's plug-ins are going: a running export is cancelled and
    // waited for, no plug-in stays current and their tabs go.
    void forgetPlugins();
    // The panel's views, made once; then the plug-ins' tabs.
    void loadPanel();
    void awakeFromNib();

    NSWindow *window() const { return mWindow.get(); }
    NSTabView *exportView() const { return mExportView.get(); }
    NSButton *exportButton() const { return mExportButton.get(); }
    NSButton *cancelButton() const { return mCancelButton.get(); }
    NSTextField *imageCountField() const { return mImageCount.get(); }
    Ref<NSString> directoryPath() const { return mDirectoryPath; }
    void setDirectoryPath(const Ref<NSString> &path) { mDirectoryPath = path; }
    ExportMgrRec *currentPluginRec() const { return mCurrentPluginRec; }
    void setCurrentPluginRec(ExportMgrRec *rec);
    ExportPluginProtocol *currentPlugin() const { return mCurrentPluginRec ? mCurrentPluginRec->exportPlugin() : nullptr; }
    bool currentPluginHandlesMovies() const { return mCurrentPluginHandlesMovies; }
    ProgressController *progressController() const { return mProgressController.get(); }
    NSTimer *timer() const { return mTimer.get(); }

    void enableControls();
    void disableControls();
    void exportAction(const id &sender);  // export:
    void cancel(const id &sender);
    void startExport(const id &sender);
    void finishExport();
    void cancelExport();
    void selectExporter(const Ref<NSString> &name);
    // Whether the export goes into a folder (else into one file).
    bool destinationIsFolder();
    bool filesWillFitOnDisk();
    // The panel's critical alert for a destination folder that is not
    // there, and its title (the path in it).
    static void alertNoSuchDirectory(const Ref<NSString> &path);
    static Ref<NSString> noSuchDirectoryTitle(const Ref<NSString> &path);
    // One tick of the progress timer.
    void _exportProgress(const id &timer);
    // The export thread's body: the plug-in's export into the destination.
    void _exportThread(ExportPluginProtocol *plugin, const Ref<NSString> &directoryPath);

    void tabViewWillSelectTabViewItem(NSTabView *tabView, NSTabViewItem *item) override;
    void tabViewDidSelectTabViewItem(NSTabView *tabView, NSTabViewItem *item) override;
    bool panelIsValidFilename(NSSavePanel *sender, NSString *filename) override;
    Ref<NSString> panelUserEnteredFilename(NSSavePanel *sender, NSString *filename, bool confirmed) override;
    void _openPanelDidEnd(NSInteger returnCode);
    // The panel's own objects (its window) while it is loaded.
    NSArray *exportPanelNibObjects() const { return mExportPanelNibObjects.get(); }

private:
    ExportMgrRec *recOfItem(NSTabViewItem *item) const;
    void _updateImageCount();
    void _resizeExporterToFitView(NSTabViewItem *item);
    void stopTimer();
    // Closes the window; its objects go with it when it is released on close.
    void closePanel();
    // Waits for the export thread, which has ended or is about to.
    void joinExportThread();

    ExportMgr *mExportMgr;
    Ref<NSMutableArray> mExportPanelNibObjects;
    Ref<NSWindow> mWindow;
    Ref<NSTabView> mExportView;
    Ref<NSButton> mExportButton, mCancelButton;
    Ref<NSTextField> mImageCount;
    ExportMgrRec *mCurrentPluginRec = nullptr;  // one of the host's records
    Ref<ProgressController> mProgressController;
    bool mCurrentPluginHandlesMovies = true;
    bool mCancelExport = false;
    Ref<NSTimer> mTimer;
    Ref<NSString> mDirectoryPath;
    Ref<NSSavePanel> mDestinationPanel;  // while it is up
    ExportPluginProtocol *mExportingPlugin = nullptr;
    std::thread mExportThread;
};
