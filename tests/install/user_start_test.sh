#!/usr/bin/env bash
# The installed window started as the desktop entry starts it, under Xvfb:
# as an ordinary user (privileges dropped with setpriv) and as root, its files
# in the per-user folders, nothing in the working folder, a second start
# keeping the first start's settings and a hand edit; a file named on the
# command line opened. A portable copy still keeps its files beside itself.
# Each start must show the main window and no error box (a window with the
# program's title "Project1").
# Usage: user_start_test.sh BUILD_DIR
source "$(dirname "$0")/../support/test_lib.sh"
build=$1
chmod 755 "$work"

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: needs root to start the window as another user"
  exit 0
fi
user=umconvtest
id -u "$user" >/dev/null 2>&1 ||
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
uid=$(id -u "$user")
gid=$(id -g "$user")

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
entry="$work/root/usr/share/applications/com.example.umconv.desktop"
command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
program="$work/root/usr/bin/$command"
[ -x "$program" ] || fail "the desktop entry's command $command is not installed"

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -ac 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
at_exit "kill $xvfb_pid 2>/dev/null"
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(cat "$work/display")

# Ids of the top-level windows with the name and a window class, mapped or
# not (Qt's hidden helper windows have no class; one of them takes the
# program's name).
windows_named() {
  DISPLAY=$display LC_ALL=C.UTF-8 xwininfo -root -children |
    awk -v name="\"$1\": (\"" 'index($0, name) { print $1 }'
}
main_window_shown() {
  local id
  for id in $(windows_named 'Для Ортвил. '); do
    DISPLAY=$display xwininfo -id "$id" | grep -q 'Map State: IsViewable' && return 0
  done
  return 1
}
error_box_shown() { [ -n "$(windows_named Project1)" ]; }

# start AS HOME DIR PROGRAM [ARG] [UNTIL]: starts PROGRAM in DIR as AS (user
# or root) with a desktop session's environment, waits for the main window
# or an error box and then, when UNTIL names a file, for the text "[File]"
# in it; then ends it. Sets boxes to "error box" or "".
start() {
  local as=$1 home=$2 dir=$3 prog=$4 arg=${5:-} until=${6:-}
  local drop=()
  [ "$as" = user ] && drop=(setpriv --reuid="$uid" --regid="$gid" --clear-groups --)
  (cd "$dir" && exec "${drop[@]}" env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$display" \
     "$prog" ${arg:+"$arg"}) >"$work/out" 2>&1 &
  local pid=$! ok=
  for _ in $(seq 300); do
    if error_box_shown || main_window_shown; then ok=1; break; fi
    sleep 0.1
  done
  if [ -n "$until" ]; then
    for _ in $(seq 100); do grep -q '\[File\]' "$until" 2>/dev/null && break; sleep 0.1; done
  fi
  boxes=
  error_box_shown && boxes="error box"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The server lets the windows go a little after their program.
  for _ in $(seq 100); do
    [ -z "$(windows_named Project1)$(windows_named 'Для Ортвил. ')" ] && break
    sleep 0.05
  done
  [ -n "$ok" ] || { cat "$work/out"; fail "the window did not show ($prog in $dir)"; }
}

# A first start's settings file: "chek" and the two directive keys (the
# section names are Windows-1251 bytes).
divisible=$'\xe4\xe5\xeb\xe8\xec\xfb\xe5 \xe4\xe8\xf0\xe5\xea\xf2\xe8\xe2\xfb'
first_ini=$(printf '[Hemly]\r\nchek=1\r\n[%s]\r\ndel_direct=\r\n[\xed\xe5 %s]\r\nbuk_direct=\r\n' \
  "$divisible" "$divisible" | od -An -c)
bytes() { od -An -c "$1"; }
listing() { (cd "$1" && find . -mindepth 1 -printf '%P %u %m\n' | sort); }
new_home() {  # new_home NAME OWNER: an empty home folder
  mkdir -p "$work/$1" && chown "$2" "$work/$1" && chmod 755 "$work/$1"
}

mkdir -p "$work/progs"
printf 'N10X1000Y-500\r\n' >"$work/progs/prog.nc"
chmod -R a+rX "$work/progs"

for as in user root; do
  echo "== installed, as $as"
  owner=$user
  [ "$as" = root ] && owner=root
  home=$work/home-$as
  desk=$work/desk-$as
  new_home "home-$as" "$owner"
  new_home "desk-$as" "$owner"

  start "$as" "$home" "$desk" "$program"
  [ -z "$boxes" ] || fail "$as: first start showed an error box"
  [ "$(bytes "$home/.config/umconv/setting.ini")" = "$first_ini" ] || fail "$as: first start's settings file"
  [ -f "$home/.local/state/umconv/temp.txt" ] && [ ! -s "$home/.local/state/umconv/temp.txt" ] ||
    fail "$as: no empty work file"
  diff -u <(printf '%s\n' \
    ".config $owner 700" ".config/umconv $owner 700" ".config/umconv/setting.ini $owner 644" \
    ".local $owner 700" ".local/state $owner 700" ".local/state/umconv $owner 700" \
    ".local/state/umconv/temp.txt $owner 644") <(listing "$home") || fail "$as: per-user files"
  [ -z "$(ls -A "$desk")" ] || fail "$as: files created in the working folder: $(ls -A "$desk")"

  # A hand edit, then a second start with a file as "Open with" names it.
  ini=$home/.config/umconv/setting.ini
  sed -i 's/^del_direct=\r$/del_direct=XYZ\r/' "$ini"
  printf '[Font]\r\nsize=12\r\n' >>"$ini"
  { cat "$ini"; printf '[File]\r\npath=%s/progs/\r\n' "$work"; } >"$work/expected.ini"
  start "$as" "$home" "$desk" "$program" "$work/progs/prog.nc" "$ini"
  [ -z "$boxes" ] || fail "$as: second start showed an error box"
  cmp -s "$ini" "$work/expected.ini" ||
    { bytes "$ini"; fail "$as: second start lost the settings or did not store the opened file's folder"; }
  [ -z "$(ls -A "$desk")" ] || fail "$as: files created in the working folder on the second start"
done

echo "== installed, the settings folder cannot be made: the error box"
new_home home-bad "$user"
mkdir -p "$work/home-bad/.config" && touch "$work/home-bad/.config/umconv" && chown -R "$user" "$work/home-bad"
start user "$work/home-bad" "$work/desk-user" "$program"
[ "$boxes" = "error box" ] || fail "no error box when the settings folder is a file"

echo "== portable copy"
new_home portable "$user"
cp "$build/ui/Project1" "$work/portable/"
new_home home-portable "$user"
start user "$work/home-portable" "$work/portable" "$work/portable/Project1"
[ -z "$boxes" ] || fail "portable: first start showed an error box"
[ "$(bytes "$work/portable/setting.ini")" = "$first_ini" ] || fail "portable: settings file beside the program"
[ -f "$work/portable/temp.txt" ] && [ ! -s "$work/portable/temp.txt" ] || fail "portable: work file beside the program"
[ -z "$(ls -A "$work/home-portable")" ] || fail "portable: files in the home folder"
# Started from another folder: empty start-up files there, the program's
# own settings file in use.
new_home elsewhere "$user"
start user "$work/home-portable" "$work/elsewhere" "$work/portable/Project1"
[ -z "$boxes" ] || fail "portable from elsewhere showed an error box"
diff -u <(printf '%s\n' "setting.ini $user 644" "temp.txt $user 644") <(listing "$work/elsewhere") ||
  fail "portable: start-up files in the working folder"
[ ! -s "$work/elsewhere/setting.ini" ] && [ ! -s "$work/elsewhere/temp.txt" ] || fail "portable: start-up files not empty"
[ "$(bytes "$work/portable/setting.ini")" = "$first_ini" ] || fail "portable: settings file changed"
[ -z "$(ls -A "$work/home-portable")" ] || fail "portable: files in the home folder"
echo "user start ok"
