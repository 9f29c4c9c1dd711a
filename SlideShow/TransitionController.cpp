#include "SlideShow/TransitionController.h"

KR_DEFINE_CLASS(TransitionController, NSObject)
