// PrintMgrRec: one print-format plug-in bundle. The bundle's Info.plist
// names its principal class ("NSPrincipalClass", one of the classes linked
// into the program) and its settings pane ("NSMainNibFile"); the instance is
// made on first use for the host it is given and lives with the record.
#pragma once

#include "Print/PrintFormatterProtocols.h"

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSString.h"

#include <functional>
#include <memory>
#include <string>

// The print-format classes linked into the program, by the name a bundle's
// "NSPrincipalClass" gives; a factory makes a plain (not yet initialised)
// instance.
using PrintFormatterFactory = std::function<std::unique_ptr<PrintFormatterPluginProtocol>()>;
void PrintFormatterRegisterClass(const std::string &name, PrintFormatterFactory factory);

// The keys the host reads from a bundle's information dictionary; nil for
// anything missing or not a string.
struct PrintMgrBundleInfo {
    Ref<NSString> principalClass;
    Ref<NSString> mainNib;
};
PrintMgrBundleInfo PrintMgrBundleInfoFromData(const Ref<NSData> &data);

class PrintMgrRec {
public:
    PrintMgrRec(const Ref<NSString> &path, PrintFormatterImageProtocol *controller);
    ~PrintMgrRec();
    PrintMgrRec(const PrintMgrRec &) = delete;
    PrintMgrRec &operator=(const PrintMgrRec &) = delete;

    Ref<NSString> path() const { return mPath; }
    void setPath(const Ref<NSString> &path) { mPath = path; }
    // A new bundle: the plug-in of the old one goes first.
    void setBundle(const Ref<NSString> &bundlePath);
    const PrintMgrBundleInfo &bundleInfo() const { return mInfo; }
    PrintFormatterImageProtocol *controller() const { return mController; }
    void setController(PrintFormatterImageProtocol *controller) { mController = controller; }
    bool isEqual(const PrintMgrRec &other) const { return mPath->isEqualToString(other.mPath); }
    Ref<NSString> description() const;

    // A plain instance of the principal class can be made.
    bool isValidPrintFormatterPlugin() const;
    bool loadPlugin();
    // Loaded on first use; null when loading fails.
    PrintFormatterPluginProtocol *printFormatterPlugin();
    void unloadPlugin() { mPlugin.reset(); }
    // The plug-in's settings pane (its size is remembered).
    NSView *view();
    NSSize viewSize() const { return mViewSize; }

private:
    std::unique_ptr<PrintFormatterPluginProtocol> instantiate() const;
    Ref<NSString> mPath;
    PrintMgrBundleInfo mInfo;
    std::unique_ptr<PrintFormatterPluginProtocol> mPlugin;
    NSSize mViewSize = NSZeroSize;
    PrintFormatterImageProtocol *mController = nullptr;  // the shared controller
};
