# The full render resized to the thumbnail's size by area averaging (OpenCV).
#   thumbnail_oracle.py dir w h tw th: dir/full.u8 (R, G, B, A rows) -> dir/expected.u8
import sys

import cv2
import numpy

d, w, h, tw, th = sys.argv[1], *map(int, sys.argv[2:6])
full = numpy.fromfile(d + '/full.u8', numpy.uint8).reshape(h, w, 4)
small = cv2.resize(full, (tw, th), interpolation=cv2.INTER_AREA)
small.tofile(d + '/expected.u8')
