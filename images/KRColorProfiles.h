// Working colour spaces and ICC profiles. Profiles travel as NSData holding
// the ICC bytes. The spaces are the drawing layer's named ones; the display
// (system) profile is sRGB until the window kit reports one.
#pragma once
#include "images/ImageUserData.h"
#include "platform/Graphics/CoreGraphics.h"

namespace KRColorProfiles {

// Cached spaces: the caller does not release them.
CGColorSpaceRef srgbColorSpace();
CGColorSpaceRef cameraRGBColorSpace();
CGColorSpaceRef adobe1988GamutColorSpace();
CGColorSpaceRef printerColorSpaceColorSpace();
CGColorSpaceRef currentMonitorColorSpace();
CGColorSpaceRef wideGamutColorSpace();
// A new space (the caller releases it): Adobe RGB (1998) primaries, linear.
CGColorSpaceRef linearAdobeRGBColorSpace();

Ref<NSData> colorProfileFromCGColorSpace(CGColorSpaceRef space);
Ref<NSData> systemProfile();
Ref<NSData> cameraRGBProfile();
// An independent copy of a profile, read and written again by the colour
// library; nil for nil or for bytes that are no ICC profile.
Ref<NSData> copyColorProfile(const Ref<NSData> &profile);
// Embeds the camera RGB profile into the image file in place of any profile
// it held (through a new file renamed over it, so a failure leaves the file
// as it was). False when there is no regular file at the path (a symbolic
// link is not followed) or its format takes no profile.
bool addCameraRGBColorProfileToImageAtPath(const Ref<NSString> &path);
bool canUseProfileAsDestination(const Ref<NSData> &profile);
// Whether the image codecs read and write embedded profiles: they all do here.
bool quickTimeSupportsColorProfiles();
// Whether a JPEG without a profile gets one from its EXIF colour items: always.
bool userPrefUseColorProfileEXIF();
bool profileIsScreenOnly(const Ref<NSData> &profile);
// The profile the EXIF colour items of a JPEG without one ask for (sRGB for
// ColorSpace 1); with alwaysReturnProfile the system profile when none.
Ref<NSData> createProfileHandleFromUserData(ImageUserData *userData, bool alwaysReturnProfile);
// A display profile from the EXIF gamma, white point and primaries; nil when
// an item is missing, wrongly sized or has a zero denominator.
Ref<NSData> createProfileFromUserDataComponents(ImageUserData *userData);

}  // namespace KRColorProfiles
