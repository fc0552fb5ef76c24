#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, skipping what is
# already there. Run as root (or with sudo available).
set -euo pipefail

packages=(build-essential cmake pkg-config python3 libgtest-dev libgmock-dev libbenchmark-dev binutils clang clang-format libclang-rt-14-dev
          libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
          frei0r-plugins-dev melt gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-bad
          obs-studio libobs-dev libx11-dev xvfb xauth libgl1-mesa-dri xdotool
          kdenlive shotcut imagemagick dbus-daemon tesseract-ocr tesseract-ocr-eng)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}" >&2
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
