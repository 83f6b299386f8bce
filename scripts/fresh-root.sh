#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs COMMAND in a freshly installed Debian 12, the way a player's new machine
# is: a minimal root (debootstrap --variant=minbase of bookworm, with only make,
# git and ca-certificates added) holding a clone of this checkout's committed
# HEAD in /root/project, where COMMAND runs as root with a clean environment.
# None of the build packages this machine has are there, so whatever the
# project needs it must install itself.
#
#   scripts/fresh-root.sh 'make play'     # no display there: builds, then the game's status 3
#   scripts/fresh-root.sh 'make test'
#
# The base root is made once per machine (a few minutes) and copied for every
# run, so each run starts fresh; the copy is removed afterwards. Its mirror is
# the one this machine's apt sources name. Settings:
#   CUBEFALL_FRESH_ROOT_DIR    where the base root, the runs and their logs go
#                              (default /var/tmp/cubefall-fresh-root)
#   CUBEFALL_FRESH_ROOT_KEEP=1 keep the run's root, to look inside it
# Prints the end of COMMAND's log, then one line with COMMAND's status and the
# log's path:  fresh-root: 'COMMAND' exited N (log: PATH; root removed)
# Exits with COMMAND's status; 125 when the root could not be made or entered.
# Needs root (debootstrap, mount and chroot do).
set -u
me=fresh-root
cant() { echo "$me: $*" >&2; exit 125; }

[ $# -eq 1 ] && [ -n "$1" ] || cant "usage: scripts/fresh-root.sh 'COMMAND'"
cmd=$1
[ "$(id -u)" -eq 0 ] || cant "needs root (debootstrap, mount and chroot do); run it with sudo"
src=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel 2>/dev/null) || cant "not inside the project's git checkout"
head=$(git -C "$src" rev-parse --verify 'HEAD^{commit}' 2>/dev/null) || cant "the checkout has no commit to clone"

# Absolute, so that what is mounted in a run's root is found by its path.
dir=$(realpath -m "${CUBEFALL_FRESH_ROOT_DIR:-/var/tmp/cubefall-fresh-root}") || cant "no such folder for the roots"
base=$dir/base
mkdir -p "$dir" || cant "cannot make $dir"

# The mirror of this machine's own Debian: the bookworm entry of its deb822
# sources, else the first line of sources.list, else Debian's own.
mirror() {
  local m
  m=$(awk '/^[[:space:]]*$/ { uri = ""; suites = ""; next }
           /^URIs:/ { uri = $2 } /^Suites:/ { suites = $0 }
           uri != "" && suites ~ /[[:space:]]bookworm([[:space:]]|$)/ { print uri; exit }' \
        /etc/apt/sources.list.d/*.sources 2>/dev/null)
  [ -n "$m" ] || m=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/) { print $i; exit } }' \
                       /etc/apt/sources.list 2>/dev/null)
  echo "${m:-http://deb.debian.org/debian}"
}

# Made once, under a lock so that two runs at once do not both make it, and
# in a folder of its own that is renamed into place only when complete.
{
  flock 9 || cant "cannot lock $dir/base.lock"
  if [ ! -f "$base/.complete" ]; then
    if ! command -v debootstrap >/dev/null; then
      echo "$me: installing debootstrap"
      { DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap; } >/dev/null 2>&1 \
        || cant "debootstrap is missing and could not be installed"
    fi
    m=$(mirror)
    echo "$me: making the base root in $base from $m (once per machine, a few minutes)"
    rm -rf --one-file-system "$base" "$base.new"
    debootstrap --variant=minbase --include=make,git,ca-certificates bookworm "$base.new" "$m" \
      >"$dir/debootstrap.log" 2>&1 || cant "debootstrap failed; see $dir/debootstrap.log"
    touch "$base.new/.complete" && mv "$base.new" "$base" || cant "cannot put the base root in place at $base"
  fi
} 9>"$dir/base.lock"

run=$(mktemp -d "$dir/run.XXXXXX") || cant "cannot make a run's folder in $dir"
log=$run.log
mounted=()
# Whatever happens (COMMAND failing, Ctrl+C, a kill), the machine's /proc,
# /sys and /dev are let go, and only then is the run's copy removed: never
# while anything is still mounted inside it.
child=
cleanup() {
  local m
  if [ -n "$child" ]; then
    kill -TERM -- "-$child" 2>/dev/null
    wait "$child" 2>/dev/null
  fi
  for m in "${mounted[@]}"; do
    umount "$run/$m" 2>/dev/null || umount -l "$run/$m" || echo "$me: cannot unmount $run/$m" >&2
  done
  mounted=()
  if [ "${CUBEFALL_FRESH_ROOT_KEEP:-0}" = 1 ]; then
    where="root kept at $run"
  elif grep -qF " $run/" /proc/self/mountinfo; then
    where="root kept at $run: something is still mounted inside it"
  else
    rm -rf --one-file-system "$run"
    where="root removed"
  fi
}
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
finish() {
  local rc=$?
  cleanup
  echo "$me: '$cmd' exited $rc (log: $log; $where)"
  exit "$rc"
}
trap finish EXIT

cp -a "$base/." "$run/" || cant "cannot copy the base root to $run"
rm -f "$run/.complete"
cp /etc/resolv.conf "$run/etc/resolv.conf" 2>/dev/null
# This machine may reach the npm registry through a proxy whose certificate
# its own node trusts (NODE_EXTRA_CA_CERTS); a player's machine reaches it
# directly. The root gets the same trust, so that what differs from a
# player's machine is only what the project installs.
env_vars=(PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb)
[ -n "${CI+set}" ] && env_vars+=("CI=$CI")
if [ -n "${NODE_EXTRA_CA_CERTS:-}" ] && [ -r "$NODE_EXTRA_CA_CERTS" ]; then
  cp "$NODE_EXTRA_CA_CERTS" "$run/etc/fresh-root-extra-ca.pem" || cant "cannot copy $NODE_EXTRA_CA_CERTS into the root"
  env_vars+=(NODE_EXTRA_CA_CERTS=/etc/fresh-root-extra-ca.pem)
fi

git clone -q --no-checkout "$src" "$run/root/project" &&
  git -C "$run/root/project" -c advice.detachedHead=false checkout -q "$head" ||
  cant "cannot clone $src at $head"

for m in proc sys dev dev/pts dev/shm; do
  mount --bind "/$m" "$run/$m" || cant "cannot bind /$m into the root"
  mounted=("$m" "${mounted[@]}")
done

echo "$me: '$cmd' in a fresh Debian 12 root at $run, on a clone of $(git -C "$src" log -1 --format='%h %s' "$head")"
echo "$me: log: $log"
# In the background and waited for, so that a signal to this script is
# acted on at once instead of when COMMAND ends; in a session of its own, so
# that everything COMMAND started is ended with it.
setsid chroot "$run" env -i "${env_vars[@]}" bash -c 'cd /root/project || exit 125
eval "$1"' fresh-root "$cmd" </dev/null >"$log" 2>&1 &
child=$!
wait "$child"
rc=$?
child=
tail -n 15 "$log"
exit "$rc"
