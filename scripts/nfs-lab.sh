#!/usr/bin/env bash
# A board on several machines, tried for real: three qemu machines under software
# emulation, a kernel NFS server and two clients with host names of their own, linked only
# to each other (qemu's socket network over loopback), on Debian's kernel and this
# machine's /usr (shared read-only over virtio-9p), the tree's build among them. Each client
# runs LAB_NODES nodes of one board, LAB_VISITS visits a node, a tenth killed with SIGKILL;
# then every USERS record, caller-log line and node file is checked and the figures shown.
#
#   scripts/nfs-lab.sh [CASE...]    v42 v3 nolock restart unmount; all when none is named
#
# v42: NFSv4.2. v3: NFSv3 with rpc.statd and the server's lock manager. nolock: NFSv3
# mounted nolock, whose locks stay on each client: every start must be refused. restart:
# v4.2 with the server's nfsd stopped and started again mid-run. unmount: v4.2, and one
# node's board unmounted (umount -l) while its caller is at the prompt: the visit ends
# with the fatal error on the caller's line, and the next start writes back what it kept.
#
# LAB_NODES (8), LAB_VISITS (20), LAB_CPUS (2 a machine), LAB_WORK (a directory under
# /tmp, removed at the end unless named) and LAB_KEEP=1 (keep it) change the run.
set -euo pipefail

subnet=10.31  # the lab's own links: each client and the server on a /24 of their own

# ---------------------------------------------------------------- inside a machine ----
if [ "${1:-}" = "--guest" ]; then
    export PATH=/usr/sbin:/usr/bin:/bin
    role=$2 case=$3 nodes=$4 visits=$5 trace=${6:-}
    out=/out
    log() { echo "[$(hostname) $(cut -d' ' -f1 /proc/uptime)s] $*"; }
    lab=/lab
    run_lab="$lab/build/tests/nfs_lab"
    export PORTICO_BINARY="$lab/build/portico" LOCALCON=none TZ=UTC
    if [ "${trace:-}" = strace ]; then
        # Every visit's system calls, with their times, for a look at where a visit waits.
        printf '#!/bin/sh\nexec strace -f -tt -T -o /out/strace.$$ %s "$@"\n' "$PORTICO_BINARY" >/tmp/portico
        chmod +x /tmp/portico
        PORTICO_BINARY=/tmp/portico
    fi

    start_rpc() {  # rpcbind, and the status monitor that v3's lock manager needs
        mkdir -p /run/rpcbind /var/lib/nfs/sm /var/lib/nfs/sm.bak /var/lib/nfs/v4recovery
        touch /var/lib/nfs/etab /var/lib/nfs/rmtab
        rpcbind -w
        rpc.statd --no-notify
    }

    if [ "$role" = server ]; then
        ip link set lo up
        for i in 1 2; do
            ip addr add "$subnet.$i.1/24" dev "eth$((i - 1))"
            ip link set "eth$((i - 1))" up
        done
        mkdir -p /srv/board
        mount -t tmpfs -o size=256m board /srv/board
        "$run_lab" board /srv/board $((nodes * 2))
        mkdir -p /srv/board/lab && chmod 777 /srv/board/lab
        # What the clients wait for; read afresh at each open, as a new file might not be
        # seen for a while through the clients' caches.
        echo waiting >/srv/board/lab/state
        start_rpc
        mount -t nfsd nfsd /proc/fs/nfsd
        # A short lease and grace, for NFSv4 and for v3's lock manager: a restarted server
        # takes new locks again soon.
        echo 10 >/proc/fs/nfsd/nfsv4leasetime
        echo 10 >/proc/fs/nfsd/nfsv4gracetime
        echo 10 >/proc/sys/fs/nfs/nlm_grace_period
        : >/etc/exports
        exportfs -o rw,sync,no_root_squash,no_subtree_check,insecure,fsid=1 "$subnet.0.0/16:/srv/board"
        rpc.mountd
        rpc.nfsd 8
        log "serving"
        # The nodes start once the grace of the server's start has passed.
        sleep 12
        echo ready >/srv/board/lab/state
        # Started: both clients have mounted the board and their nodes are under way.
        until [ -e /srv/board/lab/started.client1 ] && [ -e /srv/board/lab/started.client2 ]; do sleep 1; done
        if [ "$case" = restart ]; then
            sleep 20
            log "nfsd stopped"
            rpc.nfsd 0
            sleep 5
            rpc.nfsd 8
            log "nfsd started again"
        fi
        until [ -e /srv/board/lab/done.client1 ] && [ -e /srv/board/lab/done.client2 ]; do sleep 1; done
        cp -a /srv/board "$out/board"
        log "done"
        sync
        poweroff -f
    fi

    # A client: client1 or client2.
    n=${role#client}
    hostname "lab-$role"
    ip link set lo up
    ip addr add "$subnet.$n.2/24" dev eth0
    ip link set eth0 up
    server="$subnet.$n.1"
    case $case in
        v3) options=vers=3,hard; start_rpc ;;
        nolock) options=vers=3,hard,nolock ;;
        *) options=vers=4.2,hard ;;
    esac
    mkdir -p /srv/board /nodes /var/state
    export XDG_STATE_HOME=/var/state
    mount_board() {  # mount point
        mkdir -p "$1"
        for _ in $(seq 1 120); do
            mount -t nfs -o "$options" "$server:/srv/board" "$1" 2>/dev/null && return 0
            sleep 1
        done
        log "cannot mount the board on $1"
        return 1
    }
    mount_board /srv/board
    log "mounted: $(grep ' /srv/board ' /proc/self/mountinfo | sed 's/.* - //')"
    grep ' /srv/board ' /proc/self/mountinfo >"$out/mountinfo"
    until grep -q ready /srv/board/lab/state; do sleep 1; done
    first=$(((n - 1) * nodes + 1))
    last=$((n * nodes))
    mkdir -p "$out/journals"
    started() { touch "/srv/board/lab/started.$role"; }
    run_nodes() {  # first last visits
        for node in $(seq "$1" "$2"); do
            "$run_lab" visits /srv/board "/nodes/node$node" "$node" "$3" "$node" \
                "$out/journals/node$node.journal" >"$out/node$node.log" 2>&1 &
        done
        wait
    }
    case $case in
        nolock)
            # Every node's start is refused: one visit each.
            started
            run_nodes "$first" "$last" 1
            ;;
        unmount)
            started
            if [ "$n" = 1 ]; then
                run_nodes 2 "$last" "$visits" &
                # Node 1 on a mount of its own, which goes while its caller is at the prompt.
                mount_board /srv/board1
                "$run_lab" hold /srv/board1 /nodes/node1 1 /tmp/at-prompt \
                    "$out/journals/node1.journal" >"$out/node1.log" 2>&1 &
                until [ -e /tmp/at-prompt ]; do sleep 0.2; done
                umount -l /srv/board1
                log "board unmounted under node 1"
                rm /tmp/at-prompt
                wait
                kept=$(find /var/state -type f | wc -l)
                log "node 1 kept $kept write-backs"
                echo "$kept" >"$out/kept"
                mount_board /srv/board1
                "$run_lab" visits /srv/board1 /nodes/node1 1 1 1 "$out/journals/node1.journal" \
                    >>"$out/node1.log" 2>&1
                wait
            else
                run_nodes "$first" "$last" "$visits"
            fi
            ;;
        *)
            started
            run_nodes "$first" "$last" "$visits"
            ;;
    esac
    cp -a /nodes "$out/nodes"
    find /var/state -type f >"$out/kept-left" 2>/dev/null || true
    touch "/srv/board/lab/done.$role"
    log "done"
    sync
    poweroff -f
fi

# ---------------------------------------------------------------- on this machine ----
cd "$(dirname "$0")/.."
tree=$PWD
nodes=${LAB_NODES:-8}
visits=${LAB_VISITS:-20}
cpus=${LAB_CPUS:-2}
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(v42 v3 nolock restart unmount)
for c in "${cases[@]}"; do
    case $c in v42 | v3 | nolock | restart | unmount) ;; *) echo "nfs-lab: no case $c" >&2; exit 2 ;; esac
done
began=$(date +%s)

# What the lab needs on this machine: the emulator, a static busybox for the machines'
# first moments, and the NFS server's and client's programs, which the machines take from
# this machine's /usr.
packages=(qemu-system-x86 busybox-static nfs-kernel-server nfs-common rpcbind cpio iproute2 binutils)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPORTICO_WERROR=ON >/dev/null
cmake --build build -j"${JOBS:-4}" --target portico nfs_lab >/dev/null

work=${LAB_WORK:-}
if [ -z "$work" ]; then
    work=$(mktemp -d /tmp/nfs-lab.XXXXXX)
    [ "${LAB_KEEP:-}" = 1 ] || trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

# Debian's kernel, the real package behind linux-image-amd64, unpacked once.
kernel_package() { apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/.*Depends: \(linux-image-[0-9].*\)/\1/p' | head -1; }
kernel_package=$(kernel_package)
if [ -z "$kernel_package" ]; then  # a machine whose package lists were never fetched
    apt-get update -qq
    kernel_package=$(kernel_package)
fi
if [ ! -d "$work/kernel/boot" ]; then
    (cd "$work" && apt-get download -q "$kernel_package" >/dev/null 2>&1) ||
        { echo "nfs-lab: cannot download $kernel_package" >&2; exit 1; }
    dpkg-deb -x "$work"/linux-image-*.deb "$work/kernel"
fi
vmlinuz=$(ls "$work"/kernel/boot/vmlinuz-*)
modules_dir=$(ls -d "$work"/kernel/lib/modules/*)

# The first file system: busybox, the modules for virtio, 9p and NFS, and an /etc.
root="$work/root"
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,etc,modules,usr,lab,out,mnt,run,var/lib,srv}
cp /bin/busybox "$root/bin/"
for a in sh mount mkdir cat insmod poweroff sleep; do ln -s busybox "$root/bin/$a"; done
ln -s usr/lib "$root/lib"
ln -s usr/lib64 "$root/lib64"
ln -s usr/sbin "$root/sbin"
declare -A wanted=()
module_order=()
add_module() {  # name: its dependencies first
    local name=$1 file deps d
    [ -n "${wanted[$name]:-}" ] && return
    wanted[$name]=1
    file=$(find "$modules_dir" -name "$name.ko" -o -name "${name//_/-}.ko" | head -1)
    [ -n "$file" ] || return 0  # built into the kernel
    deps=$(strings "$file" | sed -n 's/^depends=//p' | head -1)
    for d in ${deps//,/ }; do add_module "$d"; done
    cp "$file" "$root/modules/"
    module_order+=("$(basename "$file" .ko)")
}
for m in virtio_pci virtio_net 9pnet_virtio 9p nfsd nfsv4 nfsv3 nfs; do add_module "$m"; done
printf '%s\n' "${module_order[@]}" >"$root/modules/order"
cp /etc/netconfig /etc/services /etc/protocols "$root/etc/"
printf 'root:x:0:0:root:/root:/bin/sh\nstatd:x:103:65534::/var/lib/nfs:/bin/false\n_rpc:x:102:65534::/run/rpcbind:/bin/false\nnobody:x:65534:65534::/:/bin/false\n' >"$root/etc/passwd"
printf 'root:x:0:\nnogroup:x:65534:\n' >"$root/etc/group"
printf 'passwd: files\ngroup: files\nhosts: files\n' >"$root/etc/nsswitch.conf"
printf '127.0.0.1 localhost\n' >"$root/etc/hosts"
cat >"$root/init" <<'EOF'
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /dev/pts && mount -t devpts -o ptmxmode=666 devpts /dev/pts
mount -t tmpfs tmp /tmp
mount -t tmpfs run /run
mount -t tmpfs var /var
for m in $(cat /modules/order); do insmod /modules/$m.ko; done
mount -t 9p -o trans=virtio,version=9p2000.L,ro usr /usr
mount -t 9p -o trans=virtio,version=9p2000.L,ro lab /lab
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 out /out
mkdir -p /var/lib /root
set -- $(cat /proc/cmdline)
for a; do case $a in lab=*) args=${a#lab=} ;; esac; done
/usr/bin/bash /lab/scripts/nfs-lab.sh --guest $(echo "$args" | tr , ' ') >/out/guest.log 2>&1
poweroff -f
EOF
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc 2>/dev/null | gzip -1 >"$work/initrd.gz")

free_port() {
    local p
    while :; do
        p=$((20000 + RANDOM % 30000))
        grep -qi ":$(printf '%04X' "$p") " /proc/net/tcp /proc/net/tcp6 2>/dev/null || { echo "$p"; return; }
    done
}

# One machine: its role's arguments on the kernel command line, its console in a file.
boot() {  # name out-dir lab-args network-options...
    local name=$1 dir=$2 args=$3
    shift 3
    mkdir -p "$dir"
    qemu-system-x86_64 -accel tcg,thread=multi -cpu max -smp "$cpus" -m 1024 \
        -display none -monitor none -serial "file:$dir/console.log" -no-reboot \
        -kernel "$vmlinuz" -initrd "$work/initrd.gz" \
        -append "console=ttyS0 quiet panic=-1 lab=$args" \
        -virtfs local,path=/usr,mount_tag=usr,security_model=none,readonly=on \
        -virtfs "local,path=$tree,mount_tag=lab,security_model=none,readonly=on" \
        -virtfs "local,path=$dir,mount_tag=out,security_model=none" \
        "$@" >"$dir/qemu.log" 2>&1 &
    echo $!
}

failed=0
run_case() {  # case
    local c=$1 dir="$work/$c" p1 p2 server client1 client2 started=$(date +%s)
    rm -rf "$dir"
    mkdir -p "$dir"
    p1=$(free_port)
    p2=$(free_port)
    server=$(boot server "$dir/server" "server,$c,$nodes,$visits,${LAB_TRACE:-}" \
        -netdev "socket,id=n1,listen=127.0.0.1:$p1" -device virtio-net-pci,netdev=n1,mac=52:54:00:31:01:01 \
        -netdev "socket,id=n2,listen=127.0.0.1:$p2" -device virtio-net-pci,netdev=n2,mac=52:54:00:31:02:01)
    sleep 1
    client1=$(boot client1 "$dir/client1" "client1,$c,$nodes,$visits,${LAB_TRACE:-}" \
        -netdev "socket,id=n1,connect=127.0.0.1:$p1" -device virtio-net-pci,netdev=n1,mac=52:54:00:31:01:02)
    client2=$(boot client2 "$dir/client2" "client2,$c,$nodes,$visits,${LAB_TRACE:-}" \
        -netdev "socket,id=n1,connect=127.0.0.1:$p2" -device virtio-net-pci,netdev=n1,mac=52:54:00:31:02:02)
    # A machine that has not ended in time is stopped.
    local deadline=$(($(date +%s) + ${LAB_CASE_SECONDS:-1800}))
    for pid in "$client1" "$client2" "$server"; do
        while kill -0 "$pid" 2>/dev/null; do
            if [ "$(date +%s)" -ge "$deadline" ]; then
                echo "nfs-lab: $c: a machine did not end in time"
                kill "$pid" 2>/dev/null || true
            fi
            sleep 2
        done
    done
    # The board as the server left it, and both clients' nodes and journals together.
    mkdir -p "$dir/nodes" "$dir/journals"
    cp -a "$dir"/client*/nodes/. "$dir/nodes/" 2>/dev/null || true
    cp -a "$dir"/client*/journals/. "$dir/journals/" 2>/dev/null || true
    local verdict=ok figures
    case $c in
        nolock)
            # Every visit refused at start, with the message on the caller's line, and the
            # board's files as they were made.
            local refused
            refused=$(cat "$dir"/journals/*.journal 2>/dev/null | awk '$4 == 99 && $7 == "fatal"' | wc -l)
            figures="$refused of $((nodes * 2)) starts refused"
            grep -h "stay on this machine" "$dir"/nodes/node*/'$door.err' 2>/dev/null | head -1 |
                sed 's/^ */  message: /' || true
            [ "$refused" -eq $((nodes * 2)) ] || verdict=FAILED
            [ -s "$dir/server/board/CALLER" ] && { echo "  the caller log was written"; verdict=FAILED; }
            ;;
        *)
            figures=$("$tree/build/tests/nfs_lab" check "$dir/server/board" $((nodes * 2)) \
                "$dir/nodes" "$dir"/journals/*.journal) || verdict=FAILED
            if [ "$c" = unmount ]; then
                local kept written
                kept=$(cat "$dir/client1/kept" 2>/dev/null || echo 0)
                written=$(grep -c "Kept .* now logged\|Kept .* user record written" "$dir/server/board/CALLER" || true)
                figures="$figures; node 1 kept $kept write-backs, $written written at its next start"
                [ "$kept" -ge 2 ] && [ "$written" -ge 2 ] || verdict=FAILED
                grep -q " fatal$" "$dir/journals/node1.journal" || { echo "  no fatal error on the caller's line"; verdict=FAILED; }
            fi
            ;;
    esac
    grep -h "nfsd stopped\|nfsd started" "$dir/server/guest.log" 2>/dev/null | sed 's/^/  /' || true
    echo "$c: $verdict ($(($(date +%s) - started)) s): $figures"
    [ "$verdict" = ok ] || {
        failed=1
        echo "  guests' logs: $dir/{server,client1,client2}/guest.log"
    }
}

for c in "${cases[@]}"; do run_case "$c"; done
echo "nfs-lab: ${#cases[@]} cases in $(($(date +%s) - began)) s$([ "$failed" = 0 ] && echo ", all passed" || echo ", some FAILED")"
[ "$failed" = 0 ] && [ "${LAB_KEEP:-}" != 1 ] || trap - EXIT
exit "$failed"
