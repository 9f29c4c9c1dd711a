#include "Publish/KRHPluginEllipsizerImpl.h"

KR_DEFINE_CLASS(KRHPluginEllipsizerImpl, Ellipsizer)
