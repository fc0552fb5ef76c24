// FFmpeg's log as ycfilter passes it to standard error and keeps its errors:
// messages FFmpeg writes in pieces come out as one line each, also when
// other threads log meanwhile, and the callback FFmpeg calls throws nothing
// into FFmpeg, even when memory runs out (in this process, and in ycfilter
// under a memory limit).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "support/address_space.h"
#include "support/command.h"
#include "tools/media/ffmpeg/ffmpeg.h"
#include "tools/media/ffmpeg/ffmpeg_log.h"

// Allocations fail on a thread that asks for it, as they do under a memory
// limit.
namespace {
thread_local bool g_fail_allocations = false;

void* Allocate(std::size_t size) {
    if (g_fail_allocations) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}
void* AllocateOrThrow(std::size_t size) {
    if (void* memory = Allocate(size)) return memory;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace yc {
namespace {

// A demuxer as FFmpeg's log sees it: a context whose class names it.
AVClass DemuxerClass() {
    AVClass demuxer{};
    demuxer.class_name = "mpegts";
    demuxer.item_name = av_default_item_name;
    demuxer.version = LIBAVUTIL_VERSION_INT;
    demuxer.category = AV_CLASS_CATEGORY_DEMUXER;
    return demuxer;
}
const AVClass kDemuxer = DemuxerClass();
struct Context {
    const AVClass* cls = &kDemuxer;
};

std::string Prefix(const Context& context) {
    char text[64];
    std::snprintf(text, sizeof text, "[mpegts @ %p] ", static_cast<const void*>(&context));
    return text;
}

struct Piece {
    bool from_demuxer;  // else with no context: FFmpeg names no component
    int level;
    const char* text;
};

struct PiecesCase {
    const char* name;
    const char* loglevel;  // --loglevel
    std::vector<Piece> pieces;
    const char* line;   // on standard error, after the prefix
    const char* error;  // kept for our own messages
};

void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }

class PiecedMessages : public ::testing::TestWithParam<PiecesCase> {};

// Each message is logged in pieces, as FFmpeg's demuxer reports a corrupt
// packet: one line on standard error, and the whole line as the error.
TEST_P(PiecedMessages, MakeOneLine) {
    const PiecesCase& c = GetParam();
    PassFfmpegLog(c.loglevel);
    TakeFfmpegError();
    Context context;
    ::testing::internal::CaptureStderr();
    for (const Piece& piece : c.pieces) av_log(piece.from_demuxer ? &context : nullptr, piece.level, "%s", piece.text);
    const std::string shown = ::testing::internal::GetCapturedStderr();
    const std::string prefix = c.pieces.front().from_demuxer ? Prefix(context) : "ffmpeg: ";
    EXPECT_EQ(shown, prefix + c.line + "\n");
    EXPECT_EQ(TakeFfmpegError(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PiecedMessages,
    ::testing::Values(
        PiecesCase{"warning",
                   "",
                   {{true, AV_LOG_WARNING, "Packet corrupt (stream = 0, dts = 9)"}, {true, AV_LOG_WARNING, ".\n"}},
                   "Packet corrupt (stream = 0, dts = 9).",
                   ""},
        PiecesCase{
            "error",
            "error",
            {{true, AV_LOG_ERROR, "Invalid data"}, {true, AV_LOG_ERROR, " in packet"}, {true, AV_LOG_ERROR, " 7\n"}},
            "Invalid data in packet 7",
            "Invalid data in packet 7"},
        PiecesCase{"no_component",
                   "info",
                   {{false, AV_LOG_INFO, "Stream mapping:"}, {false, AV_LOG_INFO, " none\n"}},
                   "Stream mapping: none",
                   ""},
        // A piece below the level shown neither ends nor continues a line.
        PiecesCase{"hidden_piece_between",
                   "warning",
                   {{true, AV_LOG_WARNING, "Packet corrupt"},
                    {true, AV_LOG_DEBUG, "probing\n"},
                    {true, AV_LOG_WARNING, ", dropping it.\n"}},
                   "Packet corrupt, dropping it.",
                   ""}),
    [](const ::testing::TestParamInfo<PiecesCase>& row) { return row.param.name; });

// Two threads log at once, one of them in pieces: each line stays whole.
TEST(PiecedMessagesOnThreads, StayWhole) {
    PassFfmpegLog("warning");
    Context first;
    Context second;
    ::testing::internal::CaptureStderr();
    std::mutex step;
    std::unique_lock hold(step);
    std::promise<void> first_piece;
    std::thread pieces([&] {
        av_log(&first, AV_LOG_WARNING, "Packet corrupt (stream = %d)", 1);
        first_piece.set_value();
        std::lock_guard wait(step);  // until the other thread's line is out
        av_log(&first, AV_LOG_WARNING, ".\n");
    });
    first_piece.get_future().wait();
    std::thread other([&] { av_log(&second, AV_LOG_WARNING, "PES packet size mismatch\n"); });
    other.join();
    hold.unlock();
    pieces.join();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              Prefix(second) + "PES packet size mismatch\n" + Prefix(first) + "Packet corrupt (stream = 1).\n");
}

struct StarvedCase {
    const char* name;
    const char* loglevel;
    int level;
    bool shown;  // on standard error
    bool kept;   // for our own messages
};

void PrintTo(const StarvedCase& c, std::ostream* os) { *os << c.name; }

class LogWithoutMemory : public ::testing::TestWithParam<StarvedCase> {};

// FFmpeg's log callback is C's to call: when memory runs out inside it,
// the message is lost but nothing is thrown into FFmpeg, and the next
// message is shown and kept whole.
TEST_P(LogWithoutMemory, ThrowsNothingIntoFfmpeg) {
    const StarvedCase& c = GetParam();
    PassFfmpegLog(c.loglevel);
    TakeFfmpegError();
    Context context;
    ::testing::internal::CaptureStderr();
    g_fail_allocations = true;
    bool thrown = false;
    try {
        av_log(&context, c.level, "a message longer than any short string buffer: %d\n", 1);
        av_log(&context, c.level, "the first piece of another one, ");
    } catch (...) {
        thrown = true;
    }
    g_fail_allocations = false;
    av_log(&context, c.level, "the last piece\n");
    av_log(&context, c.level, "and a message after memory came back\n");
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(thrown);
    EXPECT_EQ(shown.find(Prefix(context) + "and a message after memory came back\n") != std::string::npos, c.shown)
        << shown;
    EXPECT_EQ(TakeFfmpegError(), c.kept ? "and a message after memory came back" : "");
}

INSTANTIATE_TEST_SUITE_P(Table, LogWithoutMemory,
                         ::testing::Values(StarvedCase{"warning_shown", "warning", AV_LOG_WARNING, true, false},
                                           StarvedCase{"error_kept", "quiet", AV_LOG_ERROR, false, true},
                                           StarvedCase{"error_shown_and_kept", "error", AV_LOG_ERROR, true, true}),
                         [](const ::testing::TestParamInfo<StarvedCase>& row) { return row.param.name; });

// The same under a real memory limit: ycfilter decoding HD video on eight
// threads runs out of memory at varying places, FFmpeg's log among them
// (before, about one run in three aborted). Every run ends with ycfilter's
// own line, or succeeds; none aborts.
TEST(LogUnderAMemoryLimit, EveryRunEndsWithOneLine) {
    if (!testing::kAddressSpaceLimitsWork) GTEST_SKIP() << "address-space limits do not work under the sanitizers";
    const std::filesystem::path dir = std::filesystem::path(TEST_SCRATCH_DIR) / "log_memory_limit";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto in = [&](const std::string& command) {
        return testing::RunCommand("cd '" + dir.string() + "' && " + command, dir);
    };
    auto r = in(std::string(FFMPEG_PATH) +
                " -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=1 -c:v libx264 hd.mp4");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (int run = 0; run < 10; ++run) {
        r = in(testing::AddressSpaceLimit(470000) + YCFILTER_PATH + " velmar --threads 8 hd.mp4 out.mkv --overwrite");
        EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << "run " << run << ": status " << r.exit_code << "\n"
                                                          << r.err;
        if (r.exit_code == 1) {
            const size_t last = r.err.rfind('\n', r.err.size() - 2);
            EXPECT_EQ(r.err.compare(last == std::string::npos ? 0 : last + 1, 10, "ycfilter: "), 0) << r.err;
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace yc
