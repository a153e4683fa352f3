#!/usr/bin/env bash
# Run by hand, as root and with the network (ctest does not run it):
# tools/install-deps.sh on what a fresh Debian 12 machine has (no locales
# package, no ru_RU.UTF-8, no /etc/locale.gen, a package of the list missing)
# while another process holds a lock apt needs:
#   apt    another apt-get holds dpkg's frontend lock (the default)
#   lists  a process holds the package lists' lock, as a running update does
#   none   nobody
# The script must wait for the lock, install, and leave ru_RU.UTF-8 working.
# /etc, /usr and /var are overlays in a private mount namespace, their
# changes in a tmpfs: nothing of it reaches the machine.
# Usage: bash tests/install/install_deps_by_hand.sh [apt|lists|none]
set -euo pipefail
hold=${1:-apt}
script=${INSTALL_DEPS:-$(cd "$(dirname "$0")/../.." && pwd)/tools/install-deps.sh}  # INSTALL_DEPS: another one
[ "$(id -u)" -eq 0 ] || { echo "needs root" >&2; exit 2; }
if [ -z "${SCRATCH:-}" ]; then
  SCRATCH=$(mktemp -d)
  status=0
  SCRATCH=$SCRATCH unshare -m --propagation private bash "$0" "$hold" || status=$?
  rmdir "$SCRATCH"
  exit $status
fi
fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$SCRATCH
mount -t tmpfs -o size=2g tmpfs "$scratch"
c_utf8="$scratch/C.utf8"
cp -a /usr/lib/locale/C.utf8 "$c_utf8"
for d in etc usr var; do
  mkdir -p "$scratch/$d/upper" "$scratch/$d/work"
  mount -t overlay overlay -o "lowerdir=/$d,upperdir=$scratch/$d/upper,workdir=$scratch/$d/work" "/$d"
done

seconds=20
case $hold in
  apt) (sleep $seconds | apt-get remove bash-completion >/dev/null 2>&1 || true) & ;;
  lists) python3 -c 'import fcntl, sys, time
f = open("/var/lib/apt/lists/lock", "w"); fcntl.lockf(f, fcntl.LOCK_EX); time.sleep(int(sys.argv[1]))' $seconds & ;;
  none) seconds=0 ;;
  *) echo "usage: $0 [apt|lists|none]" >&2; exit 2 ;;
esac
sleep 2  # the holder has its lock

# The fresh machine: locales and xdotool not installed, no locale generated.
python3 - /var/lib/dpkg/status locales xdotool <<'PY'
import sys
path, gone = sys.argv[1], ["Package: %s\n" % name for name in sys.argv[2:]]
stanzas = open(path).read().split("\n\n")
open(path, "w").write("\n\n".join(s for s in stanzas if not any(s.startswith(g) for g in gone)))
PY
rm -f /var/lib/dpkg/info/locales.* /var/lib/dpkg/info/xdotool.* /etc/locale.gen
mount -t tmpfs tmpfs /usr/lib/locale
cp -a "$c_utf8" /usr/lib/locale/
! locale -a | grep -qi '^ru_RU' || fail "ru_RU is still there"

start=$(date +%s)
bash "$script" || fail "install-deps.sh failed"
took=$(($(date +%s) - start))
echo "install-deps.sh took $took s, the lock was held for $seconds s"
[ "$took" -ge $((seconds - 2)) ] || fail "install-deps.sh did not wait for the lock"
[ "$(dpkg-query -W -f='${Status}\n' locales xdotool | grep -c "install ok installed")" = 2 ] || fail "not installed"
[ "$(LC_ALL=ru_RU.UTF-8 locale decimal_point 2>/dev/null)" = "," ] || fail "no ru_RU.UTF-8"
grep -qx 'ru_RU.UTF-8 UTF-8' /etc/locale.gen || fail "ru_RU.UTF-8 is not in /etc/locale.gen"
# The next upgrade of the locales package generates what /etc/locale.gen lists.
/var/lib/dpkg/info/locales.postinst configure >/dev/null
[ "$(LC_ALL=ru_RU.UTF-8 locale decimal_point 2>/dev/null)" = "," ] || fail "ru_RU.UTF-8 gone after the package's configure"
bash "$script" >"$scratch/again" || fail "second run"
[ ! -s "$scratch/again" ] || fail "second run did something: $(cat "$scratch/again")"
echo "install-deps ok ($hold)"
