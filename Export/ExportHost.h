// The export host's side towards its plug-ins and the library document: the
// plug-in bundles found in the plug-in folders, the export selection of the
// document's window and one photo written per call.
#pragma once
#include "Export/ExportMgr.h"
#include "platform/AppKit/NSBox.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class KRAlbumList;
class KRLibraryStore;
class KRPhotoList;
class KRSelectionList;
class NSDocument;
class NSView;
class NSWindow;

// What a plug-in hands the host with each photo to write.
struct ExportImageSettings {
    uint32_t format = 0;    // 'JPEG', 'TIFF' or 'PNGf'
    int32_t quality = 0;    // code 0 to 3
    float rotation = 0;
    uint32_t width = 0;     // 0: not constrained
    uint32_t height = 0;    // 0: not constrained
    int32_t metadata = 0;   // the writer's metadata bits
};

// The writer's quality of a settings code (0.5 for an unknown code).
float ExportQualityForCode(int32_t code);

// The library document as the export host sees it. The program installs it
// over its library document.
class ExportDocumentHost {
public:
    virtual ~ExportDocumentHost() = default;
    virtual KRLibraryStore *db(NSDocument *document) = 0;
    // A new list of what is chosen in the document's window; null without a window.
    virtual std::unique_ptr<KRSelectionList> selection(NSDocument *document) = 0;
    // A new list of the albums chosen in the window's source list; null without a window.
    virtual std::unique_ptr<KRAlbumList> selectedAlbums(NSDocument *document) = 0;
    virtual NSWindow *window(NSDocument *document) = 0;
};
void ExportMgrSetDocumentHost(ExportDocumentHost *host);
ExportDocumentHost *ExportMgrInstalledDocumentHost();

// A plug-in's progress, read by the panel under the plug-in's lock.
struct ExportProgressState {
    uint32_t position = 0;  // items done
    uint32_t maximum = 0;   // items in all
    Ref<NSString> message;  // nil shows as empty
    bool indeterminate = false;
    bool cancelled = false;
    bool ended = false;
};

// An export plug-in: one tab of the export panel.
class ExportPluginProtocol {
public:
    virtual ~ExportPluginProtocol() = default;
    virtual bool handlesMovieFiles() = 0;
    // The tab's content: a view that adopts ExportPluginBoxProtocol.
    virtual NSView *settingsView() = 0;
    virtual NSView *firstView() = 0;
    virtual Ref<NSString> name() = 0;
    virtual void viewWillBeActivated() {}
    virtual void viewWillBeDeactivated() {}
    // Empty: the plug-in writes into a folder; else the save panel's file type.
    virtual Ref<NSString> requiredFileType() = 0;
    virtual bool wantsDestinationPrompt() = 0;
    virtual Ref<NSString> getDestinationPath() = 0;
    virtual Ref<NSString> defaultDirectory() = 0;
    virtual Ref<NSString> defaultFileName() = 0;
    virtual bool treatSingleSelectionDifferently() = 0;
    virtual bool validateUserCreatedPath(const Ref<NSString> &path) = 0;
    virtual void startExport(const Ref<NSString> &path) = 0;
    virtual void performExport(const Ref<NSString> &path) = 0;
    virtual void cancelExport() = 0;
    virtual ExportProgressState *progress() = 0;
    virtual void lockProgress() = 0;
    virtual void unlockProgress() = 0;
    // Sent only to the plug-in named "XylaraSlideshow": its tab is shown or
    // left, and its Export asks for its own save panel (the export panel
    // has closed by then).
    virtual void setupExportPanel() {}
    virtual void cleanupExportPanel() {}
    virtual void _loadSaveToPanel() {}
};

// A plug-in's settings view adopts it: the panel shows it as the tab's
// content, titled by the box's title, without border or title of its own.
class ExportPluginBoxProtocol {
public:
    virtual ~ExportPluginBoxProtocol() = default;
    virtual Ref<NSString> title() const = 0;
};

// The settings box of the program's own plug-ins.
class ExportPluginBox : public NSBox, public ExportPluginBoxProtocol {
    KR_DECLARE_CLASS(ExportPluginBox, NSBox)
public:
    ExportPluginBox() = default;
    explicit ExportPluginBox(NSRect frame) : NSBox(frame) {}
    Ref<NSString> title() const override { return NSBox::title(); }
};

// The two methods of an older plug-in interface. A plug-in that has both is
// refused by the host.
class ExportAspectRatioMethods {
public:
    virtual ~ExportAspectRatioMethods() = default;
    virtual float _valueProportionalToLargerDim(float value) = 0;
    virtual void setCommonAR(bool common) = 0;
};

// The plug-in classes, by the name a bundle's "NSPrincipalClass" gives. A
// factory makes an instance for the host, given the bundle's folder. The
// built-in plug-ins' classes are always there; a bundle with code of its own
// (CFBundleExecutable, Contents/Linux/<name>.so) registers its classes here
// when the host loads that code.
using ExportPluginFactory = std::function<std::unique_ptr<ExportPluginProtocol>(ExportImageProtocol *host,
                                                                                const Ref<NSString> &bundlePath)>;
void ExportPluginRegisterClass(const std::string &name, ExportPluginFactory factory);

// The two keys the host reads from a plug-in's information dictionary.
struct ExportPluginInfo {
    Ref<NSString> identifier;  // CFBundleIdentifier; nil: not listed
    Ref<NSString> mainNib;     // NSMainNibFile; nil or empty: cannot load
    Ref<NSString> principalClass;
};
// From an Info.plist's bytes (any property-list format); nil members for
// anything that is not a dictionary of strings.
ExportPluginInfo ExportPluginInfoFromData(const Ref<NSData> &data);

// The folders searched for plug-ins, in order: the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share), the local one, then the program's
// built-in plug-ins.
std::vector<std::string> ExportPluginFolders();

class ExportMgrRec {
public:
    explicit ExportMgrRec(const Ref<NSString> &path);
    ~ExportMgrRec();
    Ref<NSString> path() const { return mPath; }
    const ExportPluginInfo &bundleInfo() const { return mInfo; }
    CGSize viewSize() const { return mViewSize; }
    bool isValidExportPlugin();
    bool loadPlugin();
    // The instance, loaded first when needed; null when loading fails.
    ExportPluginProtocol *exportPlugin();
    void unloadPlugin() { mPlugin.reset(); }
    NSView *view();
    void rememberViewSize();
    bool operator==(const ExportMgrRec &other) const;
    // "%@: %@" with the bundle folder's name and the bundle.
    Ref<NSString> description() const;

private:
    // A new instance of the bundle's principal class for the host; null
    // when the program has no such class.
    std::unique_ptr<ExportPluginProtocol> initWithExportImageObj(ExportImageProtocol *host) const;
    Ref<NSString> mPath;
    ExportPluginInfo mInfo;
    std::unique_ptr<ExportPluginProtocol> mPlugin;
    CGSize mViewSize{};
};
