#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as the distribution would:
# its dependencies resolve (simulated install), its files are where the package says, and
# the host unpacked from it runs and finds its module.
#   package-test.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: package-test.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no .deb produced"
echo "package: $(basename "$deb")"

# Dependencies: declared from the distribution's packages and resolvable by apt.
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for want in libqt6widgets6 libpq5 qt6-translations-l10n qt6-qpa-plugins; do
    grep -q "$want" <<<"$depends" || fail "Depends lacks $want"
done
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get --simulate cannot resolve the package"; }
grep -q "^Inst karvo-pesagemdif" "$work/apt.log" || { cat "$work/apt.log" >&2; fail "apt-get --simulate would not install the package"; }

# File list.
dpkg-deb -c "$deb" | awk '{print $6 ($7 == "->" ? " -> " $8 : "")}' | sed 's#^\./#/#' >"$work/files"
for want in \
    "/usr/bin/karvo-host -> ../lib/karvo/karvo-host" \
    /usr/lib/karvo/karvo-host /usr/lib/karvo/libpesagemdif.so /usr/bin/karvo-db-upgrade /usr/bin/karvo-check \
    /usr/share/karvo/db/schema.sql /usr/share/karvo/db/routines.sql /usr/share/karvo/db/roles.sql \
    /usr/share/karvo/db/schema-version.sql /usr/share/karvo/db/upgrades/0002-scale-raw-capture.sql \
    /usr/share/karvo/db/scale-presets.sql /usr/share/karvo/sounds/ok.wav /usr/share/karvo/sounds/erro.wav \
    /usr/share/doc/karvo-pesagemdif/technician.md /usr/share/doc/karvo-pesagemdif/operator.md \
    /usr/share/applications/karvo-host.desktop /usr/share/icons/hicolor/scalable/apps/karvo-host.svg; do
    grep -qxF "$want" "$work/files" || { cat "$work/files" >&2; fail "package lacks $want"; }
done
grep -q '^Icon=karvo-host$' <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/karvo-host.desktop) \
    || fail "desktop entry does not name the packaged icon"

# The unpacked host runs and finds its module next to itself.
dpkg-deb -x "$deb" "$work/root"
out=$(env -u KARVO_SOUND_DIR QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/karvo-host" --version 2>&1) || { echo "$out" >&2; fail "karvo-host --version"; }
echo "$out"
grep -q "^karvo-host [0-9]" <<<"$out" || fail "no version printed"
grep -qF "module $work/root/usr/lib/karvo/libpesagemdif.so: entry points found" <<<"$out" || fail "the host did not find its module"
# The installed programs find the installed sounds (no setting names another folder).
grep -qxF "sounds $work/root/usr/share/karvo/sounds" <<<"$out" || fail "the packaged programs do not find the packaged sounds"
# The packaged upgrade command finds its scripts.
KARVO_CONNINFO="host=/nonexistent" "$work/root/usr/bin/karvo-db-upgrade" >"$work/upg.log" 2>&1 && fail "upgrade command ran without a database"
grep -q "cannot reach the database" "$work/upg.log" || { cat "$work/upg.log" >&2; fail "packaged upgrade command did not find its scripts"; }
# The packaged check command runs and reports an unreachable database on its line.
if out=$("$work/root/usr/bin/karvo-check" --conninfo "host=/nonexistent connect_timeout=3" 2>&1); then fail "karvo-check passed without a database"; fi
grep -q "^FAIL database" <<<"$out" || { echo "$out" >&2; fail "karvo-check did not report the database"; }
echo "package OK"
