#!/bin/sh
# check_kernel_symbols.sh <nm> <level> <object files...>
# A level's kernel objects may define symbols only inside that level's namespace. Anything else
# (an inline function or template instantiation from a header, weak and shared by name) could be
# the copy the linker keeps for every caller, and run that level's instructions on a processor
# without them.
set -eu
nm_tool=$1
level=$2
shift 2
# Mangled, a namespace is its name's length then the name (6x86_64, 9x86_64_v4); instrumented
# builds add symbols of their own around mangled names (e.g. __odr_asan._ZN...). The exception
# personality's pointer is data the compiler adds to objects with unwind tables, no code.
mangled="${#level}${level}"
status=0
for object in "$@"; do
    stray=$("$nm_tool" -g --defined-only "$object" | awk '{ print $3 }' | grep -v -e "$mangled" -e '^DW\.ref\.__gxx_personality_v0$' || true)
    if [ -n "$stray" ]; then
        echo "$object defines symbols outside namespace $level:"
        echo "$stray"
        status=1
    fi
    if [ -z "$("$nm_tool" -g --defined-only "$object")" ]; then
        echo "$object defines nothing: not a kernel object?"
        status=1
    fi
done
exit $status
