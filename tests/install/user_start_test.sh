#!/usr/bin/env bash
# The installed window started as the desktop entry starts it, under Xvfb
# and a session bus as a desktop session has them: as an ordinary user
# (privileges dropped with setpriv) and as root, its files in the per-user
# folders, nothing in the working folder, a second start keeping the first
# start's settings and a hand edit; a file named on the command line opened;
# the word-processor start of a conversion never starting this program, even
# where the desktop makes it the application for text files. A portable copy
# still keeps its files beside itself. Each start must show the main window
# and no error box (a window with the program's title "Project1").
# Usage: user_start_test.sh BUILD_DIR
source "$(dirname "$0")/../support/test_lib.sh"
build=$1
chmod 755 "$work"

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: needs root to start the window as another user"
  exit 0
fi
user=umconvtest
made_user=
if ! id -u "$user" >/dev/null 2>&1; then
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
  made_user=1
fi
uid=$(id -u "$user")
gid=$(id -g "$user")

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
entry="$work/root/usr/share/applications/com.example.umconv.desktop"
command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
program="$work/root/usr/bin/$command"
[ -x "$program" ] || fail "the desktop entry's command $command is not installed"

# -noreset: an X server resets when its last client leaves, and drops the
# connections being set up meanwhile; with the checks below coming and going
# between the starts, a starting window would be one of them.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -ac -noreset 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
at_exit "kill $xvfb_pid 2>/dev/null"
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(cat "$work/display")
# The server answers before any window is started (under a loaded machine
# it may still be coming up when it names its display).
for _ in $(seq 100); do DISPLAY=$display xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$display xwininfo -root >/dev/null 2>&1 || fail "the X server at $display does not answer"

# A command prefix that runs what follows as the ordinary user.
as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups --)
# stop PID: ends a process and waits until it is gone.
stop() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
}

# A session bus and a runtime folder for each of the two, as a desktop
# session has them. Without a bus Qt's D-Bus client would have one started
# by X11 autolaunch where dbus-x11 is installed, which writes into the home
# folder. Each bus ends with the test.
declare -A bus
for as in user root; do
  runner=()
  [ "$as" = user ] && runner=("${as_user[@]}")
  mkdir -m 700 "$work/runtime-$as"
  [ "$as" = user ] && chown "$user" "$work/runtime-$as"
  out=$(cd / && "${runner[@]}" env -i PATH=/usr/bin:/bin dbus-daemon --session --fork --print-address=1 --print-pid=1) ||
    fail "no session bus for $as"
  bus[$as]=$(sed -n 1p <<<"$out")
  at_exit "stop $(sed -n 2p <<<"$out")"
done
# The user goes once nothing of theirs runs, when this test made them.
[ -n "$made_user" ] && at_exit "userdel $user"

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

# launch AS HOME DIR PROGRAM [ARG]: starts PROGRAM in DIR as AS (user or
# root) with a desktop session's environment (extra variables in the array
# session_extra) and waits for the main window or an error box. Sets pid.
session_extra=()
launch() {
  local as=$1 home=$2 dir=$3 prog=$4 arg=${5:-}
  local runner=()
  [ "$as" = user ] && runner=("${as_user[@]}")
  (cd "$dir" && exec "${runner[@]}" env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$display" \
     DBUS_SESSION_BUS_ADDRESS="${bus[$as]}" XDG_RUNTIME_DIR="$work/runtime-$as" "${session_extra[@]}" \
     "$prog" ${arg:+"$arg"}) >"$work/out" 2>&1 &
  pid=$!
  for _ in $(seq 300); do
    if error_box_shown || main_window_shown; then return 0; fi
    sleep 0.1
  done
  cat "$work/out"
  fail "the window did not show ($prog in $dir)"
}
# Ends the program launch started, and waits for its windows to go.
end_launched() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The server lets the windows go a little after their program; the next
  # start must not take them for its own.
  for _ in $(seq 400); do
    [ -z "$(windows_named Project1)$(windows_named 'Для Ортвил. ')" ] && return 0
    sleep 0.05
  done
  fail "the windows of an ended program stayed"
}

# start AS HOME DIR PROGRAM [ARG] [UNTIL]: launch, then, when UNTIL names a
# file, wait for the text "[File]" in it; then ends the program. Sets boxes
# to "error box" or "".
start() {
  local until=${6:-}
  launch "$@"
  if [ -n "$until" ]; then
    for _ in $(seq 100); do grep -q '\[File\]' "$until" 2>/dev/null && break; sleep 0.1; done
  fi
  boxes=
  error_box_shown && boxes="error box"
  end_launched
}

# A first start's settings file: "chek" and the two directive keys (the
# section names are Windows-1251 bytes).
divisible=$'\xe4\xe5\xeb\xe8\xec\xfb\xe5 \xe4\xe8\xf0\xe5\xea\xf2\xe8\xe2\xfb'
first_ini=$(printf '[Hemly]\r\nchek=1\r\n[%s]\r\ndel_direct=\r\n[\xed\xe5 %s]\r\nbuk_direct=\r\n' \
  "$divisible" "$divisible" | od -An -c)
# An installed copy's first start writes the usual letter lists.
installed_ini=$(printf '[Hemly]\r\nchek=1\r\n[%s]\r\ndel_direct=XYZIJKR\r\n[\xed\xe5 %s]\r\nbuk_direct=NGFSTMHDP\r\n' \
  "$divisible" "$divisible" | od -An -c)
bytes() { od -An -c "$1"; }
# In the C collation, as the lists it is compared with are written: a Russian
# one sorts ".config/umconv/setting.ini" before ".config".
listing() { (cd "$1" && find . -mindepth 1 -printf '%P %u %m\n' | LC_ALL=C sort); }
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
  [ "$(bytes "$home/.config/umconv/setting.ini")" = "$installed_ini" ] || fail "$as: first start's settings file"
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

echo "== installed: the word-processor start never starts this program"
# A desktop of the user's own, in scratch XDG folders: the installed entry,
# and an entry of a text viewer that notes the file it is given. A double
# click on the source pane, with "konv" and "word" set, converts and hands
# the work file to the word processor.
home=$work/home-desktop
new_home home-desktop "$user"
apps=$home/data/applications
mkdir -p "$apps" "$home/config/umconv" "$home/bin"
cp "$entry" "$apps/"
printf '#!/bin/sh\necho "$@" >>"%s"\n' "$home/viewed" >"$home/bin/viewer"
printf '[Desktop Entry]\nType=Application\nName=Viewer\nExec=%s %%f\nMimeType=text/plain;\n' "$home/bin/viewer" \
  >"$apps/viewer.desktop"
printf '[after conw]\r\nkonv=1\r\nword=1\r\n' >"$home/config/umconv/setting.ini"
chmod 755 "$home/bin/viewer"
chown -R "$user" "$home"
work_file=$home/.local/state/umconv/temp.txt
# default ENTRY: the desktop's application for text files.
default() { printf '[Default Applications]\ntext/plain=%s\n' "$1" >"$home/config/mimeapps.list"; }
runs() { grep -ac '^' "$home/viewed" 2>/dev/null || echo 0; }
counter() { od -An -c "$home/config/umconv/setting.ini" | tr -d ' \n'; }
# double_click: on the source pane, then waits until the run has counted itself.
double_click() {
  local window before
  window=$(windows_named 'Для Ортвил. ' | head -1)
  before=$(counter)
  # The two clicks go together: on a loaded machine a pause between them
  # may outlast the double-click time, and they would be two clicks.
  DISPLAY=$display xdotool mousemove --window "$window" 90 200 click --repeat 2 --delay 1 1
  for _ in $(seq 300); do [ "$(counter)" != "$before" ] && return 0; sleep 0.1; done
  fail "the double click converted nothing"
}
# The desktop's own lookup, with the installed commands on PATH as an
# installed package has them.
session_extra=(XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_DATA_DIRS="$work/root/usr/share"
  PATH="$work/root/usr/bin:/usr/bin:/bin")

default viewer.desktop
launch user "$home" "$work/desk-user" "$program"
double_click
for _ in $(seq 100); do [ "$(runs)" = 1 ] && break; sleep 0.1; done
[ "$(runs)" = 1 ] || fail "the desktop's application for text files was not started"
grep -qxF "$work_file" "$home/viewed" || fail "the viewer was given $(cat "$home/viewed"), not the work file"
! error_box_shown || fail "a box said the work file was not opened, though the viewer took it"
end_launched

default com.example.umconv.desktop
launch user "$home" "$work/desk-user" "$program"
double_click
# The second window would show within this wait.
sleep 3
shown=$(windows_named 'Для Ортвил. ' | wc -l)
# Nothing took the work file, and a box says so.
error_box_shown || told=no
for window in $(windows_named 'Для Ортвил. '); do
  other=$(DISPLAY=$display xdotool getwindowpid "$window" 2>/dev/null || true)
  [ -n "$other" ] && [ "$other" != "$pid" ] && kill "$other" 2>/dev/null
done
end_launched
[ "$shown" = 1 ] || fail "the word-processor start opened $((shown - 1)) more window(s) of this program"
[ "$(runs)" = 1 ] || fail "the viewer was started though it is not the default"
[ "${told:-}" != no ] || fail "no box said that no program opened the work file"

# With LibreOffice there, it is started, the default notwithstanding.
printf '#!/bin/sh\necho "$@" >>"%s"\n' "$home/written" >"$home/bin/libreoffice"
chmod 755 "$home/bin/libreoffice"
session_extra+=(PATH="$home/bin:$work/root/usr/bin:/usr/bin:/bin")
launch user "$home" "$work/desk-user" "$program"
double_click
for _ in $(seq 100); do [ -s "$home/written" ] && break; sleep 0.1; done
end_launched
[ "$(cat "$home/written" 2>/dev/null)" = "--writer $work_file" ] || fail "LibreOffice Writer was not started on the work file"
session_extra=()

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
