# shellcheck shell=bash
# The Debian packages each part needs, in one place, and their installation.

# shellcheck disable=SC2034 # each list is read by the scripts that source this file
pakete_bau=(cmake ninja-build g++ libgtest-dev qt6-base-dev libxcb1-dev pkgconf qt6-translations-l10n fonts-liberation2)
pakete_x11=(xvfb xauth openbox xdotool x11-utils imagemagick fonts-liberation2)
pakete_medien=(dosfstools exfatprogs exfat-fuse ntfs-3g fusefat strace)
pakete_wine=(g++-mingw-w64-x86-64-posix wine64 googletest xvfb openbox xdotool imagemagick python3 strace)
pakete_paket=(cmake ninja-build g++ qt6-base-dev libxcb1-dev pkgconf g++-mingw-w64-x86-64-posix zip)
pakete_paket_test=(wine64 xvfb openbox xdotool unzip python3)
pakete_fuzz=(clang libclang-rt-14-dev)
pakete_lint=(shellcheck clang-format)

# Prints those of the Debian packages given that are not installed.
pakete_fehlend() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

# Installs the Debian packages given that are not installed yet (as root, through apt-get).
pakete_installieren() {
  local fehlend=()
  mapfile -t fehlend < <(pakete_fehlend "$@")
  [ ${#fehlend[@]} -eq 0 ] && return 0
  echo "Installing: ${fehlend[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "missing packages, and not root: ${fehlend[*]}" >&2; return 1; }
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${fehlend[@]}"
}
