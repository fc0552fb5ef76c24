#include "tools/media/input/container_end.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace yc {

namespace {

uint64_t BigEndian(const std::vector<uint8_t>& bytes) {
    uint64_t value = 0;
    for (uint8_t byte : bytes) value = value << 8 | byte;
    return value;
}

uint32_t LittleEndian32(const uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// RIFF's first chunk declares its length; a writer that could not go back
// to patch it leaves 0 or all ones there.
std::string MissingRiffEnd(const InputEnds& ends) {
    if (ends.size < 0 || ends.head.size() < 8 || std::memcmp(ends.head.data(), "RIFF", 4) != 0) return {};
    const uint32_t declared = LittleEndian32(ends.head.data() + 4);
    if (declared == 0 || declared == UINT32_MAX) return {};
    const int64_t end = 8 + static_cast<int64_t>(declared) + (declared & 1);
    if (ends.size >= end) return {};
    return "it ends after " + std::to_string(ends.size) + " of the " + std::to_string(end) +
           " bytes its RIFF header declares";
}

// A NUT stream's writer ends it with its index, whose last 12 bytes are
// its distance from the end and a checksum.
std::string MissingNutIndex(const InputEnds& ends) {
    constexpr uint64_t kIndexStartCode = 0x4E58DD672F23E64EULL;  // "NX" and the index's own code
    constexpr int64_t kPointerAndChecksum = 12;
    const std::string missing = "it ends without the index that ends a whole NUT stream";
    if (ends.size < 0) return {};
    if (ends.size < kPointerAndChecksum) return missing;
    const std::vector<uint8_t> pointer = ends.At(ends.size - kPointerAndChecksum, 8);
    if (pointer.empty()) return {};  // the end was not kept
    const uint64_t distance = BigEndian(pointer);
    if (distance < 8 + kPointerAndChecksum || distance > static_cast<uint64_t>(ends.size)) return missing;
    const std::vector<uint8_t> start = ends.At(ends.size - static_cast<int64_t>(distance), 8);
    if (!start.empty() && BigEndian(start) != kIndexStartCode) return missing;
    return {};
}

// Y4M is whole pictures one after the other: bytes after the last one are
// the start of a picture that was cut.
std::string MissingPictureEnd(const InputEnds& ends, int64_t last_packet_end) {
    if (ends.size < 0 || last_packet_end < 0 || ends.size <= last_packet_end) return {};
    return "it ends inside a picture, " + std::to_string(ends.size - last_packet_end) +
           " bytes after the last whole one";
}

}  // namespace

std::vector<uint8_t> InputEnds::At(int64_t offset, size_t count) const {
    const int64_t end = offset + static_cast<int64_t>(count);
    if (offset < 0 || size < 0 || end > size) return {};
    if (end <= static_cast<int64_t>(head.size())) return {head.begin() + offset, head.begin() + end};
    const int64_t tail_start = size - static_cast<int64_t>(tail.size());
    if (offset >= tail_start) return {tail.begin() + (offset - tail_start), tail.begin() + (end - tail_start)};
    return {};
}

InputEnds FileEnds(const std::string& path) {
    InputEnds ends;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    std::ifstream file(path, std::ios::binary);
    if (error || !file) return ends;
    ends.size = static_cast<int64_t>(size);
    ends.head.resize(std::min<uint64_t>(size, kHeadBytes));
    ends.tail.resize(std::min<uint64_t>(size, kTailBytes));
    file.read(reinterpret_cast<char*>(ends.head.data()), static_cast<std::streamsize>(ends.head.size()));
    file.seekg(static_cast<std::streamoff>(size - ends.tail.size()));
    file.read(reinterpret_cast<char*>(ends.tail.data()), static_cast<std::streamsize>(ends.tail.size()));
    if (!file) return InputEnds();
    return ends;
}

std::string MissingEnd(const AVInputFormat& format, const InputEnds& ends, int64_t last_packet_end) {
    const std::string name = format.name;
    if (name == "avi") return MissingRiffEnd(ends);
    if (name == "nut") return MissingNutIndex(ends);
    if (name == "yuv4mpegpipe") return MissingPictureEnd(ends, last_packet_end);
    return {};
}

}  // namespace yc
