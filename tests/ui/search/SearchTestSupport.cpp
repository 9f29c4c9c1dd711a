#include "SearchTestSupport.h"

namespace searchtest {
KR_DEFINE_CLASS(SearchTarget, NSObject)
KR_METHODS(SearchTarget) {
    cls.addMethod("changed:", &SearchTarget::changed);
    cls.addMethod("canceled:", &SearchTarget::canceled);
}
}  // namespace searchtest
