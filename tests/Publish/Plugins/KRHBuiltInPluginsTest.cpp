// The program's plug-in manager finds both built-in publisher plug-ins in the
// resources' PlugIns, each under its service key, and the gallery's
// utilities through the manager.
#include "Publish/Albums/KRPublishPluginManager.h"
#include "Publish/Plugins/KRHFeedService.h"
#include "Publish/Plugins/KRHGalleryService.h"
#include "Publish/Plugins/KRHGalleryUtilities.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSBundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(KRHBuiltInPluginsTest, TheProgramsManagerFindsTheFeedAndGalleryPlugins) {
    KRHFeedServiceClass();  // the classes the bundles name
    KRHGalleryServiceClass();
    const char *tmp = std::getenv("TMPDIR");
    std::string root;
    ASSERT_TRUE(kr::fs::makeTemporaryDirectory(tmp ? tmp : "/tmp", "plugins", root));
    setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);  // no plug-ins of the user's
    setenv("XDG_DATA_DIRS", (root + "/system").c_str(), 1);
    NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(KR_SOURCE_DIR "/resources"));

    auto manager = makeRef<KRPublishPluginManager>();
    manager->init();
    manager->scanForPlugins();
    EXPECT_TRUE(kr_cast<KRHFeedService>(manager->pluginForServiceKey("KRHRSSServiceKey"_ns)));
    EXPECT_TRUE(kr_cast<KRHGalleryService>(manager->pluginForServiceKey("KRHPublishServiceCumulo"_ns)));
    EXPECT_TRUE(kr_cast<KRHGalleryUtilities>(manager->nimboUtils()));
    id fresh = manager->newPluginForServiceKey("KRHPublishServiceCumulo"_ns);
    auto *gallery = kr_cast<KRHGalleryService>(fresh.get());
    ASSERT_TRUE(gallery);
    EXPECT_EQ(gallery->manager(), manager.get()) << "a new instance is made with the manager";
    EXPECT_EQ(manager->allPluginClasses().size(), 2u);
    kr::fs::removeItem(root);
}

}  // namespace
