#include "tools/standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace yc {

namespace {
bool output_closed = false;  // the process was started without standard output
}  // namespace

void KeepStandardStreamsOpen() {
#if !defined(_WIN32)
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        output_closed = output_closed || fd == 1;
        // open() takes the lowest free descriptor: this one.
        const int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) close(opened);
    }
#endif
}

namespace {

// errno is that of the failed write only if it failed just now.
[[noreturn]] void Fail() {
    const std::string reason = output_closed ? "it is closed" : errno != 0 ? std::strerror(errno) : "";
    std::clearerr(stdout);
    throw std::runtime_error("cannot write standard output" + (reason.empty() ? "" : ": " + reason));
}

}  // namespace

void WriteStandardOutput(std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) Fail();
}

void FlushStandardOutput() {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (!flushed || std::ferror(stdout)) Fail();
}

}  // namespace yc
