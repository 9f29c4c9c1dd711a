#include "Location/LocationMapMarker.h"

KR_DEFINE_CLASS(LocationMapMarker, NSObject)
KR_METHODS(LocationMapMarker) {}

LocationMapMarker::LocationMapMarker(NSPoint location, float radius, const Ref<NSString> &label, int type, int index)
    : mLocation(location), mMomentaryLocation(location), mLabel(label), mType(type), mIndex(index) {
    setRadius(radius);
}
