#!/usr/bin/env bash
# Checks the project on a machine that has nothing yet: makes a minimal
# Debian 12 root with debootstrap, clones this repository into a new user's
# home there, and runs the README's commands as that user: `make test`, then
# `make run` for a while under a virtual display (it must build nothing again
# and keep playing until stopped).
#
#   scripts/fresh_root.sh [ROOT]        ROOT defaults to /tmp/torvane-fresh-root
#
# Environment:
#   FRESH_MIRROR   the Debian mirror (http://deb.debian.org/debian)
#   FRESH_REV      what to clone (the commit checked out here)
#   FRESH_KEEP=1   reuse ROOT when it is already made (skips debootstrap), so a
#                  second run checks a clean clone on a root that has the packages
#   FRESH_RUN=0    skip `make run`
#   FRESH_ONLY=CMD run CMD in the clone instead of the README's commands, e.g.
#                  "make build && build/tests/torvane_unit_tests --gtest_filter=Surface*"
#
# Needs root (debootstrap and chroot); not part of `make test`. The log of the
# run is ROOT/home/player/fresh-root.log; the exit status is the commands'.
set -euo pipefail

root=${1:-/tmp/torvane-fresh-root}
mirror=${FRESH_MIRROR:-http://deb.debian.org/debian}
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
rev=${FRESH_REV:-$(git -C "$repo" rev-parse HEAD)}
user=player

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=FRESH_MIRROR,FRESH_REV,FRESH_KEEP,FRESH_RUN,FRESH_ONLY "$0" "$@"
fi

if ! command -v debootstrap >/dev/null 2>&1; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi

if [ "${FRESH_KEEP:-0}" = 1 ] && [ -x "$root/usr/bin/make" ]; then
  echo "fresh_root: reusing $root"
else
  if [ -e "$root" ]; then
    echo "fresh_root: $root exists; remove it or set FRESH_KEEP=1" >&2
    exit 1
  fi
  echo "fresh_root: debootstrap bookworm into $root"
  debootstrap --variant=minbase --include=git,make,ca-certificates,sudo bookworm "$root" "$mirror"
fi

mounted=()
unmount() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" || true; done
}
trap unmount EXIT
mount_in() {  # type-or-bind, source, target inside the root
  mkdir -p "$root$3"
  if [ "$1" = bind ]; then mount --bind "$2" "$root$3"; else mount -t "$1" "$2" "$root$3"; fi
  mounted+=("$root$3")
}
mount_in proc proc /proc
mount_in sysfs sysfs /sys
mount_in bind /dev /dev
mount_in devpts devpts /dev/pts
mount_in tmpfs tmpfs /dev/shm
cp /etc/resolv.conf "$root/etc/resolv.conf"
# sudo looks the machine's own name up.
grep -q "[[:space:]]$(hostname)\$" "$root/etc/hosts" 2>/dev/null ||
  echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts"

if ! chroot "$root" id "$user" >/dev/null 2>&1; then
  chroot "$root" useradd --create-home --shell /bin/bash "$user"
  echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
  chmod 0440 "$root/etc/sudoers.d/$user"
fi

# A clean clone of the commit, owned by the new user.
home=/home/$user
rm -rf "$root$home/torvane"
git clone --quiet --no-local --no-checkout "$repo" "$root$home/torvane"
git -C "$root$home/torvane" checkout --quiet --detach "$rev"
chroot "$root" chown -R "$user:$user" "$home/torvane"

commands=${FRESH_ONLY:-"make test"}
if [ -z "${FRESH_ONLY:-}" ] && [ "${FRESH_RUN:-1}" != 0 ]; then
  # `make run` plays until closed: 60 seconds of it under Xvfb, then the
  # timeout's own status 124 is the success.
  commands+=' && { timeout 60 xvfb-run -a make run; [ $? -eq 124 ]; }'
fi
log=$root$home/fresh-root.log
echo "fresh_root: running as $user in $home/torvane: $commands"
start=$(date +%s)
set +e
chroot "$root" su --login "$user" -c "cd torvane && ($commands)" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
echo "fresh_root: exit $status after $(($(date +%s) - start)) s (log: $log)" | tee -a "$log"
exit "$status"
