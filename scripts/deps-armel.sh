#!/bin/sh
# Installs what the build for the unit needs, when missing: Debian's armel
# cross compiler, qemu-user to run armel programs here, and a sysroot
# ($KT9_ARMEL_SYSROOT, default /opt/kt9-armel-sysroot) holding the armel
# development packages of the dependencies with everything they depend on.
#
# The armel packages come from Debian's armel archive through multiarch
# (dpkg --add-architecture armel), but they are unpacked into the sysroot
# rather than installed beside this machine's own packages: libsdl1.2-dev
# cannot be installed for two architectures at once, and every
# "Multi-Arch: same" library must have one version on both architectures,
# which fails wherever this machine carries updates that the armel archive
# does not have.
#
# The instruction counter (scripts/insn-count.sh) is a qemu plugin, built
# against the plugin header of the qemu-user installed here. Debian ships
# that header in no binary package, so it comes from the source package of
# the very same version, into $PLUGIN_INCLUDE.
set -eu
. "$(dirname "$0")/usage.sh"
SYSROOT="${KT9_ARMEL_SYSROOT:-/opt/kt9-armel-sysroot}"
PLUGIN_INCLUDE=/opt/kt9-qemu-plugin/include
# The armel tests call dtc and srec_cat of this machine for their fixtures;
# the instruction counter's photograph frame is made from the sample
# photograph of python-matplotlib-data (a JPEG, no Python needed).
HOST_PACKAGES="crossbuild-essential-armel qemu-user device-tree-compiler srecord
  python-matplotlib-data"
# coreutils brings the armel libstdbuf.so that stdbuf preloads into the
# programs some tests run line-buffered.
ARMEL_PACKAGES="libc6-dev libsdl1.2-dev libsdl-image1.2-dev libsdl-ttf2.0-dev
  zlib1g-dev libasound2-dev libjpeg62-turbo-dev libpng-dev libgtest-dev
  libgmock-dev libbenchmark-dev coreutils"
ARCHIVES=/var/cache/apt/archives
export DEBIAN_FRONTEND=noninteractive

# One set-up at a time on this machine.
mkdir -p "$(dirname "$SYSROOT")"
exec 9>"$SYSROOT.lock"
flock 9

updated=no
update() {
  if [ "$updated" = no ]; then
    apt-get update -qq
    updated=yes
  fi
}

if ! dpkg --print-foreign-architectures | grep -qx armel; then
  echo "adding the armel architecture"
  dpkg --add-architecture armel
  update
fi
if ! ls /var/lib/apt/lists/*_binary-armel_Packages* >/dev/null 2>&1; then
  update
fi

# shellcheck disable=SC2086
sh "$(dirname "$0")/deps.sh" $HOST_PACKAGES

plugin_header() {
  source=$(dpkg-query -W -f '${source:Package}=${source:Version}' qemu-user)
  if [ -f "$PLUGIN_INCLUDE/qemu-plugin.h" ] && [ "$(cat "$PLUGIN_INCLUDE/.kt9-source" 2>/dev/null)" = "$source" ]; then
    return
  fi
  echo "fetching the qemu plugin header of $source"
  # This machine's archives as source archives, in a list of their own, so
  # that its own apt never fetches the source indexes.
  apt_dir=$(mktemp -d)
  trap 'rm -rf "$apt_dir"' EXIT
  mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list"
  fi
  for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    case $f in
    *.sources) sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/parts/$(basename "$f")" ;;
    *.list) sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >"$apt_dir/parts/$(basename "$f")" ;;
    esac
  done
  src_apt() {
    apt-get -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/parts" \
      -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
      -o APT::Sandbox::User=root "$@"
  }
  src_apt update -qq
  # dpkg-source applies Debian's patches, so the header is the one qemu-user was built from.
  (cd "$apt_dir" && src_apt source -qq --download-only "$source" >/dev/null &&
    dpkg-source --no-check -x ./*.dsc tree >/dev/null)
  mkdir -p "$PLUGIN_INCLUDE"
  cp "$apt_dir/tree/include/qemu/qemu-plugin.h" "$PLUGIN_INCLUDE/"
  echo "$source" >"$PLUGIN_INCLUDE/.kt9-source"
  rm -rf "$apt_dir"
}
plugin_header

# apt resolves the armel packages as for an empty armel system, so the
# sysroot holds the full dependency closure and nothing of this machine's.
# apt puts the dpkg lock files beside the status file: a folder of their
# own, removed with it.
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
status=$state/status
: >"$status"
armel_apt() {
  # shellcheck disable=SC2086
  apt-get -o APT::Architecture=armel -o APT::Architectures=armel -o Dir::State::status="$status" \
    -o Dir::Cache::archives="$ARCHIVES" --no-install-recommends "$@" $ARMEL_PACKAGES
}
# The .deb file names apt would fetch, as they are stored in its archives.
manifest() {
  armel_apt install -s | sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*\[\([a-z0-9]*\)\]).*/\1_\2_\3.deb/p' \
    | sed 's/:/%3a/' | sort
}
wanted=$(manifest)
if [ -z "$wanted" ]; then
  echo "apt resolved no armel packages" >&2
  exit 1
fi
if [ -f "$SYSROOT/.kt9-packages" ] && [ "$wanted" = "$(cat "$SYSROOT/.kt9-packages")" ]; then
  exit 0
fi

echo "building the armel sysroot in $SYSROOT ($(echo "$wanted" | wc -l) packages)"
if ! armel_apt install -y -qq --download-only >/dev/null; then
  # The package lists may name versions the archive has replaced.
  update
  wanted=$(manifest)
  armel_apt install -y -qq --download-only >/dev/null
fi
rm -rf "$SYSROOT.new"
mkdir -p "$SYSROOT.new"
for deb in $wanted; do
  dpkg-deb -x "$ARCHIVES/$deb" "$SYSROOT.new"
done
# Absolute links (libz.so -> /lib/...) would lead out of the sysroot.
find "$SYSROOT.new" -type l -lname '/*' | while read -r link; do
  ln -sfn "$SYSROOT$(readlink "$link")" "$link"
done
echo "$wanted" >"$SYSROOT.new/.kt9-packages"
rm -rf "$SYSROOT"
mv "$SYSROOT.new" "$SYSROOT"
