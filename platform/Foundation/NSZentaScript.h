// NSZentaScript: a compiled script of the application, whose handlers are
// run by name with an array of arguments. Scripts are run by the runner the
// program installs; while none is installed (as on this platform, where no
// compiled script or application that would answer one exists) no script
// loads, and the caller ends as for a script that cannot be loaded.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSURL.h"

// Error dictionaries carry the script's error number and message.
inline constexpr const char *NSZentaScriptErrorNumber = "NSZentaScriptErrorNumber";
inline constexpr const char *NSZentaScriptErrorMessage = "NSZentaScriptErrorMessage";

// Loads and runs compiled scripts for NSZentaScript.
class NSZentaScriptRunner {
public:
    virtual ~NSZentaScriptRunner() = default;
    // The compiled script of the file can be run.
    virtual bool canLoad(const Ref<NSString> &path) = 0;
    // Runs the handler of the script with the arguments; answers the
    // handler's result, and sets the error dictionary when it failed.
    virtual id executeHandler(const Ref<NSString> &path, const Ref<NSString> &handler, const Ref<NSArray> &arguments,
                              Ref<NSDictionary> *error) = 0;
};

class NSZentaScript : public NSObject {
    KR_DECLARE_CLASS(NSZentaScript, NSObject)
public:
    NSZentaScript() = default;
    // The script of a file URL; nil (with an error dictionary when asked
    // for) when it cannot be loaded.
    static Ref<NSZentaScript> initWithContentsOfURL(const Ref<NSURL> &url, Ref<NSDictionary> *error);
    // Runs a handler; answers its result (nil on an error, which is set
    // when asked for).
    id executeHandlerWithName(const Ref<NSString> &name, const Ref<NSArray> &arguments, Ref<NSDictionary> *error);
    NSString *path() const { return mPath.get(); }

    // The program's runner (not owned; nil: no script loads).
    static void setRunner(NSZentaScriptRunner *runner);
    static NSZentaScriptRunner *runner();

private:
    Ref<NSString> mPath;
};
