#!/usr/bin/env bash
# Builds the Debian package from a release build for /usr, unpacks it into
# a scratch root and checks that its files stand where Debian puts them.
# Usage: package_test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/build" >/dev/null
(cd "$work/build" && cpack -G DEB >/dev/null)
deb=$(ls "$work"/build/vokgetconf_*.deb)

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vokgetconf ] || { echo "package name"; exit 1; }
[ "$(field Section)" = hamradio ] || { echo "section: $(field Section)"; exit 1; }
field Depends | grep -q 'libc6 (>=' || { echo "depends: $(field Depends)"; exit 1; }
field Description | grep -q 'vok' || { echo "no description"; exit 1; }

root=$work/root
dpkg -x "$deb" "$root"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
for f in usr/bin/vokgetconf usr/include/vok_conf.h \
    "usr/lib/$multiarch/libvok_conf.a" "usr/lib/$multiarch/pkgconfig/vok_conf.pc" \
    "usr/lib/$multiarch/cmake/vok_conf/vok_confConfig.cmake" \
    usr/bin/vokcheckconf usr/share/man/man1/vokgetconf.1.gz usr/share/man/man1/vokcheckconf.1.gz usr/share/man/man5/vok.conf.5.gz \
    usr/share/bash-completion/completions/vokgetconf usr/share/doc/vokgetconf/vok.conf; do
    [ -f "$root/$f" ] || { echo "not in the package: /$f"; exit 1; }
done
[ "$("$root/usr/bin/vokgetconf" -d -f /dev/null | wc -l)" -eq 36 ] || { echo "packaged tool does not run"; exit 1; }
echo "package $(basename "$deb") is laid out as Debian expects"
