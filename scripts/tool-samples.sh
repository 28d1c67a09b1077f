#!/bin/sh
# Builds flashtool, treeprop and kt9-updater and makes sample inputs for
# them with dtc and srec_cat, tools independent of ours: an FPGA image, a
# main MSP430 image (TI-TXT) and an update bundle of version 2.3 holding
# all of its parts. The samples are made in build/samples/ and copied into
# the simulator root ($KT9_SIM_ROOT, default ./kt9-sim-root) where the
# README's walkthroughs use them: "/tmp/fpga.bit", "/tmp/msp430.txt" and
# the USB stick's "/var/tmp/usb/kt9-update-2.3.bin".
#   sh scripts/tool-samples.sh
set -eu
. "$(dirname "$0")/usage.sh"
if [ $# -gt 0 ]; then
  echo "tool-samples.sh: takes no arguments (try --help)" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
sh scripts/deps.sh --build device-tree-compiler srecord
build=$(sh scripts/configure.sh --app)
cmake --build "$build" --target flashtool treeprop kt9-updater

out="$build/samples"
rm -rf "$out"
mkdir -p "$out"
cd "$out"
# Payloads of a recognisable pattern rather than random bytes, so that the
# same command makes the same files.
pattern() { # bytes text
  yes "$2" | head -c "$1"
}
pattern 262144 "KT9 sample FPGA bitstream " > fpga.bit
pattern 102400 "KT9 sample boot loader " > uboot.bin
pattern 307200 "KT9 sample kernel " > kernel.bin
# The MSP430s take code from 0x4400 up and the reset vector at 0xFFFE.
srec_cat -generate 0x4400 0x4800 -repeat-string "KT9 sample MSP430 " \
  -generate 0xFFFE 0x10000 -constant-l-e 0x4400 2 \
  -o msp430.txt -Texas_Instruments_TeXT
srec_cat -generate 0x4400 0x4600 -repeat-string "KT9 sample OLED MSP430 " \
  -generate 0xFFFE 0x10000 -constant-l-e 0x4400 2 \
  -o msp430_oled.txt -Texas_Instruments_TeXT
# The version as bytes, without the NUL a dts string would add.
version=$(printf '2.3|sample' | od -An -tx1 | tr -s ' \n' ' ')
cat > linux.dts <<DTS
/dts-v1/;
/ {
    kernel { data = /incbin/("kernel.bin"); };
    version_blob { data = [$version]; };
};
DTS
dtc -q -I dts -O dtb -o linux.dtb linux.dts
cat > bundle.dts <<DTS
/dts-v1/;
/ {
    uboot { data = /incbin/("uboot.bin"); };
    linux { data = /incbin/("linux.dtb"); };
    fpga { data = /incbin/("fpga.bit"); };
    msp430_oled { data = /incbin/("msp430_oled.txt"); };
    msp430 { data = /incbin/("msp430.txt"); };
    version_blob { data = [$version]; };
};
DTS
dtc -q -I dts -O dtb -o bundle.dtb bundle.dts
cat > kt9-update.dts <<DTS
/dts-v1/;
/ {
    description = "KT9 sample update 2.3";
    update_bundle { data = /incbin/("bundle.dtb"); };
};
DTS
dtc -q -I dts -O dtb -o kt9-update-2.3.bin kt9-update.dts
cd - > /dev/null

root="${KT9_SIM_ROOT:-$PWD/kt9-sim-root}"
mkdir -p "$root/tmp" "$root/var/tmp/usb"
cp "$out/fpga.bit" "$out/msp430.txt" "$root/tmp/"
cp "$out/kt9-update-2.3.bin" "$root/var/tmp/usb/"
echo "samples in $out, copied into the simulator root $root:"
echo "  /tmp/fpga.bit  /tmp/msp430.txt  /var/tmp/usb/kt9-update-2.3.bin"
