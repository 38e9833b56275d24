#!/bin/sh
# Checks that Windows programs and plug-ins import only DLLs that every Windows x64 has, and
# that each stays within its size budget.
# Usage: self_contained_test.sh <objdump for PE files> <file>...
set -u
objdump=$1
shift

# Windows' own system DLLs (lower case). A compiler runtime (libstdc++, libgcc, winpthread) or
# a library (zlib, libpng) DLL is missing on a user's machine unless shipped beside the file.
system_dlls=" advapi32.dll comctl32.dll comdlg32.dll crypt32.dll d2d1.dll dwmapi.dll dwrite.dll dxgi.dll
 gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll opengl32.dll rpcrt4.dll setupapi.dll
 shell32.dll shlwapi.dll user32.dll uxtheme.dll version.dll winhttp.dll wininet.dll winmm.dll
 winspool.drv ws2_32.dll wsock32.dll "
system_dlls=$(echo $system_dlls)
system_dlls=" $system_dlls "
max_bytes=$((25 * 1024 * 1024))

status=0
for file in "$@"; do
    [ -f "$file" ] || { echo "FAIL: $file is missing"; status=1; continue; }
    imports=$("$objdump" -p "$file" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)
    [ -n "$imports" ] || { echo "FAIL: $file: no import table found"; status=1; continue; }
    for dll in $imports; do
        case $system_dlls in
            *" $dll "*) ;;
            *) echo "FAIL: $file imports $dll, which is not part of Windows"; status=1 ;;
        esac
    done
    size=$(stat -c %s "$file")
    if [ "$size" -gt "$max_bytes" ]; then
        echo "FAIL: $file is $size bytes, over the $max_bytes byte budget"
        status=1
    fi
    echo "$file: $size bytes, imports $(echo $imports)"
done
exit $status
