#include "Export/FileExportPlugin.h"

#include "Export/ExportController.h"

#include "Utils/FilePath.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSFileManager.h"

namespace {

struct FormatExtension {
    uint32_t format;
    const char *extension;
    const char *title;  // the key of its name in the kind pop-up
};
constexpr FormatExtension kExtensions[] = {
    {kKRFormatJPEG, "jpg", "FileExportKindJPEG"},
    {kKRFormatPNG, "png", "FileExportKindPNG"},
    {kKRFormatTIFF, "tif", "FileExportKindTIFF"},
};

Ref<NSString> extensionForFormat(uint32_t format) {
    for (const FormatExtension &e : kExtensions)
        if (e.format == format) return NSString::stringWithUTF8String(e.extension);
    return "jpg"_ns;
}

}  // namespace

FileExportPlugin::FileExportPlugin(ExportImageProtocol *host, const Ref<NSString> &bundlePath)
    : mHost(host), mBundlePath(bundlePath) {}

Ref<NSString> FileExportPlugin::localized(const Ref<NSString> &key) const {
    Ref<NSBundle> bundle = mBundlePath ? NSBundle::bundleWithPath(mBundlePath) : nullptr;
    return bundle ? bundle->localizedStringForKey(key, nullptr, nullptr) : key;
}

Ref<NSString> FileExportPlugin::name() { return localized("FileExportName"_ns); }

// The settings box: the kind of file the photos become and whether titled
// photos are named after their titles, shown at the settings in hand.
NSView *FileExportPlugin::settingsView() {
    if (mSettingsBox) return mSettingsBox.get();
    mSettingsBox = makeRef<ExportPluginBox>(NSMakeRect(0, 0, 500, 240));
    mSettingsBox->setTitle(name());
    NSView *content = mSettingsBox->contentView();
    auto kindLabel = makeRef<NSTextField>(NSMakeRect(20, 180, 120, 20));
    kindLabel->setStringValue(localized("FileExportKind"_ns));
    kindLabel->setEditable(false);
    kindLabel->setBezeled(false);
    kindLabel->setBordered(false);
    kindLabel->setDrawsBackground(false);
    content->addSubview(kindLabel);
    mKindPopup = makeRef<NSPopUpButton>(NSMakeRect(150, 176, 160, 26));
    for (const FormatExtension &e : kExtensions) {
        mKindPopup->addItemWithTitle(localized(NSString::stringWithUTF8String(e.title)));
        mKindPopup->lastItem()->setTag(NSInteger(e.format));
    }
    mKindPopup->selectItemWithTag(NSInteger(mSettings.format));
    content->addSubview(mKindPopup);
    mTitlesSwitch = makeRef<NSButton>(NSMakeRect(150, 140, 330, 20));
    mTitlesSwitch->setButtonType(NSSwitchButton);
    mTitlesSwitch->setTitle(localized("FileExportTitlesAsNames"_ns));
    mTitlesSwitch->setState(mNamesFromTitles ? NSOnState : NSOffState);
    content->addSubview(mTitlesSwitch);
    return mSettingsBox.get();
}

void FileExportPlugin::takeSettingsFromView() {
    if (NSMenuItem *kind = mKindPopup ? mKindPopup->selectedItem() : nullptr) mSettings.format = uint32_t(kind->tag());
    if (mTitlesSwitch) mNamesFromTitles = mTitlesSwitch->state() == NSOnState;
}

Ref<NSString> FileExportPlugin::requiredFileType() { return ""_ns; }

Ref<NSString> FileExportPlugin::defaultDirectory() { return NSHomeDirectory(); }

// The destination is settled: the host's panel starts the export thread.
void FileExportPlugin::startExport(const Ref<NSString> &path) {
    takeSettingsFromView();
    if (path && FilePath::doesDirectoryExist(path)) return mHost->startExport();
    const Ref<NSString> shown = path ? path : ""_ns;
    {
        std::lock_guard<std::mutex> guard(mProgressLock);
        mProgress.position = 0;
        mProgress.maximum = mHost->imageCount();
    }
    endWithFailure(ExportController::noSuchDirectoryTitle(shown));
    ExportController::alertNoSuchDirectory(shown);
}

void FileExportPlugin::endWithFailure(const Ref<NSString> &failure) {
    std::lock_guard<std::mutex> guard(mProgressLock);
    mFailure = failure;
    mProgress.message = failure;
    mProgress.ended = true;
}

Ref<NSString> FileExportPlugin::writeFailure(const Ref<NSString> &folder, const Ref<NSString> &file) const {
    if (!FilePath::doesDirectoryExist(folder)) return ExportController::noSuchDirectoryTitle(folder);
    return NSString::stringWithFormat(localized("FileExportNotWritten"_ns), file->lastPathComponent(), folder);
}

Ref<NSString> FileExportPlugin::failure() {
    std::lock_guard<std::mutex> guard(mProgressLock);
    return mFailure;
}

Ref<NSString> FileExportPlugin::baseNameAtIndex(uint32_t index) const {
    Ref<NSString> title = mNamesFromTitles ? mHost->imageTitleAtIndex(index) : nullptr;
    if (title && title->length() > 0) return FilePath::validFilename(title);
    Ref<NSString> file = mHost->imageFileNameAtIndex(index);
    return file ? FilePath::validFilename(file->stringByDeletingPathExtension()) : nullptr;
}

void FileExportPlugin::performExport(const Ref<NSString> &path) {
    const uint32_t count = mHost->imageCount();
    {
        std::lock_guard<std::mutex> guard(mProgressLock);
        mProgress.position = 0;
        mProgress.maximum = count;
        mFailure = nullptr;
    }
    const Ref<NSString> extension = extensionForFormat(mSettings.format);
    for (uint32_t i = 0; i < count; ++i) {
        {
            std::lock_guard<std::mutex> guard(mProgressLock);
            if (mProgress.cancelled) break;
        }
        Ref<NSString> base = baseNameAtIndex(i);
        if (base && base->length() > 0) {
            Ref<NSString> file = path->stringByAppendingPathComponent(base)->stringByAppendingPathExtension(extension);
            if (!mHost->exportImageAtIndex(i, FilePath::makeUniquePath(file), mSettings))
                return endWithFailure(writeFailure(path, file));
        }
        std::lock_guard<std::mutex> guard(mProgressLock);
        mProgress.position = i + 1;
    }
    std::lock_guard<std::mutex> guard(mProgressLock);
    mProgress.ended = true;
}

void FileExportPlugin::cancelExport() {
    std::lock_guard<std::mutex> guard(mProgressLock);
    mProgress.cancelled = true;
}
