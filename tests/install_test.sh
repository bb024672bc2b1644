#!/usr/bin/env bash
# Installs the project into a scratch prefix, checks what lands where, and
# builds programs against the installed tree three ways: a C and a C++
# project with find_package(vok_conf), and plain cc with pkg-config.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
# Ranges, case and sorting as the C locale has them, whatever the caller's
# (in tr_TR.UTF-8, [a-z] and case conversion do not treat i and I alike).
export LC_ALL=C
build=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
prefix=/opt/vok

DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
root=$stage$prefix
for f in bin/vokgetconf include/vok_conf.h lib/libvok_conf.a lib/libvok_conf.so lib/libvok_conf.so.0 \
    lib/pkgconfig/vok_conf.pc \
    lib/cmake/vok_conf/vok_confConfig.cmake lib/cmake/vok_conf/vok_confConfigVersion.cmake \
    bin/vokcheckconf bin/voksetconf share/man/man1/vokgetconf.1.gz share/man/man1/vokcheckconf.1.gz \
    share/man/man1/voksetconf.1.gz share/man/man5/vok.conf.5.gz share/man/man3/vok_conf.3.gz \
    share/man/man3/read_vok_conf.3.gz share/man/man3/get_vok_all.3.gz \
    share/bash-completion/completions/vokgetconf share/bash-completion/completions/vokcheckconf \
    share/bash-completion/completions/voksetconf share/zsh/vendor-completions/_vokgetconf \
    share/doc/vokgetconf/vok.conf share/doc/vokgetconf/examples/vok.conf share/doc/vokgetconf/examples/print_values.c; do
    [ -f "$root/$f" ] || { echo "not installed: $f"; exit 1; }
done
for program in vokcheckconf voksetconf; do
    [ "$(readlink "$root/share/bash-completion/completions/$program")" = vokgetconf ] ||
        { echo "the completion of $program is not a link to that of vokgetconf"; exit 1; }
done
[ ! -e "$root/include/version.h" ] || { echo "version.h is the tool's own and stays private"; exit 1; }
[ ! -e "$stage/etc" ] || { echo "an install to a prefix wrote /etc"; exit 1; }

# The store must not need the C++ runtime: plain cc links it.  Its own
# objects refer to each other by C++ names, so only what no object of the
# archive defines counts.
lib=$root/lib/libvok_conf.a
if comm -23 <(nm -u "$lib" | awk 'NF { print $NF }' | sort -u) \
    <(nm --defined-only "$lib" | awk 'NF == 3 { print $3 }' | sort -u) | grep -E '^(_Z|__cxa_|__gxx_|_Unwind_)'; then
    echo "the store refers into the C++ runtime"
    exit 1
fi

conf=$src/tests/fixtures/repeated_keyword.conf
expect() {
    local want=$1
    shift
    local got
    got=$("$@")
    [ "$got" = "$want" ] || { printf 'from %s: got %q, want %q\n' "$*" "$got" "$want"; exit 1; }
}

cmake -S "$src/tests/consumers/c" -B "$work/c" -G Ninja -DCMAKE_PREFIX_PATH="$root" \
    -DEXAMPLE_SOURCE="$root/share/doc/vokgetconf/examples/print_values.c" >/dev/null
cmake -S "$src/tests/consumers/cxx" -B "$work/cxx" -G Ninja -DCMAKE_PREFIX_PATH="$root" >/dev/null
for lang in c cxx; do
    cmake --build "$work/$lang" >/dev/null
done
# The C program links as C, without libstdc++.
if ninja -C "$work/c" -t commands print_values | tail -n 1 | grep -q stdc++; then
    echo "a C consumer is made to link libstdc++"
    exit 1
fi
expect $'/srv/b\n/srv/a' "$work/c/print_values" data "$conf"
[[ $(readelf -d "$work/c/print_values_shared") == *"[libvok_conf.so.0]"* ]] || { echo "vok_conf_shared is not shared"; exit 1; }
expect $'/srv/b\n/srv/a' "$work/c/print_values_shared" data "$conf"
expect "/var/ax25/vok/mail/mail.in" "$work/c/print_values" impo "$conf"
expect "three" "$work/cxx/print_first" mess "$conf"

# The .pc names the prefix it was installed for, and its directories below
# it; the staged tree is found as a system root, and a copy of it moved
# elsewhere with --define-prefix.
grep -qx "prefix=$prefix" "$root/lib/pkgconfig/vok_conf.pc" &&
    grep -qx 'includedir=${prefix}/include' "$root/lib/pkgconfig/vok_conf.pc" ||
    { echo "the .pc does not name its directories below its prefix"; exit 1; }
cp -a "$root" "$work/moved"
moved_cflags=$(PKG_CONFIG_PATH=$work/moved/lib/pkgconfig pkg-config --define-prefix --cflags vok_conf)
[ "${moved_cflags% }" = "-I$work/moved/include" ] ||
    { echo "a moved tree is not found with pkg-config --define-prefix: $moved_cflags"; exit 1; }
export PKG_CONFIG_PATH=$root/lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=$stage
cc -Wall -Wextra -o "$work/pc_values" "$root/share/doc/vokgetconf/examples/print_values.c" $(pkg-config --cflags --libs vok_conf)
[[ $(readelf -d "$work/pc_values") == *"[libvok_conf.so.0]"* ]] || { echo "pkg-config does not link the shared library"; exit 1; }
LD_LIBRARY_PATH=$root/lib expect $'three\ntwo\none' "$work/pc_values" mess "$conf"

# man finds the library's pages of the tree.
[ "$(MANPATH=$root/share/man man -w 3 read_vok_conf)" = "$root/share/man/man3/read_vok_conf.3.gz" ] ||
    { echo "man 3 read_vok_conf does not find its page"; exit 1; }

expect "" "$root/bin/vokgetconf" -f "$conf"
echo "installed tree works"
