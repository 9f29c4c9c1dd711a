// Keys of the image-properties dictionaries (CGImageSourceCopyPropertiesAtIndex
// and CGImageDestinationAddImage) and of the source options.
#pragma once
#include "platform/Foundation/NSString.h"

// Top level
inline constexpr NSStringConstant kCGImagePropertyPixelWidth{"PixelWidth"};
inline constexpr NSStringConstant kCGImagePropertyPixelHeight{"PixelHeight"};
inline constexpr NSStringConstant kCGImagePropertyDepth{"Depth"};
inline constexpr NSStringConstant kCGImagePropertyOrientation{"Orientation"};
inline constexpr NSStringConstant kCGImagePropertyHasAlpha{"HasAlpha"};
inline constexpr NSStringConstant kCGImagePropertyColorModel{"ColorModel"};
inline constexpr NSStringConstant kCGImagePropertyProfileName{"ProfileName"};
inline constexpr NSStringConstant kCGImagePropertyTIFFDictionary{"{TIFF}"};
inline constexpr NSStringConstant kCGImagePropertyExifDictionary{"{Exif}"};
inline constexpr NSStringConstant kCGImagePropertyGPSDictionary{"{GPS}"};
inline constexpr NSStringConstant kCGImagePropertyRawDictionary{"{Raw}"};
inline constexpr NSStringConstant kCGImagePropertyIPTCDictionary{"{IPTC}"};

// {TIFF}
inline constexpr NSStringConstant kCGImagePropertyTIFFMake{"Make"};
inline constexpr NSStringConstant kCGImagePropertyTIFFModel{"Model"};
inline constexpr NSStringConstant kCGImagePropertyTIFFSoftware{"Software"};
inline constexpr NSStringConstant kCGImagePropertyTIFFDateTime{"DateTime"};
inline constexpr NSStringConstant kCGImagePropertyTIFFOrientation{"Orientation"};
// 1 none, 5 LZW (the destinations write these two).
inline constexpr NSStringConstant kCGImagePropertyTIFFCompression{"Compression"};

// {Exif}
inline constexpr NSStringConstant kCGImagePropertyExifDateTimeOriginal{"DateTimeOriginal"};
inline constexpr NSStringConstant kCGImagePropertyExifDateTimeDigitized{"DateTimeDigitized"};
inline constexpr NSStringConstant kCGImagePropertyExifExposureProgram{"ExposureProgram"};
inline constexpr NSStringConstant kCGImagePropertyExifISOSpeedRatings{"ISOSpeedRatings"};
inline constexpr NSStringConstant kCGImagePropertyExifExposureTime{"ExposureTime"};
inline constexpr NSStringConstant kCGImagePropertyExifShutterSpeedValue{"ShutterSpeedValue"};
inline constexpr NSStringConstant kCGImagePropertyExifApertureValue{"ApertureValue"};
inline constexpr NSStringConstant kCGImagePropertyExifFNumber{"FNumber"};
inline constexpr NSStringConstant kCGImagePropertyExifBrightnessValue{"BrightnessValue"};
inline constexpr NSStringConstant kCGImagePropertyExifExposureBiasValue{"ExposureBiasValue"};
inline constexpr NSStringConstant kCGImagePropertyExifMaxApertureValue{"MaxApertureValue"};
inline constexpr NSStringConstant kCGImagePropertyExifSubjectDistance{"SubjectDistance"};
inline constexpr NSStringConstant kCGImagePropertyExifMeteringMode{"MeteringMode"};
inline constexpr NSStringConstant kCGImagePropertyExifLightSource{"LightSource"};
inline constexpr NSStringConstant kCGImagePropertyExifFlash{"Flash"};
inline constexpr NSStringConstant kCGImagePropertyExifFocalLength{"FocalLength"};
inline constexpr NSStringConstant kCGImagePropertyExifExposureIndex{"ExposureIndex"};
inline constexpr NSStringConstant kCGImagePropertyExifSensingMethod{"SensingMethod"};
inline constexpr NSStringConstant kCGImagePropertyExifColorSpace{"ColorSpace"};

// {GPS}
inline constexpr NSStringConstant kCGImagePropertyGPSLatitudeRef{"LatitudeRef"};
inline constexpr NSStringConstant kCGImagePropertyGPSLatitude{"Latitude"};
inline constexpr NSStringConstant kCGImagePropertyGPSLongitudeRef{"LongitudeRef"};
inline constexpr NSStringConstant kCGImagePropertyGPSLongitude{"Longitude"};
inline constexpr NSStringConstant kCGImagePropertyGPSAltitudeRef{"AltitudeRef"};
inline constexpr NSStringConstant kCGImagePropertyGPSAltitude{"Altitude"};

// {IPTC}
inline constexpr NSStringConstant kCGImagePropertyIPTCKeywords{"Keywords"};  // an array of texts
inline constexpr NSStringConstant kCGImagePropertyIPTCObjectName{"ObjectName"};
inline constexpr NSStringConstant kCGImagePropertyIPTCCaptionAbstract{"Caption/Abstract"};

// {Raw}: the neutral point of the decoded picture.
inline constexpr NSStringConstant kCGImagePropertyRawWX{"wx"};
inline constexpr NSStringConstant kCGImagePropertyRawWY{"wy"};

// Source options
inline constexpr NSStringConstant kCGImageSourceMaxDepth{"kCGImageSourceMaxDepth"};
inline constexpr NSStringConstant kCGImageSourceShouldCache{"kCGImageSourceShouldCache"};
inline constexpr NSStringConstant kCGImageSourceShouldUseMethodVersion{"kCGImageSourceShouldUseMethodVersion"};
inline constexpr NSStringConstant kCGImageSourceRawReconstructionDefaults{"kCGImageSourceRawReconstructionDefaults"};
inline constexpr NSStringConstant kCGImageSourceShouldExtendRaw{"kCGImageSourceShouldExtendRaw"};
inline constexpr NSStringConstant kCGImageSourceSubsampleFactor{"kCGImageSourceSubsampleFactor"};
inline constexpr NSStringConstant kCGImageSourceRawReconstructionOptions{"kCGImageSourceRawReconstructionOptions"};
inline constexpr NSStringConstant kCGImageSourceRawReconstructionMethodVersions{
    "kCGImageSourceRawReconstructionMethodVersions"};
inline constexpr NSStringConstant kCGImageSourceNeutral{"kCGImageSourceNeutral"};
inline constexpr NSStringConstant kCGImageSourceThumbnailMaxPixelSize{"kCGImageSourceThumbnailMaxPixelSize"};
inline constexpr NSStringConstant kCGImageSourceCreateThumbnailFromImageAlways{
    "kCGImageSourceCreateThumbnailFromImageAlways"};

// Destination options
inline constexpr NSStringConstant kCGImageDestinationLossyCompressionQuality{
    "kCGImageDestinationLossyCompressionQuality"};

// Type identifiers
inline constexpr NSStringConstant kUTTypeJPEG{"public.jpeg"};
inline constexpr NSStringConstant kUTTypePNG{"public.png"};
inline constexpr NSStringConstant kUTTypeTIFF{"public.tiff"};
inline constexpr NSStringConstant kUTTypeGIF{"com.compuserve.gif"};
inline constexpr NSStringConstant kUTTypeJPEG2000{"public.jpeg-2000"};
inline constexpr NSStringConstant kUTTypeBMP{"com.microsoft.bmp"};
inline constexpr NSStringConstant kUTTypeCameraRaw{"public.camera-raw-image"};
