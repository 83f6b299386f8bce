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
# the package's own build of it does here. The table's package, cubefall-table,
# is built beside it and installed there too, and its server is started by
# hand as its systemd unit would start it (no systemd runs in the root), on a
# database in /tmp and a free port of loopback: it must answer /healthz,
# take a game sent with the installed `cubefall-table send`, with the score
# the package's cubefall-sim gives it here, show it on /, and open its watch
# link in the installed game's page. The install
# step needs root; --no-install skips it.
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
table_deb=$out/cubefall-table_${version}_${arch}.deb
[ -f "$deb" ] && [ -f "$table_deb" ] && [ -f "$changes" ] || fail "dpkg-buildpackage made no $deb, $table_deb and $changes"
for d in "$deb" "$table_deb"; do
  echo "check-package: built $d ($(stat -c %s "$d") bytes)"
  dpkg-deb -c "$d" | awk '{print "  " $NF}'
done

echo "check-package: lintian --pedantic on $changes (source and binary)"
# Shown with the overrides and why each is there; judged without them, since
# lintian counts an override it is asked to show as a tag found.
lintian --pedantic --display-info --display-experimental --show-overrides "$changes"
lintian --pedantic --display-info --display-experimental --fail-on error,warning,info,pedantic "$changes" >/dev/null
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

# The table's package: the server where its unit starts it, the worker and
# the game's page where the server looks for them, the unit, its options,
# the man page and the document on running a table; and none of it in the
# game's package.
table_root=$out/table-root
dpkg-deb -x "$table_deb" "$table_root" || fail "$table_deb cannot be unpacked"
for f in usr/bin/cubefall-table usr/libexec/cubefall-table/cubefall-table-worker lib/systemd/system/cubefall-table.service \
         etc/default/cubefall-table usr/share/man/man1/cubefall-table.1.gz \
         usr/share/cubefall-table/site/index.html usr/share/cubefall-table/site/cubefall.js \
         usr/share/cubefall-table/site/cubefall.wasm; do
  [ -f "$table_root/$f" ] || fail "the table's package has no /$f"
done
ls "$table_root"/usr/share/doc/cubefall-table/table.md* >/dev/null 2>&1 || fail "the table's package has no /usr/share/doc/cubefall-table/table.md"
unit=$table_root/lib/systemd/system/cubefall-table.service
grep -qx 'ExecStart=/usr/bin/cubefall-table serve --database /var/lib/cubefall-table/table.sqlite $OPTIONS' "$unit" \
  || fail "the unit starts $(grep '^ExecStart=' "$unit")"
for key in DynamicUser=yes StateDirectory=cubefall-table ProtectSystem=strict Restart=on-failure; do
  grep -qx "$key" "$unit" || fail "the unit has no $key"
done
dpkg-deb -c "$deb" | grep -q 'cubefall-table' && fail "the game's package holds the table's files"
echo "check-package: ok: the table's package holds /usr/bin/cubefall-table, its worker in /usr/libexec/cubefall-table, the game's page, its unit, options, man page and table.md"

[ "$install" -eq 1 ] || { echo "check-package: PASS (not installed: --no-install)"; exit 0; }
# The fresh root is a clone of the committed HEAD, which holds no package;
# /dev/shm is the one folder it shares with this machine.
hand=$(mktemp -d /dev/shm/cubefall-deb.XXXXXX) || fail "no folder in /dev/shm to hand the package over"
trap 'rm -rf "$hand"' EXIT
cp "$deb" "$table_deb" "$hand/" || fail "the packages could not be handed over"
# A tiny game for the installed cubefall-sim: a piece dropped, then Esc. The
# report it gives there must be the one the package's own build gives here.
printf '%s\n' '# cubefall-sim in a fresh root' 'seed 7' 'key 0 space' 'key 2000 esc' >"$hand/tiny.txt"
"$root/usr/games/cubefall-sim" "$hand/tiny.txt" >"$hand/tiny.expected"
[ $? -eq 1 ] && grep -qx 'state quit' "$hand/tiny.expected" \
  || fail "the package's cubefall-sim does not play the tiny script here (report: $(head -n 1 "$hand/tiny.expected"))"
# A game for the installed table: the first 200 keys of the ten-minute game
# of the benchmarks, then Esc; its score is what this build's cubefall-sim
# gives it.
{ printf '%s\n' '# cubefall, sent to the table in a fresh root' 'screen vga' 'seed 1' 'record 0'
  grep '^key ' bench/games/ten_minutes.txt | head -n 200
  echo "key $(grep '^key ' bench/games/ten_minutes.txt | sed -n 200p | awk '{print $2 + 500}') esc"
} >"$hand/game.txt" || fail "the game for the table could not be written"
"$root/usr/games/cubefall-sim" "$hand/game.txt" >"$hand/game.expected"
game_score=$(awk '$1 == "score" {print $2; exit}' "$hand/game.expected")
[ -n "$game_score" ] || fail "the package's cubefall-sim gave the table's game no score (report: $(head -n 3 "$hand/game.expected"))"
# What runs in the root: the server started as the unit starts it, with the
# options of /etc/default/cubefall-table, as an unprivileged user (the unit's
# is a dynamic one), on its own database and any free port.
cat >"$hand/table.sh" <<'ROOT'
set -u
hand=$(dirname "$0")
say() { echo "cubefall-table check: $*"; }
folder=$(mktemp -d /tmp/cubefall-table.XXXXXX) && chown nobody:nogroup "$folder" || { say "no folder for the database"; exit 1; }
. /etc/default/cubefall-table || { say "/etc/default/cubefall-table does not read"; exit 1; }
# shellcheck disable=SC2086 # OPTIONS is split into words, as systemd does
setpriv --reuid=nobody --regid=nogroup --clear-groups -- \
  /usr/bin/cubefall-table serve --database "$folder/table.sqlite" $OPTIONS --listen 127.0.0.1:0 2>"$folder/server.log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
url=
for _ in $(seq 600); do
  url=$(sed -n 's/^cubefall-table: serving on \(http:[^ ]*\) .*/\1/p' "$folder/server.log")
  [ -n "$url" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
[ -n "$url" ] || { say "awaited the server's 'serving on' line; it wrote: $(head -c 500 "$folder/server.log")"; exit 1; }
say "serving on $url"
hostport=${url#http://}; hostport=${hostport%/}
get() {  # the body (after the head) of GET $1, on a connection of bash's own
  exec 3<>"/dev/tcp/${hostport%:*}/${hostport##*:}" || return 1
  printf 'GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "$1" "$hostport" >&3
  cat <&3 | tr -d '\r' | sed '1,/^$/d'
  exec 3<&-
}
health=$(get /healthz)
say "healthz: $(printf '%s' "$health" | head -c 200 | tr '\n' ' ')"
sent=$(/usr/bin/cubefall-table send "$hand/game.txt" --to "$url" --name 'Fresh root')
say "send: $sent"
get / >"$folder/page.html"
grep -q 'Fresh root' "$folder/page.html" && say "the table's page shows the game"
get /games/1.txt | cmp -s - "$hand/game.txt" && say "the recording comes back as it was sent"
get '/play/?replay=/games/1.txt' | cmp -s - /usr/share/cubefall-table/site/index.html \
  && say "the game's watch link opens the installed page"
exit 0
ROOT
chmod -R a+rwX "$hand"
echo "check-package: installing $(basename "$deb") in a fresh Debian 12 root"
log=$(mktemp)
bash scripts/fresh-root.sh "apt-get update -qq && apt-get install -y -qq --no-install-recommends $hand/$(basename "$deb") \
  $hand/$(basename "$table_deb") && \
  /usr/games/cubefall --version && /usr/games/cubefall-sim --help >$hand/sim-help.txt && \
  { /usr/games/cubefall-sim $hand/tiny.txt >$hand/tiny.report; echo \"cubefall-sim: tiny script: status \$?\"; } && \
  /usr/bin/cubefall-table --version && bash $hand/table.sh" 2>&1 | tee "$log"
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
table_said=$(grep -x 'cubefall-table .*' "$root_log" | head -n 1)
[ "$table_said" = "cubefall-table $version" ] || fail "the installed server did not say 'cubefall-table $version' but '${table_said:-nothing}'"
grep -q '^cubefall-table check: serving on http://127\.0\.0\.1:' "$root_log" \
  || fail "the installed server did not start as its unit would (log: $root_log)"
grep -q '^cubefall-table check: healthz: .*ok' "$root_log" || fail "the installed server did not answer /healthz (log: $root_log)"
grep -qx "cubefall-table check: send: 201 id 1 score $game_score .*" "$root_log" \
  || fail "the installed server did not take the game with score $game_score: $(grep '^cubefall-table check: send:' "$root_log")"
for line in "the table's page shows the game" "the recording comes back as it was sent" "the game's watch link opens the installed page"; do
  grep -qxF "cubefall-table check: $line" "$root_log" || fail "in the root, not so: $line (log: $root_log)"
done
echo "check-package: ok: the installed cubefall-table served as its unit would, answered /healthz, took a game of score $game_score, showed it and served its page"
echo "check-package: PASS ($deb, $table_deb)"
