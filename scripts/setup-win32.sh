#!/bin/bash
# Prepares a Debian 12 (bookworm) x86-64 machine to cross-build 32-bit Windows
# programs with MinGW-w64 and to run them under Wine.  Run as root; safe to run
# again at any time (CI runs it before every build).
#
# What it does:
#   1. adds bookworm-backports as an apt source and i386 as a dpkg architecture;
#   2. installs the i686 MinGW-w64 C++ compiler (posix threads), CMake, the
#      GoogleTest sources, Wine (32-bit loader, 64-bit wineserver) and
#      qemu-user 10 from backports;
#   3. builds GoogleTest and GoogleMock from Debian's sources (/usr/src/googletest)
#      for the target and installs them under /usr/local/i686-w64-mingw32, where
#      the cross toolchain file lets find_package(GTest) find them;
#   4. if this kernel cannot execute 32-bit x86 programs, registers qemu-i386
#      with binfmt_misc (flag F, so the interpreter is opened once and works in
#      every mount namespace) so that Wine's 32-bit loader runs emulated.
#      Registrations do not survive a reboot: run this script again after one.
#
# Environment:
#   YC_SETUP_FORCE_APT=1   run apt-get update/install even if everything is present.
#   YC_SETUP_FORCE_QEMU=1  register qemu-i386 even where the kernel runs 32-bit
#                          programs itself (to try the emulated path).
set -euo pipefail

log() { printf 'setup-win32: %s\n' "$*"; }
die() { printf 'setup-win32: error: %s\n' "$*" >&2; exit 1; }

[[ $(id -u) -eq 0 ]] || die "must run as root"
[[ $(dpkg --print-architecture) == amd64 ]] || die "expects an amd64 Debian host"
if ! grep -q '^VERSION_CODENAME=bookworm' /etc/os-release; then
    log "warning: not Debian 12 (bookworm); the backports suite below may not exist"
fi

export DEBIAN_FRONTEND=noninteractive

# Debian 12's qemu-user 7.2 cannot run Wine ("failed to map the shared user
# data"); the backports build (10.x) can.  Its qemu-user package holds static
# binaries, so no qemu-user-static package is needed.
QEMU_MIN_VERSION=1:10
BACKPORTS_SOURCE=/etc/apt/sources.list.d/bookworm-backports.sources
QEMU_I386=/usr/bin/qemu-i386
BINFMT_DIR=/proc/sys/fs/binfmt_misc
BINFMT_NAME=qemu-i386
WINE_LOADER32=/usr/lib/wine/wine
SCRIPT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
TOOLCHAIN_FILE=$SCRIPT_DIR/../cmake/toolchain-i686-w64-mingw32.cmake
TARGET_GTEST_PREFIX=/usr/local/i686-w64-mingw32
TARGET_GTEST_STAMP=$TARGET_GTEST_PREFIX/share/yc-googletest.stamp

PACKAGES=(
    cmake make
    g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
    googletest
    wine wine64 wine32:i386 libwine:i386
)

configure_apt() {
    local want
    want=$(cat <<'SRC'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
)
    if [[ ! -f $BACKPORTS_SOURCE ]] || [[ $(cat "$BACKPORTS_SOURCE") != "$want" ]]; then
        log "adding apt source $BACKPORTS_SOURCE"
        printf '%s\n' "$want" > "$BACKPORTS_SOURCE"
        APT_CHANGED=1
    fi
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        log "adding dpkg architecture i386"
        dpkg --add-architecture i386
        APT_CHANGED=1
    fi
}

package_installed() {
    [[ $(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null) == "ii "* ]]
}

qemu_recent_enough() {
    local v
    v=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null) || return 1
    package_installed qemu-user && dpkg --compare-versions "$v" ge "$QEMU_MIN_VERSION"
}

install_packages() {
    local missing=() p
    for p in "${PACKAGES[@]}"; do
        package_installed "$p" || missing+=("$p")
    done
    if [[ ${#missing[@]} -eq 0 ]] && qemu_recent_enough && [[ ${APT_CHANGED:-0} -eq 0 ]] \
        && [[ ${YC_SETUP_FORCE_APT:-0} -ne 1 ]]; then
        log "packages already installed"
        return
    fi
    log "apt-get update"
    apt-get update -q
    log "installing: ${PACKAGES[*]}"
    apt-get install -y -q --no-install-recommends "${PACKAGES[@]}"
    log "installing qemu-user from bookworm-backports"
    apt-get install -y -q --no-install-recommends -t bookworm-backports qemu-user
    qemu_recent_enough || die "qemu-user from backports is older than $QEMU_MIN_VERSION"
}

# Rebuilt whenever Debian's googletest package or the toolchain file changes.
install_target_gtest() {
    local want work
    want="googletest $(dpkg-query -W -f='${Version}' googletest) toolchain $(sha256sum < "$TOOLCHAIN_FILE" | cut -d' ' -f1)"
    if [[ -f $TARGET_GTEST_STAMP ]] && [[ $(cat "$TARGET_GTEST_STAMP") == "$want" ]]; then
        log "GoogleTest for i686-w64-mingw32 already installed in $TARGET_GTEST_PREFIX"
        return
    fi
    log "building GoogleTest for i686-w64-mingw32 into $TARGET_GTEST_PREFIX"
    work=$(mktemp -d)
    cmake -S /usr/src/googletest -B "$work" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$TARGET_GTEST_PREFIX" \
        -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >"$work.log" 2>&1 &&
        cmake --build "$work" -j "$(nproc)" >>"$work.log" 2>&1 &&
        cmake --install "$work" >>"$work.log" 2>&1 ||
        { cat "$work.log" >&2; die "building GoogleTest for the target failed"; }
    rm -rf "$work" "$work.log"
    mkdir -p "$(dirname "$TARGET_GTEST_STAMP")"
    printf '%s\n' "$want" > "$TARGET_GTEST_STAMP"
}

# Runs Wine's 32-bit loader directly; prints nothing and fails when the kernel
# refuses it (ENOEXEC) and no binfmt handler takes it.
runs_32bit_elf() {
    "$WINE_LOADER32" --version >/dev/null 2>&1
}

binfmt_entry_ok() {
    local entry=$BINFMT_DIR/$BINFMT_NAME
    [[ -f $entry ]] || return 1
    grep -qx enabled "$entry" &&
        grep -qx "interpreter $QEMU_I386" "$entry" &&
        grep -q '^flags:.*F' "$entry"
}

register_qemu_i386() {
    if [[ ! -e $BINFMT_DIR/register ]]; then
        log "mounting binfmt_misc at $BINFMT_DIR"
        mount -t binfmt_misc binfmt_misc "$BINFMT_DIR"
    fi
    if binfmt_entry_ok; then
        log "binfmt_misc entry $BINFMT_NAME already registered"
        return
    fi
    if [[ -e $BINFMT_DIR/$BINFMT_NAME ]]; then
        log "replacing binfmt_misc entry $BINFMT_NAME"
        echo -1 > "$BINFMT_DIR/$BINFMT_NAME"
    elif [[ ${YC_SETUP_FORCE_QEMU:-0} -ne 1 ]] && runs_32bit_elf; then
        log "kernel runs 32-bit x86 programs natively; no emulator needed"
        return
    fi
    [[ -x $QEMU_I386 ]] || die "$QEMU_I386 missing"
    # ELF32, little endian, e_type EXEC or DYN, e_machine EM_386.  Flags: F opens
    # the interpreter now, P keeps the program's argv[0].
    local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    log "registering $QEMU_I386 for 32-bit x86 ELF programs"
    printf ':%s:M::%s:%s:%s:FP' "$BINFMT_NAME" "$magic" "$mask" "$QEMU_I386" > "$BINFMT_DIR/register"
    binfmt_entry_ok || die "binfmt_misc registration of $BINFMT_NAME did not take"
}

check() {
    runs_32bit_elf || die "Wine's 32-bit loader still cannot run"
    log "wine: $(wine --version 2>/dev/null)"
    log "compiler: $(i686-w64-mingw32-g++-posix --version | head -n1)"
    log "qemu: $($QEMU_I386 --version | head -n1)"
    log "ready"
}

APT_CHANGED=0
configure_apt
install_packages
install_target_gtest
register_qemu_i386
check
