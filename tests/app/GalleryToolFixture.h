// The tool tests of the web gallery: one private session bus and unlocked
// keyring for the suite (the keychain's connection is the process's), for
// this process and the tools it runs; an upgraded library with the album
// kinds in mHome/Published; the gallery and its account u in the preferences.
#pragma once

#include "AppTestSupport.h"
#include "PrivateKeyring.h"
#include "RoadLibraries.h"

#include "platform/Foundation/NSUserDefaults.h"
#include "tests/Publish/FakeGallery.h"

#include <memory>
#include <string>

namespace app_test {

class GalleryToolTest : public AppTest {
protected:
    static void SetUpTestSuite() { sKeyring = std::make_unique<PrivateKeyring>(); }
    static void TearDownTestSuite() { sKeyring.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(sKeyring->busRuns()) << "the session bus did not start";
        ASSERT_TRUE(sKeyring->keyringRuns()) << "the keyring did not start";
        setUpProgram();
        mRoot = mHome + "/Published";
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(mRoot, 2, 6, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
    }
    // The gallery's address and the account u in the preferences.
    static void setGalleryPreferences(const FakeGallery &gallery)
    {
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject(NSSTR(gallery.address("/")), "PublishGalleryAddress"_ns);
        defaults->setObject("u"_ns, "PublishGalleryAccount"_ns);
        defaults->synchronize();
    }
    std::string mRoot;
    static inline std::unique_ptr<PrivateKeyring> sKeyring;
};

}  // namespace app_test
