/*
 * Decides from a path and one option flag whether INPUT or OUTPUT is raw frames: - follows the
 * flag, and any other name follows its extension, compared without regard to case.
 */
#include "tools/endpoint_kinds.h"

#include <algorithm>
#include <cctype>

namespace yc {

bool HasRawFramesExtension(std::string_view path) {
    constexpr std::string_view kExtension = ".yc";
    // A name that is the extension alone is a hidden file, not raw frames.
    if (path.size() <= kExtension.size()) return false;
    const std::string_view tail = path.substr(path.size() - kExtension.size());
    // Only the tail is lowered, so this works because kExtension is itself lower-case: "clip.Yc"
    // gives ".yc", which matches.
    return std::equal(tail.begin(), tail.end(), kExtension.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool IsRawInput(std::string_view path, bool size_given) {
#if defined(YC_WITH_MEDIA)
    // In a media build, - is raw only with --size; without media support, - is always raw input.
    if (path == "-") return size_given;
#else
    (void)size_given;
    if (path == "-") return true;
#endif
    return HasRawFramesExtension(path);
}

bool IsRawOutput(std::string_view path, bool format_given) {
    if (path == "-") return !format_given;
    return HasRawFramesExtension(path);
}

}  // namespace yc
