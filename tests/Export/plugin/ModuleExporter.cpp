// An export plug-in from outside the program, as a loadable module: its class
// registers with the export host when the module is loaded. It links nothing
// and takes what it uses from the test program (hence the program's exports).
#include "Export/ExportHost.h"

#include <memory>

namespace {

class ModuleExporter : public ExportPluginProtocol {
public:
    bool handlesMovieFiles() override { return true; }
    NSView *settingsView() override { return nullptr; }
    NSView *firstView() override { return nullptr; }
    Ref<NSString> name() override { return NSString::stringWithUTF8String("Module"); }
    Ref<NSString> requiredFileType() override { return NSString::stringWithUTF8String(""); }
    bool wantsDestinationPrompt() override { return true; }
    Ref<NSString> getDestinationPath() override { return nullptr; }
    Ref<NSString> defaultDirectory() override { return nullptr; }
    Ref<NSString> defaultFileName() override { return nullptr; }
    bool treatSingleSelectionDifferently() override { return false; }
    bool validateUserCreatedPath(const Ref<NSString> &) override { return false; }
    void startExport(const Ref<NSString> &) override {}
    void performExport(const Ref<NSString> &) override {}
    void cancelExport() override {}
    ExportProgressState *progress() override { return &mProgress; }
    void lockProgress() override {}
    void unlockProgress() override {}

private:
    ExportProgressState mProgress;
};

const bool registered = [] {
    ExportPluginRegisterClass("ModuleExporter", [](ExportImageProtocol *, const Ref<NSString> &) {
        return std::unique_ptr<ExportPluginProtocol>(std::make_unique<ModuleExporter>());
    });
    return true;
}();

}  // namespace
