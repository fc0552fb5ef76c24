// ycfilter and the user's files: what it refuses to replace, what it keeps of
// a replaced file, what an interrupted or short run leaves behind, and the
// frame sizes it refuses before allocating.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/address_space.h"
#include "support/command.h"
#include "support/random_frame.h"
#include "tools/atomic_output.h"
#include "tools/frame_limits.h"
#include "tools/pipeline/raw_frames.h"

namespace yc {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;
using testing::Slurp;

// Leaves a socket node at `path`. A socket address holds at most 107 bytes,
// and build trees can sit deeper than that, so the socket is bound through a
// short link to its directory.
void MakeSocketNode(const fs::path& path) {
    char base[] = "/tmp/ycsock.XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr) << std::strerror(errno);
    const fs::path link = fs::path(base) / "d";
    fs::create_directory_symlink(fs::absolute(path.parent_path()), link);
    const std::string short_path = (link / path.filename()).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(short_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, short_path.c_str(), short_path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bind_error = errno;
    close(fd);
    fs::remove_all(base);
    ASSERT_EQ(bound, 0) << short_path << ": " << std::strerror(bind_error);
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = fs::path(TEST_SCRATCH_DIR) / name;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    fs::path Put(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Bytes(const std::vector<PixelYC>& pixels) {
        return std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size() * sizeof(PixelYC));
    }
    // `frames` random 8x6 frames.
    static std::string Frames(int frames) {
        std::string bytes;
        for (int i = 0; i < frames; ++i) bytes += Bytes(testing::RandomFrame(8, 6, 40 + i));
        return bytes;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs a shell command, or ycfilter, in the scratch directory.
    testing::CommandResult Sh(const std::string& command) {
        return RunCommand("cd " + dir_.string() + " && " + command, dir_);
    }
    testing::CommandResult Ycf(const std::string& args) { return Sh(std::string(YCFILTER_PATH) + " " + args); }
    static int Mode(const fs::path& path) {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return static_cast<int>(st.st_mode & 07777);
    }
    fs::path dir_;
};

// ---------------------------------------------------------------- limits

struct SizeCase {
    int64_t width;
    int64_t height;
    bool accepted;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class FrameLimits : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FrameLimits, AcceptOrNameTheSizeAndTheLimit) {
    const SizeCase c = GetParam();
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    if (c.accepted) {
        EXPECT_NO_THROW(CheckFrameSize(c.width, c.height, "the input"));
        return;
    }
    try {
        CheckFrameSize(c.width, c.height, "the input");
        ADD_FAILURE() << size << " accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("the input is " + size + ": ", 0), 0u) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FrameLimits,
                         ::testing::Values(SizeCase{1, 1, true}, SizeCase{8192, 8192, true},
                                           SizeCase{32768, 2048, true}, SizeCase{2048, 32768, true},
                                           SizeCase{8193, 8192, false}, SizeCase{32769, 1, false},
                                           SizeCase{1, 32769, false}, SizeCase{32768, 32768, false},
                                           SizeCase{0, 5, false}, SizeCase{5, -1, false},
                                           SizeCase{int64_t{1} << 40, int64_t{1} << 40, false}));

TEST(FrameLimitMessage, NamesTheSizeAndTheLimits) {
    try {
        CheckFrameSize(16000, 16000, "--size");
        FAIL() << "16000x16000 accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "--size is 16000x16000: frames are limited to 67108864 pixels (32768 per side)");
    }
}

TEST(FrameBytes, AreCheckedForOverflow) {
    EXPECT_EQ(CheckedFrameBytes(1920, 1080, 6), size_t{1920} * 1080 * 6);
    EXPECT_EQ(CheckedFrameBytes(0, 1080, 6), 0u);
    // The largest frame and the largest padded image fit even a 32-bit size_t.
    static_assert(kMaxFramePixels * 6 < (int64_t{1} << 31) && kMaxImagePixels * 6 < (int64_t{1} << 32));
    const int64_t half = int64_t{1} << (4 * sizeof(size_t));  // half * half overflows size_t
    EXPECT_THROW(CheckedFrameBytes(half, half, 1), std::runtime_error);
    EXPECT_THROW(CheckedFrameBytes(half, half / 2, 6), std::runtime_error);
    EXPECT_THROW(CheckedFrameBytes(-1, 4, 6), std::runtime_error);
}

// ---------------------------------------------------------------- raw reader

struct ReadCase {
    const char* what;
    size_t bytes;  // of the input
    int32_t width, height;
    uint64_t frames;  // complete frames read
    bool truncated;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class RawReader : public ::testing::TestWithParam<ReadCase> {};

// Every complete frame is returned in order, and the end inside a frame is
// reported with the count of complete ones.
TEST_P(RawReader, ReadsCompleteFramesAndCountsThemAtATruncation) {
    const ReadCase c = GetParam();
    std::string input(c.bytes, '\0');
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7 + i / 251);
    std::FILE* file = fmemopen(input.data(), input.size(), "rb");
    ASSERT_NE(file, nullptr);
    RawFrameReader reader(file, "in.yc", c.width, c.height);
    const size_t frame_bytes = RawFrameReader::FrameBytes(c.width, c.height);
    std::vector<PixelYC> pixels;
    uint64_t frames = 0;
    bool truncated = false;
    try {
        while (reader.Next(pixels)) {
            ASSERT_EQ(pixels.size() * sizeof(PixelYC), frame_bytes);
            EXPECT_EQ(std::memcmp(pixels.data(), input.data() + frames * frame_bytes, frame_bytes), 0)
                << "frame " << frames;
            ++frames;
        }
    } catch (const TruncatedInput& error) {
        truncated = true;
        EXPECT_EQ(error.complete_frames(), c.frames);
        const std::string complete = std::to_string(c.frames) + (c.frames == 1 ? " frame" : " frames") + " complete";
        EXPECT_NE(std::string(error.what()).find(complete), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("in.yc ends inside frame " + std::to_string(c.frames + 1)),
                  std::string::npos)
            << error.what();
    }
    std::fclose(file);
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(truncated, c.truncated);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RawReader,
    ::testing::Values(ReadCase{"empty", 0, 8, 6, 0, false}, ReadCase{"one frame", 288, 8, 6, 1, false},
                      ReadCase{"three frames", 864, 8, 6, 3, false}, ReadCase{"one byte short", 863, 8, 6, 2, true},
                      ReadCase{"one byte", 1, 8, 6, 0, true}, ReadCase{"a frame and a half", 432, 8, 6, 1, true},
                      // Frames larger than the reader's pieces of 1 MiB.
                      ReadCase{"two big frames", 2 * 1000 * 400 * 6, 1000, 400, 2, false},
                      ReadCase{"big frame cut mid-piece", 1000 * 400 * 6 + 1500000, 1000, 400, 1, true}));

// A short input with a huge frame size costs memory for what arrived, not
// for the frame it announced (8192x8192 is 384 MiB).
TEST(RawReaderMemory, GrowsTheFrameOnlyAsDataArrives) {
    std::string input(3000, 'x');
    std::FILE* file = fmemopen(input.data(), input.size(), "rb");
    ASSERT_NE(file, nullptr);
    RawFrameReader reader(file, "in.yc", 8192, 8192);
    std::vector<PixelYC> pixels;
    EXPECT_THROW(reader.Next(pixels), TruncatedInput);
    std::fclose(file);
    EXPECT_LE(pixels.capacity() * sizeof(PixelYC), size_t{2} << 20);
}

TEST(RawReaderMemory, RefusesFramesBeyondTheLimits) {
    EXPECT_THROW(RawFrameReader(stdin, "in.yc", 32768, 32768), std::runtime_error);
}

// ---------------------------------------------------------------- AtomicOutput

using AtomicOutputFiles = Files;

// The existence check at the start is not enough: a file created at the
// output path during the run is kept, and the result is not written.
TEST_F(AtomicOutputFiles, AFileThatAppearsDuringTheRunIsKept) {
    const fs::path target = dir_ / "out.yc";
    {
        AtomicOutput output(target, false);
        output.Write("result", 6);
        Put("out.yc", "someone else's");
        try {
            output.Commit();
            ADD_FAILURE() << "Commit replaced a file that appeared during the run";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      target.string() + " appeared during the run; it was kept and the result was not written");
        }
    }
    EXPECT_EQ(Slurp(target), "someone else's");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.yc"});
}

TEST_F(AtomicOutputFiles, WithOverwriteAFileThatAppearsIsReplaced) {
    const fs::path target = dir_ / "out.yc";
    AtomicOutput output(target, true);
    output.Write("result", 6);
    Put("out.yc", "someone else's");
    output.Commit();
    EXPECT_EQ(Slurp(target), "result");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.yc"});
}

TEST_F(AtomicOutputFiles, WithoutCommitNothingIsLeft) {
    {
        AtomicOutput output(dir_ / "out.yc", false);
        output.Write("result", 6);
        EXPECT_EQ(Names().size(), 1u) << "no temporary file beside the target";
    }
    EXPECT_TRUE(Names().empty());
}

struct NotRegularCase {
    const char* what;
    std::function<fs::path(const fs::path& dir)> make;  // returns the output path
    const char* message;
};

void PrintTo(const NotRegularCase& c, std::ostream* os) { *os << c.what; }

class NotRegularOutputs : public Files, public ::testing::WithParamInterface<std::tuple<NotRegularCase, bool>> {};

// Refused in the constructor, before anything is written, overwrite or not;
// whatever is there stays as it was and no temporary file is left.
TEST_P(NotRegularOutputs, AreRefusedBeforeWriting) {
    const auto& [c, overwrite] = GetParam();
    const fs::path target = c.make(dir_);
    const auto before = Names();
    struct stat st_before {};
    ASSERT_EQ(lstat(target.c_str(), &st_before), 0);
    try {
        AtomicOutput output(target, overwrite);
        ADD_FAILURE() << c.what << " accepted as output";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), target.string() + " " + c.message);
    }
    struct stat st_after {};
    ASSERT_EQ(lstat(target.c_str(), &st_after), 0);
    EXPECT_EQ(st_after.st_mode, st_before.st_mode);
    EXPECT_EQ(st_after.st_ino, st_before.st_ino);
    EXPECT_EQ(Names(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotRegularOutputs,
    ::testing::
        Combine(
            ::testing::Values(
                NotRegularCase{"directory",
                               [](const fs::path& dir) {
                                   fs::create_directory(dir / "out.yc");
                                   return dir / "out.yc";
                               },
                               "is a directory"},
                NotRegularCase{"fifo",
                               [](const fs::path& dir) {
                                   mkfifo((dir / "out.yc").c_str(), 0644);
                                   return dir / "out.yc";
                               },
                               "is a named pipe (FIFO)"},
                NotRegularCase{"device", [](const fs::path&) { return fs::path("/dev/null"); }, "is a device"},
                NotRegularCase{"socket",
                               [](const fs::path& dir) {
                                   // bind() leaves the node behind after the socket is closed.
                                   MakeSocketNode(dir / "out.yc");
                                   return dir / "out.yc";
                               },
                               "is a socket"},
                NotRegularCase{
                    "link to a regular file",
                    [](const fs::path& dir) {
                        std::ofstream(dir / "real.yc") << "kept";
                        fs::create_symlink("real.yc", dir / "out.yc");
                        return dir / "out.yc";
                    },
                    "is a symbolic link: give the file it points to as OUTPUT"},
                NotRegularCase{
                    "dangling link",
                    [](const fs::path& dir) {
                        fs::create_symlink("nowhere.yc", dir / "out.yc");
                        return dir / "out.yc";
                    },
                    "is a symbolic link: give the file it points to as OUTPUT"}),
            ::testing::Bool()));

struct ModeCase {
    int mode;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << std::oct << c.mode; }

class ReplacedMode : public Files, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ReplacedMode, PassesToTheNewFile) {
    const fs::path target = Put("out.yc", "old");
    ASSERT_EQ(chmod(target.c_str(), static_cast<mode_t>(GetParam().mode)), 0);
    AtomicOutput output(target, true);
    output.Write("new", 3);
    output.Commit();
    EXPECT_EQ(Slurp(target), "new");
    EXPECT_EQ(Mode(target), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Table, ReplacedMode,
                         ::testing::Values(ModeCase{0600}, ModeCase{0640}, ModeCase{0755}, ModeCase{0444}));

TEST_F(AtomicOutputFiles, ANewFileGetsTheUsualMode) {
    const mode_t mask = umask(0);
    umask(mask);
    AtomicOutput output(dir_ / "out.yc", false);
    output.Commit();
    EXPECT_EQ(Mode(dir_ / "out.yc"), static_cast<int>(0666 & ~mask));
}

TEST_F(AtomicOutputFiles, AReplacedFileKeepsItsOwnerWherePermitted) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
    const fs::path target = Put("out.yc", "old");
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    AtomicOutput output(target, true);
    output.Commit();
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

// ---------------------------------------------------------------- ycfilter

struct ExistingCase {
    const char* what;
    const char* args;  // run in the scratch directory, which holds in.yc and out.yc
};

void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.what; }

class ExistingOutput : public Files, public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingOutput, IsRefusedAndUntouchedWithoutOverwrite) {
    const ExistingCase& c = GetParam();
    const std::string input = Frames(2);
    Put("in.yc", input);
    Put("out.yc", "precious");
    ASSERT_EQ(chmod((dir_ / "out.yc").c_str(), 0600), 0);
    const auto r = Ycf(c.args);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("exists: add --overwrite to replace it"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(Slurp(dir_ / "in.yc"), input);
    EXPECT_EQ(Slurp(dir_ / "out.yc"), "precious");
    EXPECT_EQ(Mode(dir_ / "out.yc"), 0600);
    EXPECT_EQ(Names(), (std::vector<std::string>{"in.yc", "out.yc"}));
}

INSTANTIATE_TEST_SUITE_P(Table, ExistingOutput,
                         ::testing::Values(ExistingCase{"raw to raw", "velmar --size 8x6 in.yc out.yc"},
                                           ExistingCase{"standard input", "velmar --size 8x6 - out.yc < in.yc"},
                                           ExistingCase{"tessolve", "tessolve --size 8x6 in.yc out.yc"}));

struct SameFileCase {
    const char* what;
    const char* make;  // shell command run first in the scratch directory, which holds in.yc
    const char* args;
    const char* message;  // the one line on standard error; nullptr: the run succeeds
};

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.what; }

class InputAsOutput : public Files, public ::testing::WithParamInterface<SameFileCase> {};

// The input is never replaced by its own result, whatever name reaches it;
// another file with the same bytes is just another file.
TEST_P(InputAsOutput, IsRefusedAndTheInputKept) {
    const SameFileCase& c = GetParam();
    const std::string input = Frames(2);
    Put("in.yc", input);
    ASSERT_EQ(Sh(c.make).exit_code, 0);
    const std::vector<std::string> names = Names();
    const auto r = Ycf(c.args);
    if (c.message == nullptr) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
    } else {
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, std::string("ycfilter: ") + c.message + "\n");
        EXPECT_EQ(Names(), names);
    }
    EXPECT_EQ(Slurp(dir_ / "in.yc"), input);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InputAsOutput,
    ::testing::Values(
        SameFileCase{"same name", "true", "velmar --overwrite --size 8x6 in.yc in.yc",
                     "OUTPUT in.yc and INPUT in.yc are the same file: the result would replace the source; write it "
                     "to another file"},
        SameFileCase{"same name without overwrite", "true", "velmar --size 8x6 in.yc in.yc",
                     "OUTPUT in.yc and INPUT in.yc are the same file: the result would replace the source; write it "
                     "to another file"},
        SameFileCase{"dot slash", "true", "velmar --overwrite --size 8x6 in.yc ./in.yc",
                     "OUTPUT ./in.yc and INPUT in.yc are the same file: the result would replace the source; write "
                     "it to another file"},
        SameFileCase{"through a directory's other name", "mkdir sub && ln -s .. sub/up",
                     "velmar --overwrite --size 8x6 in.yc sub/up/in.yc",
                     "OUTPUT sub/up/in.yc and INPUT in.yc are the same file: the result would replace the source; "
                     "write it to another file"},
        SameFileCase{"hard link", "ln in.yc link.yc", "tessolve --overwrite --size 8x6 link.yc in.yc",
                     "OUTPUT in.yc and INPUT link.yc are the same file: the result would replace the source; write "
                     "it to another file"},
        SameFileCase{"standard input from it", "true", "velmar --overwrite --size 8x6 - in.yc < in.yc",
                     "OUTPUT in.yc and INPUT (standard input) are the same file: the result would replace the "
                     "source; write it to another file"},
        SameFileCase{"standard output appended to it", "true", "velmar --size 8x6 in.yc - >> in.yc",
                     "OUTPUT (standard output) and INPUT in.yc are the same file: the result would replace the "
                     "source; write it to another file"},
        SameFileCase{"a copy", "cp in.yc copy.yc", "velmar --overwrite --size 8x6 in.yc copy.yc", nullptr}));

// With --overwrite the result replaces the file and keeps its mode.
TEST_F(Files, OverwriteKeepsTheModeOfTheReplacedFile) {
    Put("in.yc", Frames(2));
    Put("out.yc", "old");
    ASSERT_EQ(chmod((dir_ / "out.yc").c_str(), 0600), 0);
    auto r = Ycf("velmar --size 8x6 in.yc fresh.yc");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = Ycf("velmar --overwrite --size 8x6 in.yc out.yc");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Slurp(dir_ / "out.yc"), Slurp(dir_ / "fresh.yc"));
    EXPECT_EQ(Mode(dir_ / "out.yc"), 0600);
}

struct SpecialCase {
    const char* what;
    const char* make;     // shell command making out.yc in the scratch directory
    const char* message;  // after "out.yc "
};

void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.what; }

class SpecialOutput : public Files, public ::testing::WithParamInterface<std::tuple<SpecialCase, bool>> {};

// Refused before a byte of input is read: the rest of standard input is
// still there for the next command.
TEST_P(SpecialOutput, IsRefusedWithoutConsumingTheInput) {
    const auto& [c, overwrite] = GetParam();
    if (std::string(c.make).find("mknod") != std::string::npos && geteuid() != 0)
        GTEST_SKIP() << "only root makes device nodes";
    const std::string input = Frames(3);
    Put("in.yc", input);
    ASSERT_EQ(Sh(c.make).exit_code, 0);
    const auto r = Sh(std::string("(") + YCFILTER_PATH + " velmar" + (overwrite ? " --overwrite" : "") +
                      " --size 8x6 - out.yc; echo status $? >&2; cat > rest.yc) < in.yc");
    EXPECT_EQ(r.err, std::string("ycfilter: out.yc ") + c.message + "\nstatus 1\n");
    EXPECT_EQ(Slurp(dir_ / "rest.yc"), input);
    EXPECT_EQ(Names(), (std::vector<std::string>{"in.yc", "out.yc", "rest.yc"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpecialOutput,
    ::testing::Combine(::testing::Values(SpecialCase{"directory", "mkdir out.yc", "is a directory"},
                                         SpecialCase{"fifo", "mkfifo out.yc", "is a named pipe (FIFO)"},
                                         SpecialCase{"device", "mknod out.yc c 1 3", "is a device"},
                                         SpecialCase{"link", "ln -s in.yc out.yc",
                                                     "is a symbolic link: give the file it points to as OUTPUT"}),
                       ::testing::Bool()));

struct LimitCase {
    const char* what;
    const char* args;
    const char* message;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.what; }

class SizeLimits : public Files, public ::testing::WithParamInterface<LimitCase> {};

// Sizes beyond the limits are refused before reading, and without the
// memory they would need: ycfilter runs with 1 GB of address space.
TEST_P(SizeLimits, AreRefusedBeforeReading) {
    const LimitCase& c = GetParam();
    const std::string input = Frames(1);
    Put("in.yc", input);
    const auto r = Sh(testing::AddressSpaceLimit(1000000) + "(" + YCFILTER_PATH + " velmar --threads 1 " + c.args +
                      "; echo status $? >&2; cat > rest.yc) < in.yc");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("status 1\n"), r.err.size() - 9) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_EQ(Slurp(dir_ / "rest.yc"), input);
    EXPECT_EQ(Names(), (std::vector<std::string>{"in.yc", "rest.yc"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SizeLimits,
    ::testing::Values(
        LimitCase{"largest sides", "--size 32768x32768 - out.yc",
                  "ycfilter: --size is 32768x32768: frames are limited to 67108864 pixels (32768 per side)"},
        LimitCase{"too many pixels", "--size 16000x16000 - out.yc", "--size is 16000x16000: frames are limited to"},
        LimitCase{"one side too long", "--size 32769x2 - out.yc", "--size is 32769x2: frames are limited to"},
        LimitCase{"padded image too large", "--pitch 32769 --size 16384x4096 - out.yc",
                  "--pitch 32769 is too large for 4096 rows: images are limited to 134217728 pixels"},
        LimitCase{"pitch beyond any side", "--pitch 70000 --size 8x6 - out.yc", "--pitch 70000 is too large"}));

// A big frame size on a short or empty pipe costs no more memory than what
// arrived: the limit on address space is below one 8192x8192 frame
// (384 MiB) plus what ycfilter needs anyway.
TEST_F(Files, BigFramesOnShortInputDoNotAllocateTheFrame) {
    if (!testing::kAddressSpaceLimitsWork) GTEST_SKIP() << "address-space limits do not work under sanitizers";
    Put("short.yc", std::string(1000, 'x'));
    // One malloc arena: each further thread's arena would reserve 64 MiB or
    // more of the limited address space, at moments that vary with the
    // machine's load, and a thread could then fail to start instead.
    const std::string limit = "ulimit -v 350000; export MALLOC_ARENA_MAX=1; ";
    Put("empty.yc", "");
    const std::string run = limit + "cat short.yc | " + YCFILTER_PATH + " velmar --threads 1 --size 8192x8192 - out.yc";
    auto r = Sh(run);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "ycfilter: standard input ends inside frame 1 (1000 of 402653184 bytes for 8192x8192): "
              "0 frames complete\n");
    r = Sh(limit + "cat empty.yc | " + YCFILTER_PATH + " velmar --threads 1 --size 8192x8192 - out.yc");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Slurp(dir_ / "out.yc"), "");
    // The same limit does stop a run that does need the frame.
    r = Sh(limit + "head -c 402653184 /dev/zero | " + YCFILTER_PATH + " velmar --threads 1 --size 8192x8192 - big.yc");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("ycfilter: out of memory"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "big.yc"));
}

struct TruncatedCase {
    const char* what;
    const char* input;  // "in.yc" or "-" (the same file through a pipe)
    bool keep_partial;
};

void PrintTo(const TruncatedCase& c, std::ostream* os) { *os << c.what; }

class TruncatedInputRuns : public Files, public ::testing::WithParamInterface<TruncatedCase> {};

// Input that ends inside frame 3 fails, saying so; only with --keep-partial
// is the output published, holding the two complete frames filtered, with a
// warning and a successful exit.
TEST_P(TruncatedInputRuns, FailAndPublishOnlyWhenAsked) {
    const TruncatedCase& c = GetParam();
    const std::string whole = Frames(2);
    Put("two.yc", whole);
    Put("in.yc", whole + Frames(1).substr(0, 100));
    auto r = Ycf("velmar --size 8x6 two.yc expected.yc");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string keep = c.keep_partial ? " --keep-partial" : "";
    const std::string input = std::string(c.input) == "-" ? "- < in.yc" : "in.yc";
    r = Ycf("velmar" + keep + " --size 8x6 " + input + " out.yc");
    EXPECT_EQ(r.exit_code, c.keep_partial ? 0 : 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("2 frames complete"), std::string::npos) << r.err;
    if (c.keep_partial) {
        EXPECT_EQ(r.err.rfind("ycfilter: warning: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("out.yc holds them (--keep-partial)"), std::string::npos) << r.err;
        EXPECT_EQ(Slurp(dir_ / "out.yc"), Slurp(dir_ / "expected.yc"));
        EXPECT_EQ(Names(), (std::vector<std::string>{"expected.yc", "in.yc", "out.yc", "two.yc"}));
    } else {
        EXPECT_EQ(Names(), (std::vector<std::string>{"expected.yc", "in.yc", "two.yc"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TruncatedInputRuns,
                         ::testing::Values(TruncatedCase{"file", "in.yc", false}, TruncatedCase{"pipe", "-", false},
                                           TruncatedCase{"file kept", "in.yc", true},
                                           TruncatedCase{"pipe kept", "-", true}));

struct CutShortCase {
    const char* what;
    bool keep_partial;
};

void PrintTo(const CutShortCase& c, std::ostream* os) { *os << c.what; }

class CutShortToStandardOutput : public Files, public ::testing::WithParamInterface<CutShortCase> {};

// A raw stream that ends inside frame 51, filtered to a pipe: what is on
// the pipe cannot be taken back, so every complete frame is written
// before the run fails (or, with --keep-partial, succeeds with a warning).
TEST_P(CutShortToStandardOutput, WritesEveryCompleteFrame) {
    const CutShortCase& c = GetParam();
    const std::string whole = Frames(50);
    Put("whole.yc", whole);
    Put("in.yc", whole + Frames(1).substr(0, 100));
    auto r = Ycf("velmar --size 8x6 whole.yc expected.yc");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string keep = c.keep_partial ? " --keep-partial" : "";
    r = Sh("{ " + std::string(YCFILTER_PATH) + " velmar" + keep +
           " --size 8x6 - - <in.yc; echo $? >status; } | cat >out.yc");
    EXPECT_EQ(Slurp(dir_ / "status"), c.keep_partial ? "0\n" : "1\n");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("standard input ends inside frame 51"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(dir_ / "out.yc").size(), whole.size());
    EXPECT_EQ(Slurp(dir_ / "out.yc"), Slurp(dir_ / "expected.yc"));
}

INSTANTIATE_TEST_SUITE_P(Table, CutShortToStandardOutput,
                         ::testing::Values(CutShortCase{"failing", false}, CutShortCase{"kept", true}));

struct RawInputCase {
    const char* what;
    const char* command;  // ycfilter's arguments after the filter and size
    int frames;           // in frames.yc, which the command may read
    const char* output;   // what is expected in out.yc, as frames.yc filtered; "" none
    const char* error;    // the one line on standard error, if any
};

void PrintTo(const RawInputCase& c, std::ostream* os) { *os << c.what; }

class RawInputs : public Files, public ::testing::WithParamInterface<RawInputCase> {};

// Raw frames from wherever a user has them: a named pipe is read as it
// arrives, as standard input is, and an empty stream filters to an empty
// one; only a --frames that selects nothing, or a picture or video made of
// nothing, is refused.
TEST_P(RawInputs, ReadAsTheyArrive) {
    const RawInputCase& c = GetParam();
    Put("frames.yc", Frames(c.frames));
    ASSERT_EQ(Ycf("velmar --size 8x6 frames.yc expected.yc").exit_code, 0);
    ASSERT_EQ(Sh("mkfifo pipe.yc && : >empty.yc").exit_code, 0);
    // The writer of the FIFO runs beside ycfilter, which opens it.
    const bool piped = std::string(c.command).find("pipe.yc") != std::string::npos;
    const auto r = Sh(std::string(piped ? "(cat frames.yc >pipe.yc &); " : "") + YCFILTER_PATH + " velmar --size 8x6 " +
                      c.command);
    if (std::string(c.error).empty()) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Slurp(dir_ / "out.yc"), Slurp(dir_ / c.output));
    } else {
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, std::string("ycfilter: ") + c.error + "\n");
        EXPECT_FALSE(fs::exists(dir_ / "out.yc"));
        EXPECT_FALSE(fs::exists(dir_ / "out.mkv"));
    }
}

std::vector<RawInputCase> RawInputCases() {
    std::vector<RawInputCase> cases{
        {"named pipe", "pipe.yc out.yc", 3, "expected.yc", ""},
        {"empty named pipe", "pipe.yc out.yc", 0, "empty.yc", ""},
        {"empty file", "empty.yc out.yc", 0, "empty.yc", ""},
        {"empty standard input", "- out.yc <empty.yc", 0, "empty.yc", ""},
        {"frames of an empty file", "--frames 2:4 empty.yc out.yc", 0, "",
         "--frames 2:4 selects no frames of empty.yc"},
    };
#if defined(YC_WITH_MEDIA)
    cases.push_back({"empty file to video", "empty.yc out.mkv", 0, "", "empty.yc holds no frames"});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, RawInputs, ::testing::ValuesIn(RawInputCases()));

struct LongNameCase {
    const char* what;
    size_t bytes;        // of the output's name
    const char* letter;  // the name is made of, before ".yc"
};

void PrintTo(const LongNameCase& c, std::ostream* os) { *os << c.what; }

class LongOutputNames : public Files, public ::testing::WithParamInterface<LongNameCase> {};

// Any name the file system holds (255 bytes) can be written, though the
// hidden temporary file beside it has more to its name.
TEST_P(LongOutputNames, AreWritten) {
    const LongNameCase& c = GetParam();
    std::string name;
    while (name.size() + std::strlen(c.letter) + 3 <= c.bytes) name += c.letter;
    name.append(c.bytes - 3 - name.size(), 'x');
    name += ".yc";
    ASSERT_EQ(name.size(), c.bytes);
    Put("in.yc", Frames(2));
    ASSERT_EQ(Ycf("velmar --size 8x6 in.yc expected.yc").exit_code, 0);
    const auto r = Ycf("velmar --size 8x6 in.yc '" + name + "'");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Slurp(dir_ / name), Slurp(dir_ / "expected.yc"));
    std::vector<std::string> expected{"expected.yc", "in.yc", name};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, LongOutputNames,
                         ::testing::Values(LongNameCase{"247 bytes", 247, "a"}, LongNameCase{"248 bytes", 248, "a"},
                                           LongNameCase{"255 bytes", 255, "a"},
                                           LongNameCase{"255 bytes of two-byte letters", 255, "\xc3\xa9"},
                                           LongNameCase{"255 bytes of three-byte letters", 255, "\xe6\x97\xa5"}));

// ---------------------------------------------------------------- signals

class Interrupted : public Files, public ::testing::WithParamInterface<int> {};

// ycfilter reads a long stream from a FIFO and is signalled mid-run: it dies
// of the signal (the shell reports 128+N), says so in one line, and leaves
// neither the output nor its temporary file.
TEST_P(Interrupted, LeavesNoTemporaryFile) {
    const int number = GetParam();
    const fs::path fifo = dir_ / "in.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path err = dir_ / "err.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
        const int in = open(fifo.c_str(), O_RDONLY);
        const int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || chdir(fifo.parent_path().c_str()) != 0) _exit(120);
        dup2(in, 0);
        dup2(out, 2);
        execl(YCFILTER_PATH, "ycfilter", "velmar", "--threads", "2", "--size", "64x48", "-", "out.yc",
              static_cast<char*>(nullptr));
        _exit(121);
    }
    const int feed = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(feed, 0);
    const std::string frames = Bytes(testing::RandomFrame(64, 48, 7));
    for (int i = 0; i < 4; ++i) ASSERT_EQ(write(feed, frames.data(), frames.size()), ssize_t(frames.size()));
    // Wait for filtered frames in the temporary file; the FIFO stays open,
    // so ycfilter then waits for more.
    bool writing = false;
    for (int i = 0; i < 1000 && !writing; ++i) {
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename().string().rfind(".out.yc.", 0) == 0 && entry.file_size() > 0) writing = true;
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(writing) << "no temporary output appeared";
    ASSERT_EQ(kill(child, number), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(feed);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), number);
    const char* name = number == SIGINT ? "SIGINT" : number == SIGTERM ? "SIGTERM" : "SIGHUP";
    EXPECT_EQ(Slurp(err), std::string("ycfilter: interrupted by ") + name + "; out.yc was not written\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"err.txt", "in.fifo"}));
}

INSTANTIATE_TEST_SUITE_P(Table, Interrupted, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signal_case) {
                             return signal_case.param == SIGINT    ? "SIGINT"
                                    : signal_case.param == SIGTERM ? "SIGTERM"
                                                                   : "SIGHUP";
                         });

// Through a shell, the status is the conventional 128+N.
TEST_F(Files, AShellSeesTheSignalStatus) {
    // The FIFO is held open (descriptor 3) so that ycfilter waits for
    // input once its temporary output exists.
    const auto r = Sh(std::string("mkfifo in.fifo; (") + YCFILTER_PATH +
                      " velmar --size 8x6 - out.yc < in.fifo & pid=$!; exec 3>in.fifo; " +
                      "for i in $(seq 500); do ls -a | grep -q '^[.]out[.]yc[.]' && break; sleep 0.02; done; " +
                      "kill -TERM $pid; wait $pid; echo status $?; exec 3>&-)");
    EXPECT_EQ(r.out, "status 143\n") << r.err;
    // The shell may add its own report ("Terminated") after ycfilter's line.
    EXPECT_EQ(r.err.rfind("ycfilter: interrupted by SIGTERM; out.yc was not written\n", 0), 0u) << r.err;
    EXPECT_EQ(Names(), std::vector<std::string>{"in.fifo"});
}

// Raw frames are told by the extension in any case: upper-case names give
// the same bytes as lower-case ones.
TEST_F(Files, UpperCaseYcNamesAreRawFrames) {
    Put("in.yc", Frames(2));
    Put("IN.YC", Frames(2));
    ASSERT_EQ(Ycf("velmar --size 8x6 in.yc out.yc").exit_code, 0);
    const auto r = Ycf("velmar --size 8x6 IN.YC OUT.YC");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Slurp(dir_ / "OUT.YC"), Slurp(dir_ / "out.yc"));
    EXPECT_EQ(Slurp(dir_ / "OUT.YC").size(), Frames(2).size());
}

}  // namespace
}  // namespace yc
