#include "app/AppServices.h"

#include "DB/DBServices.h"
#include "DB/ImageDB.h"
#include "Upgrade/ArchiveDocument.h"
#include "Utils/PermissionUtils.h"
#include "Utils/StringUtil.h"
#include "app/AppController.h"
#include "app/Kestro8UpgradeController.h"
#include "platform/AppKit/NSAlert.h"

#include <unistd.h>

#include <climits>
#include <string>

namespace {

// The store's progress goes to the upgrade window.
class UpgradeWindowProgress : public DBUpgradeProgress {
public:
    void setProgressStateWithText(const Ref<NSString> &text, double value) override
    {
        Kestro8UpgradeController::sharedInstance()->setProgressStateWithText(text, float(value));
    }
    void keepResponsive() override { Kestro8UpgradeController::sharedInstance()->keepResponsive(); }
};

// The tool that repairs permissions with administrator rights: krtool beside
// the program's own build, run as "krtool repair-permissions ROOT".
std::string repairToolPath()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "krtool";
    std::string path(self, size_t(n));
    path.resize(path.rfind('/'));           // .../app
    path.resize(path.rfind('/'));           // the build folder
    return path + "/tools/krtool/krtool";
}

class LibraryPermissionCheck : public DBPermissionCheck {
public:
    bool checkLibraryFolder(const Ref<NSString> &root) override
    {
        if (CheckLibraryPermissions(root, false, nullptr))
            return true;
        const NSInteger answer = NSRunAlertPanel(StringUtil::localizedString("DBLibraryUpgradeBadPermissions"_ns), ""_ns,
                                                 StringUtil::localizedString("Repair"_ns),
                                                 StringUtil::localizedString("Quit"_ns), nullptr);
        if (answer != NSAlertDefaultReturn)
            return false;
        const std::string tool = repairToolPath();
        const int status =
            RunRepairToolWithPrivileges(tool.c_str(), {"repair-permissions", root->fileSystemRepresentation()});
        if (status == 0)
            return true;
        // Without a way to run it here, the alert names the command to run.
        NSRunAlertPanel(StringUtil::localizedString("DBLibraryUpgradeBadPermissionsError"_ns),
                        NSString::stringWithFormat("pkexec %s repair-permissions %@"_ns, tool.c_str(), root),
                        StringUtil::localizedString("OK"_ns), nullptr, nullptr);
        return false;
    }
};

// The library document's part of the road: read, convert and commit.
bool convertLibrary(const Ref<NSString> &root)
{
    gUpgradeLibraryLoaded = false;
    auto document = makeRef<ArchiveDocument>();
    const bool read = document->initializeForUpgradeFromPath(root);
    const bool converted = read && gUpgradeLibraryLoaded.load();
    document->close();
    return converted;
}

}  // namespace

void KRInstallAppServices()
{
    static UpgradeWindowProgress progress;
    static LibraryPermissionCheck permissions;
    DBSetUpgradeProgress(&progress);
    DBSetPermissionCheck(&permissions);
    AppController::setConverter(convertLibrary);
}
