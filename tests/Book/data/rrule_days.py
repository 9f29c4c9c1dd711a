#!/usr/bin/python3
# The days a recurrence rule yields, by python-dateutil's rrule: one day
# number (days since 2000-01-01) a line.
# Usage: rrule_days.py YYYYMMDD "RRULE text"
import datetime
import sys

from dateutil.rrule import rrulestr

start = datetime.datetime.strptime(sys.argv[1], "%Y%m%d")
epoch = datetime.datetime(2000, 1, 1)
for day in rrulestr(sys.argv[2], dtstart=start):
    print((day - epoch).days)
