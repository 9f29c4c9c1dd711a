// NSWorkspace: what the program asks of the desktop: starting another
// application, opening a URL or a file with the desktop's handler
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
#include "platform/Foundation/NSString.h"

#include <string>

class NSWorkspace : public NSObject {
    KR_DECLARE_CLASS(NSWorkspace, NSObject)
public:
    NSWorkspace() = default;
    static NSWorkspace *sharedWorkspace();

    // Starts the application "<name>.app" (the name may carry the ".app" or
    // be a full path to the bundle); NO when it is not found or cannot start.
    bool launchApplication(const Ref<NSString> &appName);
    // The bundle's path, nil when not found.
    Ref<NSString> fullPathForApplication(const Ref<NSString> &appName) const;
    // Hands a URL ("scheme:...") or a file to xdg-open; NO when that cannot
    // start or the argument is empty.
    bool openURL(const Ref<NSString> &url);
    bool openFile(const Ref<NSString> &path);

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
