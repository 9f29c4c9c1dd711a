// The built-in file export: each export photo becomes one image file in the
// chosen folder, in a format and at a size of its settings, named after the
// photo's title (or its file when it has none).
#pragma once
#include "Export/ExportHost.h"
#include "model/KRImageServices.h"
#include "platform/AppKit/NSBox.h"
#include "platform/AppKit/NSPopUpButton.h"

#include <mutex>

class FileExportPlugin : public ExportPluginProtocol {
public:
    FileExportPlugin(ExportImageProtocol *host, const Ref<NSString> &bundlePath);

    // The settings: the file format and the writer's record (quality code,
    // size and metadata); with names from titles, titled photos are named by them.
    void setSettings(const ExportImageSettings &settings) { mSettings = settings; }
    const ExportImageSettings &settings() const { return mSettings; }
    void setNamesFromTitles(bool titles) { mNamesFromTitles = titles; }

    bool handlesMovieFiles() override { return false; }
    // A box titled with the plug-in's name (made on first use) holding the
    // kind pop-up (JPEG, PNG, TIFF) and the titles-as-names switch; an export
    // started takes the settings from them.
    NSView *settingsView() override;
    NSView *firstView() override { return nullptr; }
    Ref<NSString> name() override;
    Ref<NSString> requiredFileType() override;  // empty: a folder
    bool wantsDestinationPrompt() override { return true; }
    Ref<NSString> getDestinationPath() override { return nullptr; }
    Ref<NSString> defaultDirectory() override;
    Ref<NSString> defaultFileName() override { return nullptr; }
    bool treatSingleSelectionDifferently() override { return false; }
    bool validateUserCreatedPath(const Ref<NSString> &) override { return false; }
    // A folder that is there starts the export; any other path ends it at
    // once with the panel's alert for a folder that does not exist.
    void startExport(const Ref<NSString> &path) override;
    // On the export thread: one file per photo, stopping at a cancel or at
    // the first photo that could not be written.
    void performExport(const Ref<NSString> &path) override;
    void cancelExport() override;
    ExportProgressState *progress() override { return &mProgress; }
    void lockProgress() override { mProgressLock.lock(); }
    void unlockProgress() override { mProgressLock.unlock(); }

    // The file name (without extension) the photo at the index is given.
    Ref<NSString> baseNameAtIndex(uint32_t index) const;
    // Why the last export ended before its end; nil when it ran to its end
    // or was cancelled.
    Ref<NSString> failure();

private:
    void takeSettingsFromView();
    // The export ends with the failure, its text under the progress bar.
    void endWithFailure(const Ref<NSString> &failure);
    // Why the file in the folder was not written: a folder that is not
    // there, else the photo itself.
    Ref<NSString> writeFailure(const Ref<NSString> &folder, const Ref<NSString> &file) const;
    // A text of the plug-in's own string table (the key when it has none).
    Ref<NSString> localized(const Ref<NSString> &key) const;

    ExportImageProtocol *mHost;
    Ref<NSString> mBundlePath;
    Ref<ExportPluginBox> mSettingsBox;
    Ref<NSPopUpButton> mKindPopup;
    Ref<NSButton> mTitlesSwitch;
    ExportImageSettings mSettings{kKRFormatJPEG, 2, 0, 0, 0, kExportMetadataIPTC};  // high quality
    bool mNamesFromTitles = true;
    ExportProgressState mProgress;
    Ref<NSString> mFailure;  // under the progress lock
    std::mutex mProgressLock;
};
