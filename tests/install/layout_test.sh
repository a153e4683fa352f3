#!/usr/bin/env bash
# What "cmake --install" lays down, with DESTDIR staging and with --prefix;
# the desktop entry and the metadata pass their validators; the manual pages
# render in any locale; every option "umconv --help" names is in the manual
# page's SYNOPSIS and OPTIONS, in the README's usage block (which is the
# SYNOPSIS) and in the bash completion, with its values.
# Usage: layout_test.sh BUILD_DIR
source "$(dirname "$0")/../support/test_lib.sh"
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

# Every path below the prefix, with its kind and a link's target.
expected_tree() {
  cat <<'TREE'
bin d
bin/umconv f 755
bin/umconv-gui l ../lib/umconv/Project1
lib d
lib/umconv d
lib/umconv/Project1 f 755
lib/umconv/installed f 644
share d
share/applications d
share/applications/com.example.umconv.desktop f 644
share/bash-completion d
share/bash-completion/completions d
share/bash-completion/completions/umconv f 644
share/doc d
share/doc/umconv d
share/doc/umconv/changelog.gz f 644
share/doc/umconv/copyright f 644
share/icons d
share/icons/hicolor d
TREE
  for size in 128 16 22 24 256 32 48 64; do
    printf 'share/icons/hicolor/%sx%s d\nshare/icons/hicolor/%sx%s/apps d\n' $size $size $size $size
    printf 'share/icons/hicolor/%sx%s/apps/com.example.umconv.png f 644\n' $size $size
  done
  cat <<'TREE'
share/icons/hicolor/scalable d
share/icons/hicolor/scalable/apps d
share/icons/hicolor/scalable/apps/com.example.umconv.svg f 644
share/man d
share/man/man1 d
share/man/man1/umconv-gui.1.gz f 644
share/man/man1/umconv.1.gz f 644
share/metainfo d
share/metainfo/com.example.umconv.metainfo.xml f 644
share/mime d
share/mime/packages d
share/mime/packages/com.example.umconv.xml f 644
TREE
}

tree_of() {
  (cd "$1" && find . -mindepth 1 -printf '%P %y\n' | LC_ALL=C sort | while read -r path kind; do
    case $kind in
      f) echo "$path f $(stat -c %a "$path")" ;;
      l) echo "$path l $(readlink "$path")" ;;
      *) echo "$path $kind" ;;
    esac
  done)
}

DESTDIR="$work/staged" cmake --install "$build" --prefix /usr >/dev/null
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for root in "$work/staged/usr" "$work/prefix"; do
  diff -u <(expected_tree | LC_ALL=C sort) <(tree_of "$root") || fail "installed tree under $root"
done
[ "$(find "$work/staged" -mindepth 1 -maxdepth 1)" = "$work/staged/usr" ] || fail "files outside the prefix"
# The link reaches the program, and the marker beside it is what makes it installed.
[ "$(readlink -f "$work/prefix/bin/umconv-gui")" = "$work/prefix/lib/umconv/Project1" ] || fail "umconv-gui link"
cmp -s "$work/prefix/lib/umconv/Project1" "$build/ui/Project1" || fail "installed Project1 differs from the built one"
cmp -s "$work/prefix/bin/umconv" "$build/cli/umconv" || fail "installed umconv differs from the built one"

share=$work/staged/usr/share
echo "== desktop-file-validate"
desktop-file-validate "$share/applications/com.example.umconv.desktop" || fail "desktop entry"
grep -qx 'Exec=umconv-gui %F' "$share/applications/com.example.umconv.desktop" || fail "Exec line"
grep -qx 'Icon=com.example.umconv' "$share/applications/com.example.umconv.desktop" || fail "Icon line"
grep -q '^Name\[ru\]=' "$share/applications/com.example.umconv.desktop" || fail "Russian name"
grep -q '^Comment\[ru\]=' "$share/applications/com.example.umconv.desktop" || fail "Russian comment"
# The entry claims the NC program types, not every text file: on a desktop
# with no other application for text files and no mimeapps.list it must not
# become theirs.
grep -qx 'MimeType=text/x-nc-program;text/x.gcode;' "$share/applications/com.example.umconv.desktop" ||
  fail "MimeType line: $(grep '^MimeType=' "$share/applications/com.example.umconv.desktop")"
mkdir -p "$work/desktop/applications" "$work/desktop/config"
cp "$share/applications/com.example.umconv.desktop" "$work/desktop/applications/"
update-desktop-database "$work/desktop/applications"
for type in text/plain text/x-nc-program; do
  default=$(env -i PATH="$work/staged/usr/bin:/usr/bin:/bin" HOME="$work/desktop" XDG_DATA_HOME="$work/desktop" \
    XDG_DATA_DIRS="$work/desktop" XDG_CONFIG_HOME="$work/desktop/config" XDG_CONFIG_DIRS="$work/desktop/config" \
    xdg-mime query default "$type")
  case $type in
    text/plain) [ -z "$default" ] || fail "the desktop's application for text files is $default" ;;
    *) [ "$default" = com.example.umconv.desktop ] || fail "the desktop's application for NC programs is '$default'" ;;
  esac
done
echo "== appstreamcli validate"
appstreamcli validate --no-net --pedantic "$share/metainfo/com.example.umconv.metainfo.xml" || fail "metainfo"
appstreamcli validate-tree --no-net --pedantic "$work/staged" || fail "metainfo with desktop entry and icon"
# The NC file type reads as XML the MIME database takes.
update-mime-database -V "$share/mime" >/dev/null 2>&1 || true
grep -q '^text/x-nc-program:\*\.cnc$' "$share/mime/globs" || fail "NC file type not in the MIME database"
# Each PNG is the size its folder says.
for png in "$share"/icons/hicolor/*x*/apps/com.example.umconv.png; do
  size=${png#"$share/icons/hicolor/"}; size=${size%%x*}
  got=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$got" = "${size}x${size}" ] || fail "$png is $got"
done

# The options as "umconv --help" lists them, one line each: its names, then
# its value ("--to mm|um", "-i, --in-place[=SUFFIX]", "-j, --jobs N").
heads=$("$build/cli/umconv" --help | sed -n 's/^ \{2,\}\(-.*\)$/\1/p' | sed 's/  .*$//')
[ "$(wc -l <<<"$heads")" -ge 15 ] || fail "umconv --help lists no options: $heads"
names_of() { grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' <<<"$1" | grep -oE -- '--?[a-z][a-z-]*'; }
value_of() { sed -E 's/^(-[a-z], )?--?[a-z][a-z-]*//; s/^[ []=?//; s/\]$//' <<<"$1"; }
options=$(while read -r head; do names_of "$head"; done <<<"$heads" | LC_ALL=C sort -u)
# A word is an option as a whole, not a piece of a longer one.
has_word() { grep -qE -- "(^|[^a-z-])$1([^a-z-]|\$)" <<<"$2"; }
man_text() { LC_ALL=C.UTF-8 MANWIDTH=$1 man -l "$2"; }

echo "== man -l"
# In every locale the page renders: man is given a UTF-8 one (the window's
# page is Russian, which the C locale's ASCII output cannot show).
for page in umconv umconv-gui; do
  text=$(man_text 80 "$share/man/man1/$page.1.gz" 2>"$work/man-warnings")
  [ ! -s "$work/man-warnings" ] || { cat "$work/man-warnings"; fail "$page.1 warnings"; }
  grep -q '^NAME' <<<"$text" || fail "$page.1 has no NAME"
  grep -qE "^ +$page +- " <<<"$text" || fail "$page.1 names another program"
done
page=$(man_text 200 "$share/man/man1/umconv.1.gz")
described=$(sed -n '/^OPTIONS/,/^EXIT STATUS/p' <<<"$page")
synopsis=$(sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' <<<"$page" | sed '1d; $d' | tr -s ' \n' '  ' | sed 's/^ //; s/ $//')
for option in $options; do
  has_word "$option" "$described" || fail "umconv.1 OPTIONS does not describe $option"
done
while read -r head; do
  found=
  for name in $(names_of "$head"); do has_word "$name" "$synopsis" && found=1; done
  [ -n "$found" ] || fail "umconv.1 SYNOPSIS leaves out $head: $synopsis"
done <<<"$heads"
# The README's usage block, below its umconv heading, is the SYNOPSIS.
readme=$(awk '/^## `umconv`/ { on = 1; next } on && /^    / { print; seen = 1; next } on && seen { exit }' \
  "$source_dir/README.md" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//')
[ "$readme" = "$synopsis" ] || fail "README's usage block is not the SYNOPSIS:
  README:   $readme
  SYNOPSIS: $synopsis"
grep -q '\.config/umconv/setting\.ini' <<<"$(man_text 200 "$share/man/man1/umconv-gui.1.gz")" ||
  fail "umconv-gui.1 does not say where the settings are"

echo "== bash completion"
# complete_words LINE: the words completing LINE, in a folder holding a.nc,
# b.ini and the folder d. The words are split as readline splits them,
# "=" a word of its own.
mkdir -p "$work/completing/d" && touch "$work/completing/a.nc" "$work/completing/b.ini"
complete_words() {
  (cd "$work/completing" && bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    read -ra COMP_WORDS <<<"${2//=/ = }"
    [[ $2 == *[\ =] ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE=$2; COMP_POINT=${#COMP_LINE}
    _umconv umconv "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}"' _ "$share/bash-completion/completions/umconv" "$1") | LC_ALL=C sort -u
}
[ -f /usr/share/bash-completion/bash_completion ] || fail "bash-completion is not installed"
# Every name, and "--name=" for a value that follows only an "=".
want=$(while read -r head; do
  names_of "$head"
  if [[ $head == *"[="* ]]; then names_of "$head" | grep -- '^--' | sed 's/$/=/'; fi
done <<<"$heads" | LC_ALL=C sort -u)
diff -u <(echo "$want") <(complete_words "umconv -") || fail "completion of options"
# A value --help spells out in words ("mm|um", "[=json]") completes to those
# words, behind a blank or an "=" as the option takes it.
while read -r head; do
  value=$(value_of "$head")
  [[ -n $value && $value != [A-Z]* ]] || continue
  name=$(names_of "$head" | tail -1)
  line="umconv $name "
  [[ $head == *"[="* ]] && line="umconv $name="
  diff -u <(tr '|' '\n' <<<"$value" | LC_ALL=C sort -u) <(complete_words "$line") || fail "completion of '$line'"
done <<<"$heads"
# The values named only in words of help, and what a value is not.
while IFS='|' read -r line words; do
  diff -u <(tr ' ' '\n' <<<"$words" | sed '/^$/d' | LC_ALL=C sort -u) <(complete_words "$line") ||
    fail "completion of '$line'"
done <<'CASES'
umconv --to=m|mm
umconv --encoding |auto cp1251 utf-8
umconv --factor 10|10 100 1000 10000
umconv --report |a.nc b.ini d
umconv --report=x|
umconv --in-place=|
umconv --settings |b.ini d
umconv --output-dir |d
umconv --rep|--report --report=
CASES
echo "layout ok"
