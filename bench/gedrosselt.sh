#!/bin/sh
# A throttled medium for ltrkonv_bench: an ext4 image on a loop device, reads and writes of
# the benchmark's ltrkonv limited by the cgroup v1 blkio controller to about a USB 2 stick's
# rate (RATE bytes per second, default 30 MB/s). Needs root, a loop device and
# /sys/fs/cgroup/blkio; says so and stops where one is missing.
#
#   bench/gedrosselt.sh BUILD_BIN_DIR [RATE] [SAETZE]
set -eu
bin=${1:?the directory of ltrkonv_bench}
rate=${2:-30000000}
saetze=${3:-100000}
cg=/sys/fs/cgroup/blkio
[ -w "$cg" ] || { echo "no writable $cg: cannot throttle here"; exit 1; }
work=$(mktemp -d /tmp/ltrkonv-gedrosselt.XXXXXX)
gruppe="$cg/ltrkonv-bench-$$"
loop=
aufraeumen() {
  umount "$work/mnt" 2>/dev/null || true
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null || true
  [ -d "$gruppe" ] && rmdir "$gruppe" 2>/dev/null || true
  rm -rf "$work"
}
trap aufraeumen EXIT
truncate -s 2G "$work/bild"
mkfs.ext4 -q "$work/bild"
loop=$(losetup --find --show "$work/bild")
mkdir "$work/mnt"
mount "$loop" "$work/mnt"
geraet=$(lsblk -dno MAJ:MIN "$loop" | tr -d ' ')
mkdir "$gruppe"
echo "$geraet $rate" > "$gruppe/blkio.throttle.read_bps_device"
echo "$geraet $rate" > "$gruppe/blkio.throttle.write_bps_device"
echo "throttled medium: $loop ($geraet), ext4, $rate bytes/s each way (cgroup v1 blkio)"
# Only the first-output figures: the others come from a run of the bench on its own.
LTRKONV_BENCH_NUR_ERSTE=1 LTRKONV_BENCH_GEDROSSELT="$work/mnt" LTRKONV_BENCH_CGROUP="$gruppe/tasks" \
  "$bin/ltrkonv_bench" "$work/lokal" "$saetze"
