#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there:
# the user programs in bin/ and nothing else, a manual page for each that
# renders without warnings and names every option of the program's --help,
# a valid desktop entry, the copyright file and the metainfo, and the icon
# at each size.
#   install_tree.sh BUILD_DIR
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LC_ALL=C
fail=0
problem() { echo "install: $*"; fail=1; }

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "install: cmake --install failed"; exit 1; }

# Everything installed must be one of these (the replayer library, its
# header and its pkg-config file included).
allowed() {
  case $1 in
    bin/florisong | bin/qblrender | bin/qblscore | bin/qblplay) return 0 ;;
    share/applications/florisong.desktop) return 0 ;;
    share/icons/hicolor/48x48/apps/florisong.png) return 0 ;;
    share/icons/hicolor/128x128/apps/florisong.png) return 0 ;;
    share/icons/hicolor/256x256/apps/florisong.png) return 0 ;;
    share/man/man[1-9]/*.[1-9].gz) return 0 ;;
    share/metainfo/org.florisong.florisong.metainfo.xml) return 0 ;;
    share/doc/florisong/copyright | share/doc/florisong/changelog.Debian.gz) return 0 ;;
    share/doc/lib*/copyright | share/doc/lib*/changelog.Debian.gz) return 0 ;;
    share/lintian/overrides/florisong | share/lintian/overrides/lib*) return 0 ;;
    lib*/lib*.a | lib*/lib*.so* | lib*/pkgconfig/*.pc | include/*) return 0 ;;
  esac
  return 1
}
while IFS= read -r f; do
  allowed "$f" || problem "unexpected file $f"
done < <(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)

for f in bin/florisong bin/qblrender bin/qblscore share/applications/florisong.desktop \
  share/doc/florisong/copyright share/metainfo/org.florisong.florisong.metainfo.xml; do
  [ -e "$prefix/$f" ] || problem "missing $f"
done

# The options a --help lists: on each line that starts with an option, the
# names before the description (two spaces), cut at '=', '<' or a space.
help_options() {
  sed -n 's/^ *\(-[^ ].*\)$/\1/p' | sed 's/   *.*//' | tr ',' '\n' |
    sed 's/^ *//; s/[= <\[].*//' | grep -E '^--?[A-Za-z0-9][A-Za-z0-9-]*$' | sort -u
}

for prog in "$prefix"/bin/*; do
  name=$(basename "$prog")
  page=$(ls "$prefix"/share/man/man[1-9]/"$name".[1-9].gz 2>/dev/null | head -n 1)
  if [ -z "$page" ]; then problem "no manual page for $name"; continue; fi
  warnings=$(MANWIDTH=80 man -l --warnings "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || problem "$name's page: $warnings"
  text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
  help=$(timeout 10 "$prog" --help 2>&1); rc=$?
  [ $rc -eq 0 ] || problem "$name --help: exit status $rc"
  options=$(help_options <<<"$help")
  [ -n "$options" ] || problem "$name --help lists no options"
  for opt in $options; do
    # A long option stands alone; a short one may carry its value (-r640x480).
    if [[ $opt == --* ]]; then re="(^|[][ ,(|])$opt([^A-Za-z0-9-]|$)"; else re="(^|[][ ,(|])$opt"; fi
    grep -qE -- "$re" <<<"$text" || problem "$name's page does not mention $opt"
  done
  version=$(timeout 10 "$prog" --version 2>&1); rc=$?
  [[ $rc -eq 0 && $version == "$name "[0-9]* ]] || problem "$name --version: status $rc, output: $version"
done

desktop=$prefix/share/applications/florisong.desktop
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$desktop" 2>&1) || problem "desktop entry: $out"
fi
exec_prog=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$exec_prog" ] || problem "the desktop entry runs $exec_prog, which is not installed"

# Each icon: its size, a transparent corner and an opaque yellow centre
# (the flower's head).
if command -v convert >/dev/null; then
  for size in 48 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/florisong.png
    [ -e "$icon" ] || { problem "missing the $size-pixel icon"; continue; }
    c=$((size / 2))
    got=$(convert "$icon" -format "%w %h %[fx:int(255*p{0,0}.a)] %[fx:int(255*p{$c,$c}.r)] %[fx:int(255*p{$c,$c}.g)] %[fx:int(255*p{$c,$c}.b)] %[fx:int(255*p{$c,$c}.a)]" info: 2>&1)
    [ "$got" = "$size $size 0 255 255 0 255" ] || problem "icon $size: size, corner alpha, centre rgba: $got"
  done
fi

[ $fail -eq 0 ] && echo "install: all passed"
exit $fail
