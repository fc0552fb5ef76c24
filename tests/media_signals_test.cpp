// ycfilter ended from outside while it writes a video: a reader of its log
// that goes away (SIGPIPE) and Ctrl-C with and without --keep-partial. What
// the user asked to keep is a complete, playable file; everything else
// leaves no trace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/random_frame.h"

namespace yc {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::Slurp;

const std::string kYcfilter = YCFILTER_PATH;
const std::string kFfmpeg = std::string(FFMPEG_PATH) + " -v error -y";
const std::string kFfprobe = std::string(FFPROBE_PATH) + " -v error";

class Signals : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("signals-") + info->test_suite_name() + "." + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = fs::path(TEST_SCRATCH_DIR) / name;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    CommandResult Run(const std::string& command) const {
        return testing::RunCommand("cd '" + dir_.string() + "' && " + command, dir_);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool HiddenOutputExists(const std::string& output) const {
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename().string().rfind("." + output + ".", 0) == 0) return true;
        return false;
    }

    fs::path dir_;
};

// The reader of ycfilter's log goes away while the video is written
// (`ycfilter ... 2>&1 | head`): ycfilter ends by SIGPIPE, as any tool, and
// its temporary output goes with it.
TEST_F(Signals, AClosedLogPipeLeavesNoTemporaryFile) {
    // Long enough that its debug log fills the pipe once the output exists.
    auto r = Run(kFfmpeg + " -f lavfi -i testsrc2=size=64x48:rate=25:duration=30 -c:v libx264 -g 10 long.mp4");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The reader takes one line, waits until the output is being written,
    // and leaves; ycfilter's next line then meets a closed pipe.
    r = Run("{ " + kYcfilter + " velmar --loglevel debug long.mp4 o.mkv 2>&1; echo $? >status; } | " +
            "{ read first; for i in $(seq 1500); do ls -a | grep -q '^[.]o[.]mkv[.]' && break; sleep 0.02; done; }");
    EXPECT_EQ(Slurp(dir_ / "status"), "141\n");  // 128 + SIGPIPE
    EXPECT_EQ(Names(), (std::vector<std::string>{"long.mp4", "status"}));
}

struct InterruptCase {
    const char* name;
    const char* output;
    bool keep_partial;
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class Interrupts : public Signals, public ::testing::WithParamInterface<InterruptCase> {};

constexpr int kWidth = 128;
constexpr int kHeight = 96;
// More than a pipe holds (64 KiB): once a frame is written into the FIFO,
// the one before it has been read.
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * sizeof(PixelYC);
constexpr int kFramesBefore = 3;
constexpr int kFramesAfter = 20;

// Ctrl-C in the middle of a run that reads raw frames from a FIFO. With
// --keep-partial the output is finished with the frames read so far: a
// complete, playable file holding as many frames as the warning says,
// fewer than were offered; then ycfilter ends by SIGINT (status 130 in a
// shell). Without it, nothing is published.
TEST_P(Interrupts, KeepOnlyWhatWasAskedFor) {
    const InterruptCase& c = GetParam();
    std::string frames;
    for (int i = 0; i < kFramesBefore + kFramesAfter; ++i) {
        const std::vector<PixelYC> frame = testing::RandomFrame(kWidth, kHeight, 90 + i);
        frames.append(reinterpret_cast<const char*>(frame.data()), kFrameBytes);
    }
    const fs::path fifo = dir_ / "in.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path err = dir_ / "err.txt";
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
        const int in = open(fifo.c_str(), O_RDONLY);
        const int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || chdir(dir_.c_str()) != 0) _exit(120);
        dup2(in, 0);
        dup2(out, 2);
        const char* keep = c.keep_partial ? "--keep-partial" : "--quiet";
        execl(YCFILTER_PATH, "ycfilter", "velmar", keep, "--size", size.c_str(), "-", c.output,
              static_cast<char*>(nullptr));
        _exit(121);
    }
    const int feed = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(feed, 0);
    for (int i = 0; i < kFramesBefore; ++i)
        ASSERT_EQ(write(feed, frames.data() + i * kFrameBytes, kFrameBytes), ssize_t(kFrameBytes));
    ASSERT_EQ(kill(child, SIGINT), 0);
    // The rest is offered by a writer of its own, which ends when ycfilter
    // stops reading; were the signal ignored, the input would just end.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        signal(SIGPIPE, SIG_DFL);
        const size_t rest = kFramesAfter * kFrameBytes;
        _exit(write(feed, frames.data() + kFramesBefore * kFrameBytes, rest) == ssize_t(rest) ? 0 : 1);
    }
    close(feed);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    int writer_status = 0;
    ASSERT_EQ(waitpid(writer, &writer_status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << ": " << Slurp(err);
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    const std::string said = Slurp(err);
    fs::remove(err);
    fs::remove(fifo);
    if (!c.keep_partial) {
        EXPECT_EQ(said, std::string("ycfilter: interrupted by SIGINT; ") + c.output + " was not written\n");
        EXPECT_EQ(Names(), std::vector<std::string>{});
        return;
    }
    const std::string warned = "ycfilter: warning: interrupted by SIGINT after ";
    ASSERT_EQ(said.rfind(warned, 0), 0u) << said;
    const int kept = std::atoi(said.c_str() + warned.size());
    EXPECT_EQ(said, warned + std::to_string(kept) + (kept == 1 ? " frame; " : " frames; ") + c.output +
                        " holds them (--keep-partial)\n");
    EXPECT_GE(kept, 1);
    EXPECT_LT(kept, kFramesBefore + kFramesAfter);
    EXPECT_EQ(Names(), std::vector<std::string>{c.output});
    if (std::string(c.output).ends_with(".yc")) {
        // Whole frames, each filtered as in a run over those frames alone.
        std::ofstream(dir_ / "first.yc", std::ios::binary) << frames.substr(0, kept * kFrameBytes);
        const CommandResult r = Run(kYcfilter + " velmar --size " + size + " first.yc expected.yc");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(Slurp(dir_ / c.output), Slurp(dir_ / "expected.yc"));
    } else {
        // The trailer is written: every frame decodes, and there are as many
        // as the warning says.
        CommandResult r = Run(kFfprobe + " -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " + c.output);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, std::to_string(kept) + "\n");
        r = Run(kFfmpeg + " -i " + c.output + " -f null -");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Interrupts,
                         ::testing::Values(InterruptCase{"video_kept", "out.mkv", true},
                                           InterruptCase{"raw_kept", "out.yc", true},
                                           InterruptCase{"video_discarded", "out.mkv", false}),
                         [](const ::testing::TestParamInfo<InterruptCase>& row) { return row.param.name; });

}  // namespace
}  // namespace yc
