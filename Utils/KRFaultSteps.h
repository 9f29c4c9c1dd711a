// Fault steps: the points on the upgrade road where a kill is tested.
//
// Each write, rename or move and each end of a database transaction on the
// road calls KRFaultStep() just before it acts. Two environment variables,
// read once at the first step, drive it:
//   KR_KILL_AT=n      the process sends itself SIGKILL at step n (counted
//                     from 1), before that step's action; a line
//                     "KR_KILL_AT: step n (<what>)" goes to stderr first.
//   KR_COUNT_STEPS=1  the steps are counted; at exit one line
//                     "KR_STEPS <count>" goes to stderr.
// With neither set a step costs one atomic load.
#pragma once

#include <cstdint>

void KRFaultStep(const char *what);

// The number of steps counted so far (0 when counting is off).
int64_t KRFaultStepCount();

// Reads the environment again and restarts the count. For a child process
// made by fork() that sets the variables itself, and for tests.
void KRFaultStepsReload();
