// NSNumber lives with NSValue.
#pragma once
#include "platform/Foundation/NSValue.h"
