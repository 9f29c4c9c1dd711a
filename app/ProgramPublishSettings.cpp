// The publisher plug-in's settings sheet, begun embedded, as the new-album
// sheet borrows it: the settings panel's content view goes into the sheet's
// web-album pane and back, the name and the end go to the plug-in's
// controller.
#include "app/ProgramWindowServices.h"

#include "Album/Views/AddAlbum.h"
#include "Publish/Albums/PublishRegistryPlugin.h"
#include "Publish/KRHPublishSettingsController.h"
#include "platform/AppKit/NSWindow.h"

namespace {

class EmbeddedPublishSettings : public AddAlbumPublishController {
public:
    explicit EmbeddedPublishSettings(const id &controller)
        : mController(controller), mSettings(KRHPublishSettings(controller))
    {
    }
    // Let go before its end, the sheet makes nothing.
    ~EmbeddedPublishSettings() override { mSettings->endSettings(0); }

    NSView *settingsView() override
    {
        NSWindow *panel = mSettings->settingsPanel();
        if (!mView && panel)
            mView = panel->contentView();
        return mView.get();
    }
    NSView *advancedSettingsView() override { return mSettings->advancedSettingsView(); }
    bool advancedSettingsShown() override { return mSettings->advancedSettingsShown(); }
    void setSetting(const id &value, const Ref<NSString> &key) override { mSettings->setSetting(value, key); }
    void endSettings(NSInteger returnCode) override { mSettings->endSettings(returnCode); }
    void takeSettingsViewBack() override
    {
        NSWindow *panel = mSettings->settingsPanel();
        if (panel && mView)
            panel->setContentView(mView);
        mView = nullptr;
    }

private:
    id mController;  // keeps mSettings
    KRHPublishSettingsController *mSettings;
    Ref<NSView> mView;
};

}  // namespace

std::shared_ptr<AddAlbumPublishController> ProgramWindowServices::embeddedPublishController(AlbumPublishPlugin *plugin)
{
    auto *registry = dynamic_cast<PublishRegistryPlugin *>(plugin);
    id controller = registry ? registry->settingsController() : nullptr;
    KRHPublishSettingsController *settings = KRHPublishSettings(controller);
    if (!settings || settings->settingsEnded() || !settings->settingsPanel())
        return nullptr;
    return std::make_shared<EmbeddedPublishSettings>(controller);
}
