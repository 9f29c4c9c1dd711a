// The test plug-in as a loadable module: its class registers when the module
// is loaded.
#include "tests/Publish/plugin/ScriptedPublisherBase.h"

class ScriptedPublisher : public ScriptedPublisherBase {
    KR_DECLARE_CLASS(ScriptedPublisher, NSObject)
public:
    static Ref<NSString> classServiceKey() { return "KRHTestModuleService"_ns; }
    static int servicePriority() { return 7; }
    Ref<NSString> serviceKey() override { return classServiceKey(); }
};

KR_DEFINE_CLASS(ScriptedPublisher, NSObject)
KRH_PUBLISH_SERVICE_CLASS(ScriptedPublisher)
