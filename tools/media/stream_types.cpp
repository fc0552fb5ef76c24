/*
 * Deleters for unique_ptr that release FFmpeg packets and frames.
 */
#include "tools/media/stream_types.h"

namespace yc {

void PacketDeleter::operator()(AVPacket* packet) const { av_packet_free(&packet); }

void FrameDeleter::operator()(AVFrame* frame) const { av_frame_free(&frame); }

}  // namespace yc
