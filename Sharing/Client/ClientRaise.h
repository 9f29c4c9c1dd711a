#pragma once
// Programming errors of the sharing client: "<name> <class>.<method>" raised as
// an exception of that name.

[[noreturn]] void ClientRaise(const char* name, const char* className, const char* method);
