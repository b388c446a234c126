#!/usr/bin/env bash
# Builds the Debian packages from a build folder and checks them as the distribution would:
# lintian finds no error or warning, their dependencies resolve (simulated install), each
# holds its side's files (the workstation's no database client and no demo secrets), and the
# programs unpacked from them run, answer --help and --version, and find their parts.
#   package-test.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: package-test.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
version=$(sed -n 's/^project(karvo-pesagemdif VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
ws="$work/out/karvo-pesagemdif_${version}_amd64.deb"
db="$work/out/karvo-pesagemdif-db_${version}_all.deb"
demo="$work/out/karvo-pesagemdif-demo_${version}_all.deb"
for deb in "$ws" "$db" "$demo"; do [ -f "$deb" ] || { ls "$work/out" >&2; fail "no $(basename "$deb")"; }; done
echo "packages: $(cd "$work/out" && ls *.deb | tr '\n' ' ')"

if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 "$ws" "$db" "$demo" 2>/dev/null >"$work/lintian.log" || true
    if grep -E '^[EW]: ' "$work/lintian.log"; then fail "lintian reports errors or warnings"; fi
    echo "lintian: no error, no warning"
fi

# Dependencies: from the distribution's packages, resolvable by apt; the workstation needs no
# database client, the database side does.
depends=$(dpkg-deb -f "$ws" Depends)
echo "workstation depends: $depends"
for want in libqt6widgets6 libpq5 qt6-translations-l10n qt6-qpa-plugins fonts-dejavu-core; do
    grep -q "$want" <<<"$depends" || fail "karvo-pesagemdif lacks the dependency $want"
done
! grep -q "postgresql-client" <<<"$depends" || fail "the workstation package pulls in the database client"
grep -q "postgresql-client" <<<"$(dpkg-deb -f "$db" Depends)" || fail "karvo-pesagemdif-db lacks the PostgreSQL client"
[ -n "$(dpkg-deb -f "$ws" Description | sed -n '2p')" ] || fail "no extended description"
apt-get install --simulate --no-install-recommends "$ws" "$db" "$demo" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get --simulate cannot resolve the packages"; }
for p in karvo-pesagemdif karvo-pesagemdif-db karvo-pesagemdif-demo; do
    grep -q "^Inst $p " "$work/apt.log" || { cat "$work/apt.log" >&2; fail "apt-get --simulate would not install $p"; }
done

# File lists.
files() { dpkg-deb -c "$1" | awk '{print $6 ($7 == "->" ? " -> " $8 : "")}' | sed 's#^\./#/#'; }
has() {
    local deb=$1; shift
    files "$deb" >"$work/files"
    for want in "$@"; do grep -qxF "$want" "$work/files" || { cat "$work/files" >&2; fail "$(basename "$deb") lacks $want"; }; done
}
has "$ws" "/usr/bin/karvo-host -> ../lib/karvo/karvo-host" /usr/lib/karvo/karvo-host /usr/lib/karvo/libpesagemdif.so \
    /usr/bin/karvo-check /usr/bin/karvo-label /etc/xdg/karvo/pesagemdif.conf \
    /usr/share/karvo/sounds/ok.wav /usr/share/karvo/sounds/erro.wav \
    /usr/share/doc/karvo-pesagemdif/technician.md /usr/share/doc/karvo-pesagemdif/copyright \
    /usr/share/man/man1/karvo-host.1.gz /usr/share/man/man1/karvo-check.1.gz /usr/share/man/man1/karvo-label.1.gz \
    /usr/share/applications/karvo-host.desktop /usr/share/icons/hicolor/scalable/apps/karvo-host.svg
has "$db" /usr/bin/karvo-db-create /usr/bin/karvo-db-upgrade /usr/share/karvo/db/schema.sql /usr/share/karvo/db/routines.sql \
    /usr/share/karvo/db/roles.sql /usr/share/karvo/db/schema-version.sql /usr/share/karvo/db/upgrades/0002-scale-raw-capture.sql \
    /usr/share/karvo/db/scale-presets.sql /usr/share/man/man1/karvo-db-create.1.gz /usr/share/man/man1/karvo-db-upgrade.1.gz
has "$demo" /usr/share/karvo/demo/demo.sql /usr/share/karvo/demo/demo-settings.env /usr/share/karvo/demo/demo-roles.sql \
    /usr/lib/karvo/tools/scale_sim.py /usr/lib/karvo/tools/badge_sim.py /usr/lib/karvo/tools/service_sim.py \
    /usr/lib/karvo/tools/label_printer_sim.py /usr/lib/karvo/tools/simctl
for deb in "$ws" "$db"; do
    if files "$deb" | grep -E 'demo|_sim\.py'; then fail "$(basename "$deb") carries demo files"; fi
done
grep -qx "/etc/xdg/karvo/pesagemdif.conf" <(dpkg-deb --ctrl-tarfile "$ws" | tar -xO ./conffiles) || fail "the settings file is not a conffile"
# Every setting of the shipped settings file is commented out.
if dpkg-deb --fsys-tarfile "$ws" | tar -xO ./etc/xdg/karvo/pesagemdif.conf | grep -Ev '^\s*(#|$|\[)'; then
    fail "the shipped settings file sets something"
fi
# ... and names every setting the programs read, in its group.
shipped=$(dpkg-deb --fsys-tarfile "$ws" | tar -xO ./etc/xdg/karvo/pesagemdif.conf)
src=$(cd "$(dirname "$0")/../.." && pwd)/src
groups=$(grep -oE '^\[[a-z_]+\]' <<<"$shipped" | tr -d '[]' | paste -sd'|')
for key in $(grep -rhoE "\"(${groups}|delivery)/[a-z_]+\"" "$src" | tr -d '"' | sort -u); do
    awk -v group="[${key%%/*}]" -v line="#${key#*/}=" '
        /^\[/ { inside = ($0 == group) } inside && index($0, line) == 1 { found = 1 } END { exit !found }' \
        <<<"$shipped" || fail "the shipped settings file does not name ${key}"
done
grep -q '^Icon=karvo-host$' <(dpkg-deb --fsys-tarfile "$ws" | tar -xO ./usr/share/applications/karvo-host.desktop) \
    || fail "desktop entry does not name the packaged icon"

# The unpacked programs run, answer --help and --version, and find their parts.
root="$work/root"
for deb in "$ws" "$db" "$demo"; do dpkg-deb -x "$deb" "$root"; done
for cmd in karvo-host karvo-check karvo-label karvo-db-create karvo-db-upgrade; do
    env QT_QPA_PLATFORM=offscreen "$root/usr/bin/$cmd" --help >"$work/help" 2>&1 || { cat "$work/help" >&2; fail "$cmd --help"; }
    out=$(env QT_QPA_PLATFORM=offscreen "$root/usr/bin/$cmd" --version 2>&1) || { echo "$out" >&2; fail "$cmd --version"; }
    grep -q "^$cmd $version\b" <<<"$out" || { echo "$out" >&2; fail "$cmd --version does not say $version"; }
    # Its manual page is made from that help: NAME names the command.
    name=$(zcat "$root/usr/share/man/man1/$cmd.1.gz" | sed -n '/^\.SH NAME/{n;p;q}')
    [[ "$name" == "$cmd \\- "* ]] || fail "the manual page of $cmd names: $name"
done
out=$(env -u KARVO_SOUND_DIR QT_QPA_PLATFORM=offscreen "$root/usr/bin/karvo-host" --version 2>&1)
echo "$out"
grep -qF "module $root/usr/lib/karvo/libpesagemdif.so: entry points found" <<<"$out" || fail "the host did not find its module"
# The installed programs find the installed sounds (no setting names another folder).
grep -qxF "sounds $root/usr/share/karvo/sounds" <<<"$out" || fail "the packaged programs do not find the packaged sounds"
KARVO_CONNINFO="host=/nonexistent" "$root/usr/bin/karvo-db-upgrade" >"$work/upg.log" 2>&1 && fail "upgrade command ran without a database"
grep -q "cannot reach the database" "$work/upg.log" || { cat "$work/upg.log" >&2; fail "packaged upgrade command did not find its scripts"; }
if out=$("$root/usr/bin/karvo-check" --conninfo "host=/nonexistent connect_timeout=3" 2>&1); then fail "karvo-check passed without a database"; fi
grep -q "^FAIL database" <<<"$out" || { echo "$out" >&2; fail "karvo-check did not report the database"; }
"$root/usr/lib/karvo/tools/simctl" --help >/dev/null || fail "the packaged simctl does not run"
echo "package OK"
