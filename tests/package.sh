#!/usr/bin/env bash
# The Debian packages as a distribution would take them: cpack builds them
# from the build tree, and each must hold its copyright file (the fonts'
# whole notice in it, word for word as the fonts ship it) and changelog,
# the libraries under the multiarch folder, compressed manual pages and
# icons, hardened binaries, Depends read by dpkg-shlibdeps; lintian must
# find no error or warning and appstreamcli must pass the metainfo, each
# when installed. Exits 77 (skipped) when cpack's Debian tools are missing.
#   tests/package.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -u
src=$1 build=$2 work=$3
for tool in cpack dpkg-deb dpkg-shlibdeps readelf; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
fail=0
problem() { echo "package: $*"; fail=1; }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
debs=("$work"/*.deb)
[ -e "${debs[0]}" ] || { echo "package: cpack made no package"; exit 1; }
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)

names=""
for deb in "${debs[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  names="$names $name"
  list=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
  for doc in copyright changelog.Debian.gz; do
    grep -qx "/usr/share/doc/$name/$doc" <<<"$list" || problem "$name lacks /usr/share/doc/$name/$doc"
  done
  grep -E '^/usr/lib/[^/]+$|^/usr/lib/pkgconfig/' <<<"$list" && problem "$name puts libraries outside /usr/lib/$multiarch"
  grep -E '^/usr/share/man/.*[^z]$' <<<"$list" | grep -v '/$' && problem "$name has uncompressed manual pages"
  [ -n "$(dpkg-deb -f "$deb" Description | sed -n '2p')" ] || problem "$name has no extended description"
done
for want in florisong libflorisong-replayer-dev; do
  [[ " $names " == *" $want "* ]] || problem "no package $want (made:$names)"
done

# The programs' package, unpacked: what it depends on and how it is built.
root=$work/root
dpkg-deb -x "$work"/florisong_*.deb "$root"
depends=$(dpkg-deb -f "$work"/florisong_*.deb Depends)
for lib in libsdl1.2debian libebur128-1 libc6 libstdc++6; do
  [[ $depends == *"$lib "* || $depends == *"$lib," || $depends == *"$lib" ]] || problem "Depends lacks $lib: $depends"
done
for prog in "$root"/usr/bin/*; do
  name=$(basename "$prog")
  readelf -h "$prog" | grep -q 'Type:.*DYN' || problem "$name is not position-independent"
  readelf -l "$prog" | grep -q GNU_RELRO || problem "$name has no read-only relocations"
  readelf -d "$prog" | grep -qE 'BIND_NOW|FLAGS.*NOW' || problem "$name does not bind at start"
  readelf -W --dyn-syms "$prog" | grep -q '__[a-z_]*_chk@' || problem "$name calls no fortified function"
  readelf -S "$prog" | grep -q '\.debug_info' && problem "$name is not stripped"
done
icon=$root/usr/share/icons/hicolor/256x256/apps/florisong.png
[ -f "$icon" ] && [ "$(stat -c %s "$icon")" -lt 16384 ] || problem "the 256-pixel icon is missing or not compressed"

# The fonts' notice in our copyright file is the fonts' own, word for word.
copyright=$root/usr/share/doc/florisong/copyright
fonts=/usr/share/doc/fonts-dejavu-core/copyright
if [ -f "$fonts" ]; then
  notice() { awk '/^License: bitstream-vera$/ { f = 1; next } f && /^ / { print; next } { f = 0 }' "$1"; }
  [ -n "$(notice "$fonts")" ] && diff <(notice "$fonts") <(notice "$copyright") >/dev/null ||
    problem "the copyright file's bitstream-vera text differs from $fonts"
fi
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
  problem "the copyright file is not in the machine-readable format"
for lic in Expat CC-BY-4.0 bitstream-vera; do
  grep -q "^License: $lic\$" "$copyright" || problem "the copyright file has no text of $lic"
done

if command -v lintian >/dev/null; then
  # Root gets a line of advice that is not about the packages.
  lintian --fail-on none "${debs[@]}" 2>&1 | grep -v 'running with root privileges' >"$work/lintian.txt"
  grep -E '^[EW]: ' "$work/lintian.txt" && problem "lintian reports errors or warnings"
else
  echo "package: lintian is not installed, not run"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >"$work/appstream.txt" 2>&1 ||
    { cat "$work/appstream.txt"; problem "appstreamcli validate fails"; }
else
  echo "package: appstreamcli is not installed, not run"
fi

[ $fail -eq 0 ] && echo "package: all passed"
exit $fail
