// NSWorkspace: what the program asks of the desktop: starting another
// application, the names and icons of applications, opening a URL or a file
// with the desktop's handler
// (xdg-open, started without a shell), and whether another copy of an
// application is running.
//
// Applications are bundles "<Name>.app" in the folders of
// $KR_APPLICATIONS_PATH (colon-separated), else /Applications and
// ~/Applications (the same folders the utilities search). Starting one runs
// its executable "<Name>.app/Contents/Linux/<Name>" (or an executable file
// "<Name>.app/<Name>") in the background.
//
// Running copies: a copy that claims its identifier holds an advisory lock on
// "<identifier>.lock" in the user's runtime folder ($XDG_RUNTIME_DIR, else a
// private folder in the temporary folder) for as long as it runs; another
// process asking about that identifier finds the lock held.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSString.h"

#include <string>
#include <vector>

class NSImage;

class NSWorkspace : public NSObject {
    KR_DECLARE_CLASS(NSWorkspace, NSObject)
public:
    NSWorkspace() = default;
    static NSWorkspace *sharedWorkspace();

    // Starts the application "<name>.app" (the name may carry the ".app" or
    // be a full path to the bundle); NO when it is not found or cannot start.
    bool launchApplication(const Ref<NSString> &appName);
    // The folders applications are looked for in, in order.
    static std::vector<std::string> applicationFolders();
    // The bundle's path, nil when not found.
    Ref<NSString> fullPathForApplication(const Ref<NSString> &appName) const;
    // The first bundle of the application folders, in their order and then
    // by name, whose Info.plist gives it this identifier; nil when none does.
    Ref<NSString> absolutePathForAppBundleWithIdentifier(const Ref<NSString> &identifier) const;
    // Hands a URL ("scheme:...") or a file to xdg-open; NO when that cannot
    // start or the argument is empty.
    bool openURL(const Ref<NSString> &url);
    bool openFile(const Ref<NSString> &path);
    // Opens the file with an application: a bundle "<Name>.app" (its
    // executable, as launchApplication starts it) or an executable file, run
    // with the file's path as its one argument (no shell). NO when the file
    // or the application is missing or it cannot start.
    bool openFile(const Ref<NSString> &path, const Ref<NSString> &application);
    // The applications running now, one dictionary each with the key
    // "NSApplicationPath": the bundle of an executable inside one
    // ("<Name>.app/Contents/Linux/<Name>" or "<Name>.app/<Name>"), else the
    // executable file (paths with their links resolved, read from
    // /proc/<pid>/exe of the user's processes).
    Ref<NSArray> launchedApplications() const;
    // A bundle with its executable, or an executable file: what
    // openFile:withApplication: can start.
    static bool isApplicationAtPath(const Ref<NSString> &path);

    // The picture of an application: a desktop entry's icon (a file, or a
    // name looked up in the "hicolor" icon folders and the pixmaps of the
    // data folders, $XDG_DATA_HOME then $XDG_DATA_DIRS), a bundle's
    // "Contents/Resources/<Name>.png"; nil when there is none.
    Ref<NSImage> iconForFile(const Ref<NSString> &path) const;
    // The desktop icon theme's picture of a device ("printer"): the largest
    // of the "Adwaita", then the "hicolor" theme's "devices" pictures in the
    // data folders, else their pixmaps; nil when there is none.
    Ref<NSImage> iconForDeviceNamed(const Ref<NSString> &name) const;
    // The name shown for a file: a desktop entry's name, else its last path
    // component; nil when the path is empty or nothing is there.
    Ref<NSString> displayNameAtPath(const Ref<NSString> &path) const;

    // Claims the identifier for this process (YES), or NO when another
    // process holds it. The claim lasts until releaseApplicationIdentifier or
    // the process ends.
    bool claimApplicationIdentifier(const Ref<NSString> &identifier);
    void releaseApplicationIdentifier(const Ref<NSString> &identifier);
    // Whether another process holds the identifier's claim.
    bool isApplicationRunning(const Ref<NSString> &identifier) const;

    // For tests: the folder of the claims (default: see above).
    static void setRuntimeDirectory(const std::string &path);
    // For tests: the program run to open URLs (default "xdg-open").
    static void setOpenCommand(const std::string &program);
};
