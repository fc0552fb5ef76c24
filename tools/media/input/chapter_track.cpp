#include "tools/media/input/chapter_track.h"

#include <string>

namespace yc {

bool IsChapterTrack(const AVFormatContext& format, const AVStream& stream) {
    // The demuxer of the MP4 family calls itself "mov,mp4,m4a,3gp,3g2,mj2".
    const std::string demuxer = format.iformat->name;
    if (demuxer.rfind("mov,", 0) != 0) return false;
    return stream.codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE &&
           stream.codecpar->codec_tag == MKTAG('t', 'e', 'x', 't') && !(stream.disposition & AV_DISPOSITION_DEFAULT) &&
           format.nb_chapters > 0;
}

}  // namespace yc
