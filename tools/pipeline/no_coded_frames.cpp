// A build without FFmpeg reads and writes raw frames only: no coded picture
// or packet is ever made, so the pointers that would hold them stay empty
// and these are never called with one.
#include "tools/pipeline/frame_stream.h"

namespace yc {

void PacketDeleter::operator()(AVPacket*) const {}

void FrameDeleter::operator()(AVFrame*) const {}

}  // namespace yc
