#!/usr/bin/env bash
# Installs what bench/quality_bench.py needs on Debian 12 beyond
# scripts/setup.sh (which CI runs): numpy, matplotlib and scikit-image,
# whose Debian package ships the test photographs. Run as root or with sudo.
set -euo pipefail

packages=(python3-numpy python3-matplotlib python3-skimage ffmpeg)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "setup_quality: installing ${missing[*]}" >&2
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
