// Programs the store runs. None goes through a shell: argv[0] names the
// program (looked up in PATH when it holds no slash) and every other element
// reaches it as one argument, so nothing in them is interpreted, whatever
// they hold.
#pragma once
#include "platform/Foundation/NSString.h"

#include <sys/types.h>

#include <string>
#include <vector>

// Starts the program with its standard output on outputFd (-1: this
// process's own) and its standard input on /dev/null. Answers its process
// id, or -1 when it could not be started.
pid_t DBSpawnProgram(const std::vector<std::string> &argv, int outputFd);

// Runs the program to its end and answers its standard output as ASCII text
// (read in pieces of 512 bytes). When it cannot be started: logs "Error
// opening pipe: %@" with the program's name, beeps and answers nil.
Ref<NSString> DBExecuteCommand(const std::vector<std::string> &argv);
