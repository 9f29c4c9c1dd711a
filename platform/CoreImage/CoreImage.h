// The filter layer: CIImage, CIFilter, CIContext, CIVector, CIColor, CIKernel, CISampler.
#pragma once

#include "platform/CoreImage/CIContext.h"
#include "platform/CoreImage/CIFilter.h"
#include "platform/CoreImage/CIImage.h"
#include "platform/CoreImage/CIKernel.h"
#include "platform/CoreImage/CIVector.h"
