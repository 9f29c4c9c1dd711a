#include "platform/Foundation/NSZentaScript.h"

#include "platform/Foundation/NSNumber.h"

#include <atomic>

KR_DEFINE_CLASS(NSZentaScript, NSObject)

namespace {

std::atomic<NSZentaScriptRunner *> sRunner{nullptr};

// The error of a script that cannot be loaded or run.
Ref<NSDictionary> cannotRunError(const char *message)
{
    auto error = makeRef<NSMutableDictionary>();
    error->setObject(NSNumber::numberWithInt(-1750), NSString::stringWithUTF8String(NSZentaScriptErrorNumber));
    error->setObject(NSString::stringWithUTF8String(message),
                           NSString::stringWithUTF8String(NSZentaScriptErrorMessage));
    return error;
}

}  // namespace

void NSZentaScript::setRunner(NSZentaScriptRunner *runner) { sRunner = runner; }

NSZentaScriptRunner *NSZentaScript::runner() { return sRunner.load(); }

Ref<NSZentaScript> NSZentaScript::initWithContentsOfURL(const Ref<NSURL> &url, Ref<NSDictionary> *error)
{
    Ref<NSString> path = url && url->isFileURL() ? url->path() : nullptr;
    NSZentaScriptRunner *runner = sRunner.load();
    if (!path || path->length() == 0 || !runner || !runner->canLoad(path)) {
        if (error)
            *error = cannotRunError("The script cannot be loaded.");
        return nullptr;
    }
    auto script = makeRef<NSZentaScript>();
    script->mPath = path;
    return script;
}

id NSZentaScript::executeHandlerWithName(const Ref<NSString> &name, const Ref<NSArray> &arguments,
                                         Ref<NSDictionary> *error)
{
    NSZentaScriptRunner *runner = sRunner.load();
    if (!runner || !name) {
        if (error)
            *error = cannotRunError("The script cannot be run.");
        return nullptr;
    }
    Ref<NSDictionary> failure;
    id result = runner->executeHandler(mPath, name, arguments ? arguments : makeRef<NSArray>(), &failure);
    if (error)
        *error = failure;
    return failure ? nullptr : result;
}
