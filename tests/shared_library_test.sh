#!/bin/sh
# The shared store: its soname has the major version, it exports exactly
# the six operations under the version node VOK_CONF_0, it needs nothing
# but the C library, and a program linked with it loads it.  vokgetconf,
# which links the store statically, needs the C library alone too: it uses
# nothing of the C++ runtime.
# Usage: shared_library_test.sh LIBRARY PROGRAM VOKGETCONF
set -eu
# Ranges, case and sorting as the C locale has them, whatever the caller's
# (in tr_TR.UTF-8, [a-z] and case conversion do not treat i and I alike).
export LC_ALL=C
lib=$1
program=$2
tool=$3
fail() { echo "FAIL: $*"; exit 1; }
soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libvok_conf.so.0 ] || fail "soname $soname"
needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
[ "$needed" = "libc.so.6 " ] || fail "needs $needed"
exported=$(objdump -T "$lib" | awk '$2 == "g" && $NF != "VOK_CONF_0" { print $(NF-1), $NF }' | sort | tr '\n' ' ')
want="VOK_CONF_0 def_vok_conf VOK_CONF_0 find_vok_conf VOK_CONF_0 free_vok_conf VOK_CONF_0 get_vok_all VOK_CONF_0 get_vok_def VOK_CONF_0 read_vok_conf "
[ "$exported" = "$want" ] || fail "exports $exported"
readelf -d "$program" | grep -q 'NEEDED.*\[libvok_conf.so.0\]' || fail "the program does not load the shared library"
tool_needs=$(readelf -d "$tool" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
[ "$tool_needs" = "libc.so.6 " ] || fail "vokgetconf needs $tool_needs"
echo "libvok_conf.so.0 exports the six operations and needs only libc, as vokgetconf does"
