/*
 * Reports, as text for --version, the version numbers the linked FFmpeg libraries give at run
 * time, not the ones the headers were compiled against. Each library's packed version integer is
 * split into major, minor and micro parts.
 */
#include "tools/media/ffmpeg/ffmpeg_versions.h"

#include "tools/media/ffmpeg/ffmpeg.h"

namespace yc {

namespace {

std::string VersionText(unsigned version) {
    // The AV_VERSION macros unpack the three fields of FFmpeg's packed version integer.
    return std::to_string(AV_VERSION_MAJOR(version)) + "." + std::to_string(AV_VERSION_MINOR(version)) + "." +
           std::to_string(AV_VERSION_MICRO(version));
}

}  // namespace

std::string FfmpegVersions() {
    std::string text;
    const std::pair<const char*, unsigned> libraries[] = {{"libavformat", avformat_version()},
                                                          {"libavcodec", avcodec_version()},
                                                          {"libavutil", avutil_version()},
                                                          {"libswscale", swscale_version()}};
    for (const auto& [name, version] : libraries) text += std::string(name) + " " + VersionText(version) + "\n";
    // av_version_info gives FFmpeg's own release string, not a numeric version.
    text += std::string("FFmpeg ") + av_version_info() + "\n";
    return text;
}

}  // namespace yc
