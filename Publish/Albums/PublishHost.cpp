#include "Publish/Albums/PublishHost.h"

#include <atomic>

namespace {

class NeutralPublishHost : public PublishHost {
public:
    DBDocument *archiveDocument() override { return nullptr; }
    DBDocument *currentDocument() override { return nullptr; }
    ArchiveController *libraryWindowController(DBDocument *) override { return nullptr; }
    void showPreferencePanel() override {}
    void composeEmailWithSubject(const Ref<NSString> &, const Ref<NSString> &) override {}
};

std::atomic<PublishHost *> gHost{nullptr};

}  // namespace

void PublishSetHost(PublishHost *host) { gHost.store(host); }

PublishHost *PublishInstalledHost() { return gHost.load(); }

PublishHost &PublishApp() {
    static NeutralPublishHost neutral;
    PublishHost *host = gHost.load();
    return host ? *host : neutral;
}
