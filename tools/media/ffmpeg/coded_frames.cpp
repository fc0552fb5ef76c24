// The pipeline moves FFmpeg's coded pictures and packets along as opaque
// records; freeing them is FFmpeg's.
#include "tools/media/ffmpeg/stream_info.h"

namespace yc {

void PacketDeleter::operator()(AVPacket* packet) const { av_packet_free(&packet); }

void FrameDeleter::operator()(AVFrame* frame) const { av_frame_free(&frame); }

}  // namespace yc
