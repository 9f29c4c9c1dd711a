// The image-filter registry: records over bundles of classes linked into the
// program, loaded on first use; the registry itself stays empty.
#include "ImageFilter/ImageFilterMgr.h"

#include "tests/fixtures/model/ModelFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

class TestFilter : public NSObject, public ImageFilterPluginProtocol {
    KR_DECLARE_CLASS(TestFilter, NSObject)
public:
    TestFilter() { ++sLive; }
    ~TestFilter() override { --sLive; }
    void initWithImageFilterSupportObj(ImageFilterSupportProtocol *host) override { mHost = host; }
    Ref<NSString> title() override { return "Sepia"_ns; }
    bool performFilter(const id &, const id &, SEL) override { return true; }
    ImageFilterProgress *progress() override { return &mProgress; }
    Ref<NSString> errorMessage() override { return nullptr; }
    ImageFilterSupportProtocol *mHost = nullptr;
    ImageFilterProgress mProgress;
    inline static int sLive = 0;  // instances alive
};
KR_DEFINE_CLASS(TestFilter, NSObject)

// A class of the program that is no filter.
class NotAFilter : public NSObject {
    KR_DECLARE_CLASS(NotAFilter, NSObject)
public:
    NotAFilter() = default;
};
KR_DEFINE_CLASS(NotAFilter, NSObject)

class ImageFilterMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestFilter::classObject();
        NotAFilter::classObject();
        mRoot = fixtures::makeTempFolder("krfilter");
        ASSERT_FALSE(mRoot.empty());
    }
    void TearDown() override { fixtures::removeTree(mRoot); }

    // A bundle whose Info.plist names the class and, when given, a main nib.
    Ref<NSString> bundle(const std::string &name, const std::string &cls, const std::string &nib) {
        const std::string folder = mRoot + "/" + name;
        mkdir(folder.c_str(), 0700);
        mkdir((folder + "/Contents").c_str(), 0700);
        std::ofstream(folder + "/Contents/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>com.example."
            << name << "</string><key>NSPrincipalClass</key><string>" << cls << "</string>"
            << (nib.empty() ? "" : "<key>NSMainNibFile</key><string>" + nib + "</string>") << "</dict></plist>\n";
        return NSString::stringWithUTF8String(folder.c_str());
    }
    std::string mRoot;
};

TEST_F(ImageFilterMgrTest, TheRegistryStaysEmptyAfterItsScan) {
    ImageFilterMgr *registry = ImageFilterMgr::imageFilterMgr();
    EXPECT_EQ(registry, ImageFilterMgr::imageFilterMgr());
    registry->scanForFilters();
    EXPECT_EQ(registry->count(), 0u);
    EXPECT_EQ(registry->recAtIndex(0), nullptr);
    registry->releasePlugins();
    EXPECT_EQ(registry->count(), 0u);
}

// Valid filter bundles in every folder plug-ins are read from (the user's,
// under a private XDG_DATA_HOME and HOME) are still not taken up: the
// registry is never filled by a scan.
TEST_F(ImageFilterMgrTest, FilterBundlesInThePlugInFoldersAreNotTakenUp) {
    const std::string data = mRoot + "/data", plugins = data + "/Kestro/Plugins";
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((data + "/Kestro").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(plugins.c_str(), 0700), 0);
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char *oldDataValue = std::getenv("XDG_DATA_HOME");
    const std::string oldData = oldDataValue ? oldDataValue : "";
    ASSERT_EQ(setenv("HOME", mRoot.c_str(), 1), 0);
    ASSERT_EQ(setenv("XDG_DATA_HOME", data.c_str(), 1), 0);
    const std::string saved = mRoot;
    mRoot = plugins;  // bundle() writes here
    for (const char *name : {"Sepia.filter", "Sepia.bundle", "Sepia.KestroExporter", "Sepia.KestroFilter"})
        EXPECT_TRUE(makeRef<ImageFilterMgrRec>(bundle(name, "TestFilter", "Main"), nullptr)->isValidImageFilterPlugin())
            << name;
    mRoot = saved;

    ImageFilterMgr *registry = ImageFilterMgr::imageFilterMgr();
    for (int pass = 0; pass < 2; ++pass) {
        registry->scanForFilters();
        EXPECT_EQ(registry->count(), 0u) << pass;
        EXPECT_EQ(registry->recAtIndex(0), nullptr) << pass;
    }
    registry->releasePlugins();
    EXPECT_EQ(registry->count(), 0u);

    setenv("HOME", oldHome.c_str(), 1);
    if (oldDataValue)
        setenv("XDG_DATA_HOME", oldData.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(ImageFilterMgrTest, AFilterBundleLoadsOnFirstUseWithTheRegistryAsItsHost) {
    auto controller = NSString::stringWithUTF8String("controller");
    auto rec = makeRef<ImageFilterMgrRec>(bundle("Sepia.filter", "TestFilter", "Main"), controller);
    EXPECT_TRUE(rec->controller()->isEqual(controller));
    EXPECT_TRUE(rec->isValidImageFilterPlugin());
    EXPECT_TRUE(kr_cast<NSString>(rec->bundleInfo()->objectForKey("CFBundleIdentifier"_ns))
                    ->isEqualToString("com.example.Sepia.filter"_ns));
    const int before = TestFilter::sLive;
    ImageFilterPluginProtocol *plugin = rec->imageFilterPlugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(TestFilter::sLive, before + 1);
    EXPECT_EQ(rec->imageFilterPlugin(), plugin);  // kept
    EXPECT_EQ(TestFilter::sLive, before + 1);
    EXPECT_EQ(static_cast<TestFilter *>(plugin)->mHost,
              static_cast<ImageFilterSupportProtocol *>(ImageFilterMgr::imageFilterMgr()));
    EXPECT_TRUE(rec->title()->isEqualToString("Sepia"_ns));
    // A new bundle drops the loaded plug-in; the next use loads another.
    rec->setBundle(NSBundle::bundleWithPath(bundle("Other.filter", "TestFilter", "Main")).get());
    EXPECT_EQ(TestFilter::sLive, before);
    ASSERT_NE(rec->imageFilterPlugin(), nullptr);
    EXPECT_EQ(TestFilter::sLive, before + 1);
}

TEST_F(ImageFilterMgrTest, ABundleOfAnotherClassOrWithoutAMainNibDoesNotLoad) {
    auto wrongClass = makeRef<ImageFilterMgrRec>(bundle("Wrong.filter", "NotAFilter", "Main"), nullptr);
    EXPECT_FALSE(wrongClass->isValidImageFilterPlugin());
    EXPECT_FALSE(wrongClass->loadPlugin());
    EXPECT_EQ(wrongClass->imageFilterPlugin(), nullptr);
    auto unknown = makeRef<ImageFilterMgrRec>(bundle("Unknown.filter", "NoSuchClass", "Main"), nullptr);
    EXPECT_FALSE(unknown->isValidImageFilterPlugin());
    EXPECT_EQ(unknown->title(), nullptr);
    auto noNib = makeRef<ImageFilterMgrRec>(bundle("NoNib.filter", "TestFilter", ""), nullptr);
    EXPECT_TRUE(noNib->isValidImageFilterPlugin());
    EXPECT_FALSE(noNib->loadPlugin());
    EXPECT_EQ(noNib->imageFilterPlugin(), nullptr);
}

TEST_F(ImageFilterMgrTest, RecordsAreEqualByPath) {
    Ref<NSString> path = bundle("Sepia.filter", "TestFilter", "Main");
    auto a = makeRef<ImageFilterMgrRec>(path, nullptr);
    auto b = makeRef<ImageFilterMgrRec>(NSString::stringWithString(path), "other"_ns);
    auto c = makeRef<ImageFilterMgrRec>(bundle("Other.filter", "TestFilter", "Main"), nullptr);
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(c));
    c->setPath(path);
    EXPECT_TRUE(a->isEqual(c));
}

}  // namespace
