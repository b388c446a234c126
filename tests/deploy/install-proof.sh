#!/usr/bin/env bash
# Does what a plant's technician does, unattended, in a clean Debian 12 root: builds the packages
# with the README's commands, installs them with apt-get, follows docs/technician.md's commands
# (the blocks marked "<!-- run: ... -->") on a PostgreSQL started in that root, configures a
# workstation through its settings file, runs karvo-check and karvo-db-upgrade --status, weighs
# one half with karvo-host under Xvfb against the simulators (badge reader and scale driven with
# simctl), upgrades a database built at the oldest schema, removes and purges the packages and
# lists what is left. Prints each step's outcome and stops at the first failure (exit 1).
#
#   tests/deploy/install-proof.sh [--build-dir DIR] [--keep]
#
# Needs root, debootstrap (installed when missing) and the Debian mirror. The debootstrap root
# and the downloaded packages are cached in $KARVO_PROOF_CACHE (default
# /var/cache/karvo-install-proof); each run works on a copy. --build-dir takes the packages from
# an existing build folder (default: build/package, configured and built as the README says);
# --keep leaves the root in place. Ports 19450-19457 and display :24 are used.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
cache=${KARVO_PROOF_CACHE:-/var/cache/karvo-install-proof}
build=$src/build/package
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build=$(cd "${2:?}" && pwd); shift 2 ;;
        --keep) keep=1; shift ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d;s/^# \{0,1\}//'; exit 0 ;;
        *) echo "install-proof: unknown option $1" >&2; exit 2 ;;
    esac
done
[ "$(id -u)" = 0 ] || { echo "install-proof: run it as root (chroot, mounts)" >&2; exit 2; }
display=:24
pgport=19450
started_all=$(date +%s)
work=$(mktemp -d /var/tmp/karvo-install-proof.XXXXXX)
chroot_dir=$work/root
log=$work/log
mkdir -p "$log"
pids=()

step_start=0
step() { step_start=$(date +%s); printf '%-64s ' "$1"; }
ok() { echo "OK   ($(( $(date +%s) - step_start )) s) ${1:-}"; }
fail() {
    echo "FAIL ${1:-}"
    [ $# -ge 2 ] && [ -f "$2" ] && sed 's/^/     | /' "$2" | tail -n 40
    exit 1
}
inside() { chroot "$chroot_dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
           DEBIAN_FRONTEND=noninteractive bash -c "$1"; }
as_operator() { inside "cd /home/operador && sudo -u operador -H env DISPLAY=$display $1"; }
psql_pg() { inside "sudo -u postgres psql -X -q -At -v ON_ERROR_STOP=1 $1"; }

cleanup() {
    local rc=$?
    set +e
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    # Whatever still runs inside the root (a station left open by a failed step).
    for proc in /proc/[0-9]*; do
        [ "$(readlink "$proc/root" 2>/dev/null)" = "$chroot_dir" ] && kill "${proc#/proc/}" 2>/dev/null
    done
    if [ -d "$chroot_dir/etc/postgresql" ]; then inside "pg_ctlcluster 15 main stop -m fast" >/dev/null 2>&1; fi
    for m in tmp/.X11-unix dev/shm dev/pts dev sys proc var/cache/apt/archives; do
        mountpoint -q "$chroot_dir/$m" && umount -l "$chroot_dir/$m"
    done
    if [ $keep = 0 ]; then rm -rf "$work"; else echo "install-proof: root kept in $chroot_dir"; fi
    echo "install-proof: $(( $(date +%s) - started_all )) s in all"
    exit $rc
}
trap cleanup EXIT

# Blocks of docs/technician.md marked "<!-- run: NAME -->", each as it stands in the guide.
guide_blocks() {
    awk -v name="$1" '
        $0 == "<!-- run: " name " -->" { want = 1; next }
        want && /^```/ && !inside { inside = 1; next }
        inside && /^```/ { inside = 0; want = 0; print "\036"; next }
        inside { print }' "$src/docs/technician.md"
}
run_guide() { # NAME HOW: runs each block of the guide named NAME; HOW "sh" or "sql:DB"
    local name=$1 how=$2 n=0 block
    while IFS= read -r -d $'\036' block; do
        block=${block#$'\n'}
        [ -n "${block//[[:space:]]/}" ] || continue
        n=$((n + 1))
        mkdir -p "$chroot_dir/var/tmp/guide"
        printf '%s\n' "$block" >"$chroot_dir/var/tmp/guide/$name-$n.txt"
        chmod a+r "$chroot_dir/var/tmp/guide/$name-$n.txt"
        if [ "$how" = sh ]; then
            inside "cd /root/pkgs && bash -e /var/tmp/guide/$name-$n.txt" >"$log/guide-$name-$n.log" 2>&1 || fail "block $n of \"$name\"" "$log/guide-$name-$n.log"
        else
            inside "sudo -u postgres psql -X -q -v ON_ERROR_STOP=1 -d ${how#sql:} -f /var/tmp/guide/$name-$n.txt" >"$log/guide-$name-$n.log" 2>&1 \
                || fail "block $n of \"$name\"" "$log/guide-$name-$n.log"
        fi
    done < <(guide_blocks "$name")
    [ $n -gt 0 ] || fail "the guide has no block \"$name\""
    guide_count=$n
}
# Starts a simulator of the demo package inside the root and waits for its ready line.
simulator() { # LOGNAME COMMAND...
    local name=$1; shift
    chroot "$chroot_dir" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root "$@" >"$log/$name.log" 2>&1 </dev/null &
    pids+=($!)
    for _ in $(seq 100); do grep -q " ready" "$log/$name.log" && return 0; sleep 0.1; done
    fail "$name did not start" "$log/$name.log"
}
simctl() { inside "/usr/lib/karvo/tools/simctl --scale-control 19452 --service-control 19454 --printer-control 19456 --badge-control 19457 $*"; }

echo "install-proof: work folder $work"

# --- 1. the packages, as the README builds them -------------------------------------------------
step "build the packages (README: package-only configure, build, cpack)"
if [ "$build" = "$src/build/package" ]; then
    (cd "$src" && cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVO_BUILD_TESTS=OFF \
        -DKARVO_BUILD_BENCH=OFF && cmake --build build/package -j "${KARVO_JOBS:-$(nproc)}") >"$log/build.log" 2>&1 \
        || fail "build" "$log/build.log"
fi
rm -f "$build"/karvo-pesagemdif*.deb
(cd "$build" && cpack -G DEB) >"$log/cpack.log" 2>&1 || fail "cpack" "$log/cpack.log"
debs=$(cd "$build" && ls karvo-pesagemdif*.deb | tr '\n' ' ')
[ "$(wc -w <<<"$debs")" = 3 ] || fail "expected three packages, got: $debs"
ok "$debs"

# --- 2. a clean Debian 12 root -----------------------------------------------------------------
step "Debian 12 root (debootstrap, cached in $cache)"
mkdir -p "$cache/archives/partial"
if [ ! -f "$cache/base/etc/debian_version" ]; then
    command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null
    rm -rf "$cache/base.new"
    debootstrap --variant=minbase bookworm "$cache/base.new" http://deb.debian.org/debian >"$log/debootstrap.log" 2>&1 \
        || fail "debootstrap" "$log/debootstrap.log"
    mv "$cache/base.new" "$cache/base"
    fresh="made"
else
    fresh="from the cache"
fi
cp -a "$cache/base" "$chroot_dir"
mount -t proc proc "$chroot_dir/proc"
mount -t sysfs -o ro sysfs "$chroot_dir/sys"
mount --bind /dev "$chroot_dir/dev"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$chroot_dir/dev/pts"
mount -t tmpfs tmpfs "$chroot_dir/dev/shm"
mount --bind "$cache/archives" "$chroot_dir/var/cache/apt/archives"
mkdir -p "$chroot_dir/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$chroot_dir/tmp/.X11-unix"
cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
printf '127.0.0.1 localhost %s\n' "$(hostname)" >"$chroot_dir/etc/hosts"
printf 'deb http://deb.debian.org/debian bookworm main\ndeb http://deb.debian.org/debian bookworm-updates main\ndeb http://deb.debian.org/debian-security bookworm-security main\n' \
    >"$chroot_dir/etc/apt/sources.list"
# The technician answers apt's questions with yes; services are started by hand here, not by
# the packages' scripts.
echo 'APT::Get::Assume-Yes "true";' >"$chroot_dir/etc/apt/apt.conf.d/90technician-says-yes"
printf '#!/bin/sh\nexit 101\n' >"$chroot_dir/usr/sbin/policy-rc.d"
chmod 755 "$chroot_dir/usr/sbin/policy-rc.d"
ok "$fresh: $(cat "$chroot_dir/etc/debian_version")"

step "apt-get update; PostgreSQL 15, sudo, python3, a font (server, tools, desktop)"
inside "apt-get update -qq && apt-get install -y -qq --no-install-recommends postgresql-15 sudo python3 procps fonts-dejavu-core" >"$log/apt-base.log" 2>&1 \
    || fail "apt-get" "$log/apt-base.log"
sed -i "s/^port = .*/port = $pgport/; s/^#\?listen_addresses = .*/listen_addresses = '127.0.0.1'/" "$chroot_dir/etc/postgresql/15/main/postgresql.conf"
inside "pg_ctlcluster 15 main start" >"$log/pg-start.log" 2>&1 || fail "PostgreSQL does not start" "$log/pg-start.log"
ok "$(psql_pg "-c 'SELECT version()'" | cut -d, -f1), port $pgport"

mkdir -p "$chroot_dir/root/pkgs"
for deb in $debs; do cp "$build/$deb" "$chroot_dir/root/pkgs/"; done

# --- 3. the plant database, as the guide says -----------------------------------------------------
step "guide, database server: install the -db package, karvo-db-create"
run_guide db-server sh; n=$guide_count
secret=$(tail -n1 "$log/guide-db-server-1.log")
[[ "$secret" =~ ^[A-Z0-9]{29}$ ]] || fail "the guide's commands did not print a secret" "$log/guide-db-server-1.log"
grep -q "plant schema created at version" "$log/guide-db-server-1.log" || fail "no plant schema" "$log/guide-db-server-1.log"
ok "$n block(s); what the commands said, apt's lines left out:"
grep -Ev '^(Reading|Building|The following|  |0 upgraded|[0-9]+ upgraded|Need to get|After this|Get:|debconf|Selecting|\(Reading|Preparing|Unpacking|Setting up)' \
    "$log/guide-db-server-1.log" | sed "s/$secret/<the secret>/; s/^/     | /"
inside "dpkg -s postgresql-client-15 >/dev/null" || fail "the -db package did not bring the PostgreSQL client"

step "guide: the company, a scale model, a workstation, an operator"
run_guide plant-sql sql:karvo; n=$guide_count
ok "$n SQL blocks run as written"
step "  the workstation's scale at this trial's simulator (127.0.0.1:19451)"
psql_pg "-d karvo -c \"UPDATE karvo_pcp.parametro_balanca_item SET ip = '127.0.0.1', ip_porta = 19451 WHERE id_parametro_balanca_item = 10\"" >/dev/null
ok

# --- 4. the workstation ---------------------------------------------------------------------------
step "guide, workstation: install the workstation package"
inside "cd /root/pkgs && apt-get install -y -qq ./karvo-pesagemdif_*_amd64.deb" >"$log/apt-ws.log" 2>&1 || fail "apt-get install" "$log/apt-ws.log"
inside "test -f /etc/xdg/karvo/pesagemdif.conf && karvo-host --version" >"$log/ws-version.log" 2>&1 || fail "karvo-host --version" "$log/ws-version.log"
ok "$(grep -m1 '^karvo-host ' "$log/ws-version.log"); module: $(grep -m1 '^module ' "$log/ws-version.log" | sed 's/.*: //')"

step "settings file: conninfo, role_password, client_name; chmod 640"
inside "groupadd -f operadores && (id operador >/dev/null 2>&1 || useradd -m -G operadores -s /bin/bash operador)"
conf=$chroot_dir/etc/xdg/karvo/pesagemdif.conf
sed -i "s|^#conninfo=\$|conninfo=host=127.0.0.1 port=$pgport dbname=karvo user=op1|; s|^#role_password=\$|role_password=$secret|; s|^#client_name=\$|client_name=DIF-03|" "$conf"
grep -q "^role_password=$secret" "$conf" && grep -q "^conninfo=" "$conf" && grep -q "^client_name=DIF-03" "$conf" || fail "the shipped file lacks the commented settings"
inside "chgrp operadores /etc/xdg/karvo/pesagemdif.conf && chmod 640 /etc/xdg/karvo/pesagemdif.conf"
inside "umask 077 && echo '127.0.0.1:$pgport:*:op1:op1-password-of-its-own' >/home/operador/.pgpass && chown operador: /home/operador/.pgpass"
ok "$(inside "stat -c '%A %U:%G' /etc/xdg/karvo/pesagemdif.conf")"

step "scale simulator (demo package) at 127.0.0.1:19451"
inside "cd /root/pkgs && apt-get install -y -qq ./karvo-pesagemdif-demo_*_all.deb" >"$log/apt-demo.log" 2>&1 || fail "apt-get install demo" "$log/apt-demo.log"
simulator scale_sim /usr/lib/karvo/tools/scale_sim.py --tcp 19451 --control 19452 --no-stdin
ok "$(grep -m1 ready "$log/scale_sim.log")"

step "karvo-check as the operator (no option: all from the settings file)"
as_operator "karvo-check" >"$log/check.log" 2>&1 || fail "karvo-check" "$log/check.log"
grep -q FAIL "$log/check.log" && fail "a line failed" "$log/check.log"
ok "$(grep -c '^OK' "$log/check.log") lines, all OK"
sed 's/^/     | /' "$log/check.log"

step "a settings file every user may read: its secret is refused"
chmod 644 "$conf"
as_operator "karvo-check" >"$log/check-644.log" 2>&1 && fail "karvo-check passed" "$log/check-644.log"
grep -q "can be read by every user" "$log/check-644.log" || fail "no word of the permissions" "$log/check-644.log"
chmod 640 "$conf"
ok "exit 1; $(grep -m1 -o 'can be read by every user.*secret is not used' "$log/check-644.log")"

step "karvo-db-upgrade --status"
inside "sudo -u postgres karvo-db-upgrade --status dbname=karvo" >"$log/status.log" 2>&1 || fail "status" "$log/status.log"
ok "$(cat "$log/status.log")"

# --- 5. one half weighed, on the demo day -------------------------------------------------------
step "guide: a demo database (demo package)"
run_guide demo sh; n=$guide_count
ok "$n block(s)"
step "simulators: service, label printer, badge reader"
demo_env=$chroot_dir/usr/share/karvo/demo/demo-settings.env
IFS='|' read -r user password <<<"$(psql_pg "-d karvo_demo -c \"SELECT usuario, senha FROM karvo_mat.integracao_api WHERE nome = 'ECOTRACE'\"")"
cnpj=$(psql_pg "-d karvo_demo -c \"SELECT regexp_replace(cgc, '[^0-9]', '', 'g') FROM karvo_fis.empresa WHERE codigo_empresa = 1\"")
simulator service_sim /usr/lib/karvo/tools/service_sim.py --port 19453 --control-port 19454 --email "$user" --password "$password" --cnpj "$cnpj"
mkdir -p "$chroot_dir/var/tmp/labels"
simulator label_printer_sim /usr/lib/karvo/tools/label_printer_sim.py --port 19455 --control 19456 --folder /var/tmp/labels
simulator badge_sim /usr/lib/karvo/tools/badge_sim.py --pty-link /var/tmp/karvo-reader --control 19457 --no-stdin
inside "chmod 666 \$(readlink -f /var/tmp/karvo-reader)"
psql_pg "-d karvo_demo" >/dev/null <<SQL
UPDATE karvo_pcp.parametro_balanca_item SET ip = '127.0.0.1', ip_porta = 19451 WHERE id_parametro_balanca_item = 1;
UPDATE karvo_pcp.parametro_balanca SET tipo_leitor = 'S', porta_leitor = '/var/tmp/karvo-reader', string_inicio_leitor = '',
       string_fim_leitor = E'\r\n' WHERE estacao = 'DEMO-DIF';
UPDATE karvo_pec.parametros SET porta_impressao_etq_abate = '127.0.0.1:19455' WHERE codigo_empresa = 1;
UPDATE karvo_mat.integracao_api SET url = regexp_replace(url, ':[0-9]+\$', ':19453') WHERE url LIKE 'http://127.0.0.1:%';
ALTER ROLE karvo_op PASSWORD 'demo-op-password';
SQL
inside "echo '127.0.0.1:$pgport:karvo_demo:karvo_op:demo-op-password' >>/home/operador/.pgpass"
ok

step "Xvfb $display"
if ! xdpyinfo -display "$display" >/dev/null 2>&1 && ! DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1; then
    Xvfb "$display" -screen 0 1920x1080x24 >"$log/xvfb.log" 2>&1 &
    pids+=($!)
    sleep 1
fi
DISPLAY=$display xdotool getdisplaygeometry >"$log/geometry" 2>&1 || fail "no display" "$log/geometry"
ok "$(cat "$log/geometry")"

step "karvo-host as the operator, workstation DEMO-DIF, weighs half 1139 A"
demo_secret=$(sed -n 's/^KARVO_ROLE_PASSWORD=//p' "$demo_env")
before=$(psql_pg "-d karvo_demo -c \"SELECT count(*) FROM karvo_pec.registro_abate WHERE cracha LIKE '1139%' AND data_pesagem_banda_a IS NOT NULL\"")
as_operator "ClientName=DEMO-DIF KARVO_ROLE_PASSWORD=$demo_secret karvo-host --conninfo 'host=127.0.0.1 port=$pgport dbname=karvo_demo user=karvo_op'" \
    >"$log/host.log" 2>&1 &
host_pid=$!
pids+=($host_pid)
for _ in $(seq 60); do DISPLAY=$display xdotool search --name "Pesagem DIF" >/dev/null 2>&1 && break; sleep 0.5; done
DISPLAY=$display xdotool search --name "Pesagem DIF" >/dev/null 2>&1 || fail "no station window" "$log/host.log"
sleep 1
DISPLAY=$display xdotool key alt+i
sleep 1.5
simctl badge 1139XXXXXXXXA >/dev/null
sleep 2
simctl scale load 245.5 >/dev/null
weighed=""
for _ in $(seq 40); do
    weighed=$(psql_pg "-d karvo_demo -c \"SELECT cp.peso1 FROM karvo_pec.registro_abate r JOIN karvo_pec.carcaca_pesagem cp ON cp.id_carcaca_pesagem = r.id_carcaca_pesagem JOIN karvo_pec.registro_abate_dif d ON d.id_registro_abate = r.id_registro_abate WHERE r.cracha LIKE '1139%' AND r.data_pesagem_banda_a IS NOT NULL\"")
    [ -n "$weighed" ] && break
    sleep 0.5
done
[ "$before" = 0 ] && [ -n "$weighed" ] || fail "half 1139 A not recorded" "$log/host.log"
sleep 3
import -display "$display" -window root "$work/../karvo-install-proof-weighed.png" 2>/dev/null || true
labels=$(ls "$chroot_dir/var/tmp/labels" | wc -l)
reports=$(simctl service log 20 | grep -c "EnviaClassificacaoAbate 200" || true)
simctl scale off >/dev/null
[ "$labels" -ge 1 ] && [ "$reports" -ge 1 ] || fail "labels $labels, reports $reports" "$log/host.log"
ok "recorded net $weighed kg, $labels label printed, $reports classification reported"
step "  the operator closes the station (Sair)"
DISPLAY=$display xdotool key alt+s
for _ in $(seq 40); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.25; done
kill -0 "$host_pid" 2>/dev/null && fail "the station did not close" "$log/host.log"
set +e; wait "$host_pid"; rc=$?; set -e
[ $rc = 0 ] || fail "karvo-host exit code $rc" "$log/host.log"
ok "karvo-host exit code 0"

# --- 6. a database at the oldest schema, upgraded -----------------------------------------------
step "a database at the oldest schema (first plant schema with its demo day)"
mkdir -p "$chroot_dir/root/first-schema"
cp "$src"/tests/deploy/data/first-schema/*.sql "$chroot_dir/root/first-schema/"
inside "chmod -R a+rX /root /root/first-schema; sudo -u postgres createdb karvo_old && set -a && . /usr/share/karvo/demo/demo-settings.env && set +a && \
        for f in schema routines demo; do sudo -E -u postgres psql -X -q -v ON_ERROR_STOP=1 -d karvo_old -f /root/first-schema/\$f.sql || exit 1; done" \
    >"$log/old.log" 2>&1 || fail "first schema" "$log/old.log"
ok "$(inside "sudo -u postgres karvo-db-upgrade --status dbname=karvo_old")"
step "  karvo-host refuses it before writing (exit 4, the upgrade hint)"
set +e
inside "QT_QPA_PLATFORM=offscreen KARVO_ROLE_PASSWORD=$demo_secret sudo -E -u postgres karvo-host --conninfo 'port=$pgport dbname=karvo_old'" >"$log/host-old.log" 2>&1
rc=$?
set -e
[ $rc = 4 ] && grep -q "karvo-db-upgrade" "$log/host-old.log" || fail "exit $rc" "$log/host-old.log"
ok "$(grep -o 'the plant database is at schema version [0-9]*' "$log/host-old.log")"
step "  karvo-db-upgrade"
inside "sudo -u postgres karvo-db-upgrade dbname=karvo_old" >"$log/upgrade.log" 2>&1 || fail "upgrade" "$log/upgrade.log"
ok "$(tr '\n' ' ' <"$log/upgrade.log")"

# --- 7. remove, purge, what is left -------------------------------------------------------------
step "apt-get remove of the three packages: the settings file stays"
inside "apt-get remove -y -qq karvo-pesagemdif-demo karvo-pesagemdif karvo-pesagemdif-db" >"$log/remove.log" 2>&1 || fail "remove" "$log/remove.log"
[ -f "$conf" ] || fail "the settings file went with remove"
ok "$(cd "$chroot_dir" && ls etc/xdg/karvo)"
step "apt-get purge karvo-pesagemdif: nothing of the packages left"
# Only the workstation package has a conffile, so only it stays known to dpkg after remove.
inside "apt-get purge -y -qq karvo-pesagemdif" >"$log/purge.log" 2>&1 || fail "purge" "$log/purge.log"
known=$(inside "dpkg-query -W -f='\${Package} \${db:Status-Abbrev}\n' 'karvo-*' 2>/dev/null" || true)
[ -z "$known" ] || fail "dpkg still knows: $known"
(cd "$chroot_dir" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./var/lib/postgresql -o -path ./var/cache/apt \) -prune -o \
    \( -iname '*karvo*' -o -iname 'BOLVERIN' -o -name 'pesagemdif*' \) -print | sed 's#^\./#/#' | sort) >"$log/left.txt"
outside_home=$(grep -v '^/home/' "$log/left.txt" | grep -v '^/root/' | grep -v '^/var/tmp/' || true)
[ -z "$outside_home" ] || fail "left behind outside the users' folders: $outside_home" "$log/left.txt"
ok
echo "     what is left (the users' own files, the trial's files in /root and /var/tmp):"
sed 's/^/     | /' "$log/left.txt"
echo "install-proof: every step OK"
