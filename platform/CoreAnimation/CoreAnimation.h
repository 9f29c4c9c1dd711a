// The layer kit: every header of platform/CoreAnimation.
#pragma once

#include "platform/CoreAnimation/CAAnimation.h"
#include "platform/CoreAnimation/CALayer.h"
#include "platform/CoreAnimation/CAOpenGLLayer.h"
#include "platform/CoreAnimation/CATextLayer.h"
#include "platform/CoreAnimation/CATransaction.h"
#include "platform/CoreAnimation/CATransform3D.h"
