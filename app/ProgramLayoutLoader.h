// The program's layout loader: builds the windows and panels a layout folder
// lists in its "keyedobjects.nib" (an XML property list: "objects", each with
// "class", "title" and the owner's "outlet"), once "info.nib" names the
// format it knows (1). Each window is handed to its owner's outlet setter
// ("setHiddenPrefsPanel:"), then the owner gets awakeFromNib. Installed by
// KRInstallAppServices.
#pragma once

#include "Utils/TestingNibs.h"
#include "platform/Foundation/NSArray.h"

#include <cstddef>

class ProgramLayoutLoader : public KRLayoutLoader {
public:
    ProgramLayoutLoader();
    // False, building nothing, for a missing owner, a file that is missing,
    // not a regular file or larger than kMaxLayoutFileBytes, another format,
    // or an object of a class other than a window or panel; false too when
    // the owner's outlet setter refuses the object built for it.
    bool loadLayout(const Ref<NSString> &layoutFolder, const id &owner) override;
    // The windows built so far (the layouts' top-level objects stay alive
    // with the program, as the owner may keep only a weak outlet).
    Ref<NSArray> topLevelObjects() const { return mTopLevelObjects; }

    static constexpr size_t kMaxLayoutFileBytes = 1u << 20;

private:
    Ref<NSMutableArray> mTopLevelObjects;
};
