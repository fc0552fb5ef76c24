// Memory stays bounded by time, not by the distance between pictures: a
// slide show with minutes of sound between two pictures is filtered in the
// memory of any other short clip, from a file, with the sound dropped, and
// on a pipe. The sound's packets are many and small, so that holding them
// back would show at once in the peak memory of the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/address_space.h"
#include "support/command.h"

namespace yc {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::RunCommand;

const std::string kFfmpeg = std::string(FFMPEG_PATH) + " -v error -y";
const std::string kFfprobe = std::string(FFPROBE_PATH) + " -v error";

// Two pictures five minutes apart with five minutes of 8 kHz sound between
// them in 2 ms packets: 150,000 packets, 3 MB of samples.
constexpr int kSoundPackets = 150'250;
// A run over a clip of two tiny pictures peaks near 45 MB; holding the
// packets back until the second picture took 104 MB.
constexpr long kPeakLimitKilobytes = 80'000;

struct PeakRun {
    int exit_code;
    long peak_kilobytes;  // the largest resident set of the command and its children
    std::string err;
};

// Runs `command` through the shell in `dir`, and measures its peak memory
// alone (not that of the commands the test ran before).
PeakRun RunMeasured(const std::string& command, const fs::path& dir) {
    const fs::path err = dir / "measured.err";
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, STDERR_FILENO);
        const std::string line = "cd '" + dir.string() + "' && " + command;
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return {-1, 0, "cannot run " + command};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss, testing::Slurp(err)};
}

struct FarApartCase {
    const char* name;
    const char* command;  // APART is the input, out.mkv the output
    int pictures;         // written to out.mkv
    int sound_packets;
};

const FarApartCase kFarApartCases[] = {
    {"file", "YCFILTER velmar APART out.mkv", 2, kSoundPackets},
    {"sound_dropped", "YCFILTER velmar --audio none APART out.mkv", 2, 0},
    {"pipes", "cat APART | YCFILTER velmar - --format matroska - > out.mkv", 2, kSoundPackets},
    // The second picture decides where the sound ends or starts.
    {"range_closed_by_the_second_picture", "YCFILTER velmar --frames 0:1 APART out.mkv", 1, 150'000},
    {"range_opened_by_the_second_picture", "cat APART | YCFILTER velmar --frames 1: - --format matroska - > out.mkv", 1,
     250},
};

class FarApartPictures : public ::testing::TestWithParam<FarApartCase> {};

TEST_P(FarApartPictures, SoundBetweenThemFlowsOnWithinBoundedMemory) {
    if (!testing::kAddressSpaceLimitsWork) GTEST_SKIP() << "the sanitizers' shadow memory swamps the measure";
    const FarApartCase& c = GetParam();
    const fs::path dir = fs::path(TEST_SCRATCH_DIR) / ("memory-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const CommandResult made =
        RunCommand("cd '" + dir.string() + "' && " + kFfmpeg +
                       " -f lavfi -i color=c=gray:s=64x48:r=1/300:d=301 -f lavfi -i "
                       "sine=sample_rate=8000:samples_per_frame=16:d=300.5 -c:v ffv1 -c:a pcm_u8 apart.mkv",
                   dir);
    ASSERT_EQ(made.exit_code, 0) << made.err;

    std::string command = c.command;
    command.replace(command.find("YCFILTER"), 8, YCFILTER_PATH);
    command.replace(command.find("APART"), 5, "apart.mkv");
    const PeakRun run = RunMeasured(command, dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_LT(run.peak_kilobytes, kPeakLimitKilobytes) << "the sound between the pictures was held back";

    const CommandResult counted =
        RunCommand(kFfprobe + " -count_packets -show_entries stream=codec_type,nb_read_packets -of csv=p=0 " +
                       (dir / "out.mkv").string(),
                   dir);
    ASSERT_EQ(counted.exit_code, 0) << counted.err;
    const std::string expected =
        "video," + std::to_string(c.pictures) + "\n" +
        (c.sound_packets > 0 ? "audio," + std::to_string(c.sound_packets) + "\n" : std::string());
    EXPECT_EQ(counted.out, expected);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Runs, FarApartPictures, ::testing::ValuesIn(kFarApartCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace yc
