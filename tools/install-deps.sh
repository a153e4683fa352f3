#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing,
# and makes the ru_RU.UTF-8 locale the test command runs in (.ci/run).
# Usage: install-deps.sh [screenshot]   (screenshot: also what
# ui/screenshot/shoot.sh needs to remake docs/screenshot.png)
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-base-private-dev libgl-dev libglib2.0-dev
  qt6-qpa-plugins qt6-translations-l10n
  fonts-liberation2
  # The installed window's tests: a display, a desktop's session bus (and
  # the X11 autolaunch that desktops have, which the tests must not meet),
  # its file-type lookups, and clicks.
  xvfb xauth x11-utils dbus-x11 xdg-utils xdotool
  desktop-file-utils appstream man-db dpkg-dev bash-completion lintian
  # The locales the tests run in and make (localedef's sources).
  locales
)
if [ "${1:-}" = screenshot ]; then
  packages+=(imagemagick)  # import grabs the Xvfb screen, convert strips the PNG
fi

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
# Another apt-get or an unattended upgrade may hold dpkg's lock: apt waits for
# it (DPkg::Lock::Timeout), saying so, as long as this script waits for the
# package lists' lock, for which apt has no wait of its own.
lock_wait=600
apt_get=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=$lock_wait)

# apt-get update, tried again every 5 s while another process holds the
# lists' lock (its message read in English).
update_lists() {
  local waited=0 out
  until out=$($sudo env LC_ALL=C apt-get update -qq 2>&1); do
    if [[ $out != *"Could not get lock"* ]] || [ $waited -ge $lock_wait ]; then
      printf '%s\n' "$out" >&2
      return 1
    fi
    [ $waited -gt 0 ] || echo "Waiting: apt-get update: $(head -1 <<<"${out#E: }")"
    sleep 5
    waited=$((waited + 5))
  done
  [ -z "$out" ] || printf '%s\n' "$out"
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  update_lists
  "${apt_get[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi

# ru_RU.UTF-8, generated the Debian way: listed in /etc/locale.gen, which is
# also what each upgrade of the locales package generates again (a locale
# made with localedef alone would be gone after it). The locales generated
# already stay as they are.
ru_locale="ru_RU.UTF-8 UTF-8"
if ! locale -a 2>/dev/null | grep -qiE '^ru_RU\.utf-?8$'; then
  echo "Generating the locale ru_RU.UTF-8"
  if grep -qE "^[# ]*$ru_locale *\$" /etc/locale.gen 2>/dev/null; then
    $sudo sed -i -E "s/^[# ]*($ru_locale) *\$/\1/" /etc/locale.gen
  else
    echo "$ru_locale" | $sudo tee -a /etc/locale.gen >/dev/null
  fi
  $sudo locale-gen --keep-existing
  locale -a | grep -qiE '^ru_RU\.utf-?8$' || { echo "install-deps.sh: ru_RU.UTF-8 was not generated" >&2; exit 1; }
fi
