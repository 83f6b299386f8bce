#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package, built and judged as Debian would: dpkg-buildpackage
# builds the source and binary packages from debian/ in build-deb/ (from a
# copy of the checkout's files, so that the checkout stays clean), lintian
# must find no tag at all, down to the pedantic ones (the experimental ones
# and the overrides are printed too), the AppStream file and the menu entry in the package
# must validate, and the package must install in a fresh Debian 12 root
# (scripts/fresh-root.sh), where /usr/games/cubefall --version must answer
# and /usr/games/cubefall-sim must show its help and play a tiny script as
# the package's own build of it does here. The install step needs root;
# --no-install skips it.
# Usage: scripts/check-package.sh [--no-install]
set -uo pipefail
cd "$(dirname "$0")/.."
install=1
[ "${1:-}" = --no-install ] && install=0
fail() { echo "check-package: FAIL: $*"; exit 1; }

bash scripts/install-deps.sh package || fail "the packaging tools could not be installed"

version=$(dpkg-parsechangelog -S Version) || fail "debian/changelog cannot be read"
out=build-deb
rm -rf "$out"
mkdir -p "$out/cubefall-$version"
# The files of the checkout as they are now, committed or not, without what
# git ignores (the build folders).
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done \
  | tar --null -T - -cf - | tar -xf - -C "$out/cubefall-$version" || fail "the checkout could not be copied to $out"

echo "check-package: dpkg-buildpackage -us -uc in $out/cubefall-$version"
(cd "$out/cubefall-$version" && DEB_BUILD_OPTIONS="parallel=${JOBS:-$(nproc)}" dpkg-buildpackage -us -uc) \
  >"$out/build.log" 2>&1 || { tail -n 30 "$out/build.log"; fail "dpkg-buildpackage failed (log: $out/build.log)"; }
arch=$(dpkg --print-architecture)
deb=$out/cubefall_${version}_${arch}.deb
changes=$out/cubefall_${version}_${arch}.changes
[ -f "$deb" ] && [ -f "$changes" ] || fail "dpkg-buildpackage made no $deb and $changes"
echo "check-package: built $deb ($(stat -c %s "$deb") bytes)"
dpkg-deb -c "$deb" | awk '{print "  " $NF}'

echo "check-package: lintian --pedantic on $changes (source and binary)"
lintian --pedantic --display-info --display-experimental --show-overrides --fail-on error,warning,info,pedantic \
  "$changes"
rc=$?
[ "$rc" -eq 0 ] || fail "lintian found tags (status $rc; lintian -i explains each)"
echo "check-package: ok: lintian found no error, warning, info or pedantic tag"

root=$out/root
dpkg-deb -x "$deb" "$root" || fail "$deb cannot be unpacked"
metainfo=$root/usr/share/metainfo/org.example.cubefall.metainfo.xml
appstreamcli validate --pedantic --no-net "$metainfo" || fail "the AppStream file does not validate"
desktop=$root/usr/share/applications/cubefall.desktop
desktop-file-validate "$desktop" || fail "the menu entry does not validate"
grep -qx 'Exec=/usr/games/cubefall --desktop' "$desktop" || fail "the menu entry starts $(grep '^Exec=' "$desktop")"
echo "check-package: ok: the AppStream file and the menu entry validate; the entry starts /usr/games/cubefall"

# What the package must hold beside the game: the replay tool that the game's
# --help and recordings name, the man pages of both, and the README.
for f in usr/games/cubefall usr/games/cubefall-sim usr/share/man/man6/cubefall.6.gz \
         usr/share/man/man6/cubefall-sim.6.gz usr/share/doc/cubefall/README.md.gz; do
  [ -f "$root/$f" ] || fail "the package has no /$f"
done
echo "check-package: ok: the package holds /usr/games/cubefall-sim, both man pages and /usr/share/doc/cubefall/README.md.gz"

[ "$install" -eq 1 ] || { echo "check-package: PASS (not installed: --no-install)"; exit 0; }
# The fresh root is a clone of the committed HEAD, which holds no package;
# /dev/shm is the one folder it shares with this machine.
hand=$(mktemp -d /dev/shm/cubefall-deb.XXXXXX) || fail "no folder in /dev/shm to hand the package over"
trap 'rm -rf "$hand"' EXIT
cp "$deb" "$hand/" || fail "the package could not be handed over"
# A tiny game for the installed cubefall-sim: a piece dropped, then Esc. The
# report it gives there must be the one the package's own build gives here.
printf '%s\n' '# cubefall-sim in a fresh root' 'seed 7' 'key 0 space' 'key 2000 esc' >"$hand/tiny.txt"
"$root/usr/games/cubefall-sim" "$hand/tiny.txt" >"$hand/tiny.expected"
[ $? -eq 1 ] && grep -qx 'state quit' "$hand/tiny.expected" \
  || fail "the package's cubefall-sim does not play the tiny script here (report: $(head -n 1 "$hand/tiny.expected"))"
chmod -R a+rwX "$hand"
echo "check-package: installing $(basename "$deb") in a fresh Debian 12 root"
log=$(mktemp)
bash scripts/fresh-root.sh "apt-get update -qq && apt-get install -y -qq --no-install-recommends $hand/$(basename "$deb") && \
  /usr/games/cubefall --version && /usr/games/cubefall-sim --help >$hand/sim-help.txt && \
  { /usr/games/cubefall-sim $hand/tiny.txt >$hand/tiny.report; echo \"cubefall-sim: tiny script: status \$?\"; }" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
# What the programs said is read from the root's whole log.
root_log=$(sed -n 's/^fresh-root: .* (log: \([^;]*\);.*/\1/p' "$log" | tail -n 1)
rm -f "$log"
[ -n "$root_log" ] && [ -f "$root_log" ] || fail "fresh-root.sh named no log (status $rc: was the root made?)"
said=$(grep -x 'cubefall .*' "$root_log" | head -n 1)
sim_said=$(grep -x 'cubefall-sim: tiny script: status [0-9]*' "$root_log" | head -n 1)
[ "$said" = "cubefall $version" ] || fail "the installed game did not say 'cubefall $version' but '${said:-nothing}' (fresh-root.sh exited $rc; log: $root_log)"
[ "$rc" -eq 0 ] || fail "installing in the fresh root failed (fresh-root.sh exited $rc; log: $root_log)"
echo "check-package: ok: installed in a fresh root, /usr/games/cubefall --version said 'cubefall $version'"
grep -q '^usage: cubefall-sim ' "$hand/sim-help.txt" 2>/dev/null \
  || fail "the installed cubefall-sim --help did not show its usage (it wrote: $(head -c 200 "$hand/sim-help.txt" 2>/dev/null))"
[ "$sim_said" = "cubefall-sim: tiny script: status 1" ] \
  || fail "the installed cubefall-sim ended the tiny script (a drop, then Esc) with ${sim_said:-no status}, not status 1"
cmp -s "$hand/tiny.expected" "$hand/tiny.report" \
  || { diff "$hand/tiny.expected" "$hand/tiny.report"; fail "the installed cubefall-sim reported the tiny script otherwise than the package's build here"; }
echo "check-package: ok: the installed /usr/games/cubefall-sim showed its help and played the tiny script as the build does"
echo "check-package: PASS ($deb)"
