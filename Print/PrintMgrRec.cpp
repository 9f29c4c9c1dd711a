#include "Print/PrintMgrRec.h"

#include "Print/FullPageFormatter.h"

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSPropertyList.h"

#include <map>

namespace {

std::map<std::string, PrintFormatterFactory> &formatterClasses() {
    static std::map<std::string, PrintFormatterFactory> classes{
        {"FullPageFormatter", [] { return std::make_unique<FullPageFormatter>(); }},
    };
    return classes;
}

Ref<NSString> stringForKey(const Ref<NSDictionary> &info, const char *key) {
    return kr_cast<NSString>(info->objectForKey(NSString::stringWithUTF8String(key)));
}

}  // namespace

void PrintFormatterRegisterClass(const std::string &name, PrintFormatterFactory factory) {
    formatterClasses()[name] = std::move(factory);
}

PrintMgrBundleInfo PrintMgrBundleInfoFromData(const Ref<NSData> &data) {
    PrintMgrBundleInfo result;
    Ref<NSDictionary> info =
        data ? kr_cast<NSDictionary>(NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable))
             : nullptr;
    if (!info) return result;
    result.principalClass = stringForKey(info, "NSPrincipalClass");
    result.mainNib = stringForKey(info, "NSMainNibFile");
    return result;
}

PrintMgrRec::PrintMgrRec(const Ref<NSString> &path, PrintFormatterImageProtocol *controller)
    : mController(controller) {
    setPath(path);
    setBundle(path);
}

PrintMgrRec::~PrintMgrRec() = default;

void PrintMgrRec::setBundle(const Ref<NSString> &bundlePath) {
    unloadPlugin();
    mInfo = PrintMgrBundleInfoFromData(
        NSData::dataWithContentsOfFile(bundlePath->stringByAppendingPathComponent("Contents/Info.plist"_ns)));
}

Ref<NSString> PrintMgrRec::description() const {
    return NSString::stringWithFormat("%@: %@", mPath->lastPathComponent(), mInfo.principalClass);
}

std::unique_ptr<PrintFormatterPluginProtocol> PrintMgrRec::instantiate() const {
    if (!mInfo.principalClass) return nullptr;
    auto found = formatterClasses().find(mInfo.principalClass->UTF8String());
    return found == formatterClasses().end() ? nullptr : found->second();
}

bool PrintMgrRec::isValidPrintFormatterPlugin() const { return instantiate() != nullptr; }

bool PrintMgrRec::loadPlugin() {
    std::unique_ptr<PrintFormatterPluginProtocol> plugin = instantiate();
    if (!plugin) {
        NSLog("Invalid plugin");
        return false;
    }
    if (!plugin->initWithPrintControllerObj(mController)) return false;
    if (!mInfo.mainNib || mInfo.mainNib->length() == 0) {
        NSLog("PrintMgrRec:loadPlugin:No Main Nib file for %@ (Print/PrintMgrRec)"_ns, mPath);
        return false;
    }
    mPlugin = std::move(plugin);
    return true;
}

PrintFormatterPluginProtocol *PrintMgrRec::printFormatterPlugin() {
    if (!mPlugin) loadPlugin();
    return mPlugin.get();
}

NSView *PrintMgrRec::view() {
    PrintFormatterPluginProtocol *plugin = printFormatterPlugin();
    NSView *view = plugin ? plugin->settingsView() : nullptr;
    if (view) mViewSize = view->frame().size;
    return view;
}
