#!/usr/bin/env python3
"""The programs give an outside plug-in what it takes from them.

An export plug-in bundle's code links nothing of the program: every symbol it
leaves undefined must be defined by the program itself or by a shared library
the program loads. Read with binutils' nm and ldd, outside the program.
Usage: program_exports_test.py MODULE PROGRAM...
"""
import subprocess
import sys


def symbols(path, *flags):
    run = subprocess.run(["nm", "-D", *flags, path], capture_output=True, text=True)
    if run.returncode != 0 and "no symbols" not in run.stderr:
        raise SystemExit(f"nm cannot read {path}: {run.stderr.strip()}")
    out = run.stdout
    found = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2:
            found[parts[-1].split("@")[0]] = parts[-2]
    return found


def libraries(program):
    out = subprocess.run(["ldd", program], check=True, capture_output=True, text=True).stdout
    return [p.split("=>")[1].split("(")[0].strip() for p in out.splitlines()
            if "=>" in p and "/" in p.split("=>")[1]]


def main():
    module, programs = sys.argv[1], sys.argv[2:]
    needed = {name for name, kind in symbols(module, "--undefined-only").items() if kind == "U"}
    if not any(name.startswith("_Z") and "ExportPluginRegisterClass" in name for name in needed):
        print(f"{module} does not take the export host's registration from the program")
        return 1
    failed = 0
    for program in programs:
        defined = set(symbols(program, "--defined-only"))
        for library in libraries(program):
            defined |= set(symbols(library, "--defined-only"))
        missing = sorted(needed - defined)
        if missing:
            failed = 1
            print(f"{program} leaves {len(missing)} of the plug-in's symbols undefined, e.g.:")
            for name in missing[:8]:
                print("  " + subprocess.run(["c++filt", name], capture_output=True, text=True).stdout.strip())
    print(f"{len(needed)} symbols the plug-in takes, {len(programs)} programs read")
    return failed


if __name__ == "__main__":
    sys.exit(main())
