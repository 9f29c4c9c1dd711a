#include "platform/Foundation/NSDocument.h"

KR_DEFINE_CLASS(NSDocument, NSObject)
