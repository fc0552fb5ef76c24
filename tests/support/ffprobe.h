// ffprobe's JSON on a file the test wrote (FFPROBE_PATH), and the list of
// its streams that the output tests compare.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "command.h"
#include "json.h"

namespace yc::testing {

// `entries` are ffprobe's options choosing what to show; a failed probe
// fails the test and reads as empty.
inline Json ProbeJson(const std::string& entries, const std::filesystem::path& file,
                      const std::filesystem::path& scratch_dir) {
    const CommandResult r = RunCommand(
        std::string(FFPROBE_PATH) + " -v error " + entries + " -of json '" + file.string() + "'", scratch_dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return JsonReader::Parse(r.out.empty() ? "{}" : r.out);
}

// "video:h264 audio:aac ..." in stream order.
inline std::string StreamList(const std::filesystem::path& file, const std::filesystem::path& scratch_dir) {
    const Json probe = ProbeJson("-show_entries stream=codec_type,codec_name", file, scratch_dir);
    std::string list;
    for (const Json& stream : probe["streams"].items)
        list += (list.empty() ? "" : " ") + stream["codec_type"].text + ":" + stream["codec_name"].text;
    return list;
}

}  // namespace yc::testing
