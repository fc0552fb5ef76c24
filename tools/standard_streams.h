// Standard input, output and error as ycfilter relies on them: present, so
// that no file it opens takes their place, and standard output written in
// full or reported.
#pragma once

#include <string_view>

namespace yc {

// A standard stream the process was started without (`2>&-`) is opened on
// the null device the wrong way round, so that using it fails as before
// (EBADF) while the file ycfilter opens next cannot become it: stderr
// lines would otherwise land in the output. Call first in main.
void KeepStandardStreamsOpen();

// Writes a long text (the help) to standard output; throws as below if that
// fails, while the reason is still known.
void WriteStandardOutput(std::string_view text);

// Flushes standard output; throws std::runtime_error ("cannot write
// standard output: ...") if that or any earlier write to it failed (a full
// disk, a closed descriptor).
void FlushStandardOutput();

}  // namespace yc
