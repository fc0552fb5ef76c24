/*
 * Builds ycfilter's --help text and its short usage. The synopsis, introduction and closing come
 * in two sets chosen at build time by YC_WITH_MEDIA. HelpText appends, for each option group in
 * the order of kOptionGroups, the rows of OptionRows that belong to it, keeping a row that needs
 * FFmpeg only when the build has it. HelpLine lays out each row: the name is padded to
 * kHelpColumn, and Wrapped breaks the help into lines that continue at that column.
 */
#include "tools/cli_help.h"

#include <algorithm>
#include <string_view>

#include "tools/option_table.h"

namespace yc {

namespace {

#if defined(YC_WITH_MEDIA)
// HelpText drops option rows that need FFmpeg when this is false.
constexpr bool kWithFfmpeg = true;

constexpr char kSynopsis[] =
    "usage: ycfilter FILTER [OPTION]... INPUT OUTPUT\n"
    "       ycfilter FILTER --list\n";

constexpr char kIntroduction[] =
    "Runs a filter plug-in over a photo, a video or raw frames, as the editor would.\n"
    "\n"
    "  ycfilter velmar photo.png smooth.png            filter a picture\n"
    "  ycfilter tessolve holiday.mp4 clean.mkv         filter a video (sound is kept)\n"
    "  ycfilter velmar --set iterations=3 --compare photo.png check.png\n"
    "                                                  source and result side by side\n"
    "  ycfilter velmar --list                          the filter's controls\n"
    "  ffmpeg -i in.mov -f nut - | ycfilter tessolve - --format nut - |\n"
    "    ffmpeg -i - out.mp4                           between two ffmpeg commands\n"
    "\n"
    "  FILTER          velmar (Ostrel, edge-preserving smoother), tessolve (Quadrix,\n"
    "                  block-transform denoiser), drovane (Tirsel, DCT denoiser set\n"
    "                  by the noise level) or a path to a plug-in library\n"
    "  INPUT           a picture or video FFmpeg can read (PNG, JPEG, TIFF, Y4M, MP4,\n"
    "                  MKV, ...; - reads it from standard input), or raw frames\n"
    "                  (.yc, or - with --size)\n"
    "  OUTPUT          the kind follows the extension: .png (8-bit RGB, or 16-bit\n"
    "                  with --depth 16), .mkv (lossless FFV1), .mp4 (H.264, 8-bit\n"
    "                  4:2:0 that players decode, index in front), other FFmpeg\n"
    "                  formats with their default codec at a quality fit for the\n"
    "                  result, or raw frames (.yc, or - without --format). Sound\n"
    "                  and subtitles are copied; an existing OUTPUT is kept unless\n"
    "                  --overwrite is given.\n"
    "\n"
    "Options take their value as --opt VALUE or --opt=VALUE; -- ends the options.\n";

constexpr char kClosing[] =
    "\n"
    "Raw frames are little-endian int16 Y, Cb, Cr per pixel (Y 0..4096, Cb and Cr\n"
    "-2048..2048), rows packed, frames one after another.\n";
#else
constexpr bool kWithFfmpeg = false;

constexpr char kSynopsis[] =
    "usage: ycfilter FILTER [OPTION]... --size WxH INPUT OUTPUT\n"
    "       ycfilter FILTER --list\n";

constexpr char kIntroduction[] =
    "Runs a filter plug-in over raw PixelYC frames, as the editor would.\n"
    "\n"
    "  FILTER          velmar (Ostrel, edge-preserving smoother), tessolve (Quadrix,\n"
    "                  block-transform denoiser), drovane (Tirsel, DCT denoiser set\n"
    "                  by the noise level) or a path to a plug-in library\n"
    "  INPUT, OUTPUT   .yc files of raw frames (little-endian int16 Y, Cb, Cr per\n"
    "                  pixel, rows packed, frames one after another), or - for\n"
    "                  standard input / output\n"
    "\n"
    "Options take their value as --opt VALUE or --opt=VALUE; -- ends the options.\n";

// Empty in this build because the introduction already describes the raw frame layout.
constexpr char kClosing[] = "";
#endif

// Help starts in column 18, the same column as the operand descriptions in kIntroduction ("
// FILTER" plus ten spaces).
constexpr size_t kHelpColumn = 18;
constexpr size_t kLineWidth = 79;

// `text` broken at spaces into lines of at most kLineWidth columns, the
// first continuing a line already `column` wide, the others indented to
// kHelpColumn.
std::string Wrapped(std::string_view text, size_t column) {
    // Works word by word, where a word runs to the next space or the end of the text. `width`
    // tracks the current line's column so the code can decide whether the next word, with its
    // separating space, still fits.
    std::string lines;
    size_t width = column;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        // The first word is never moved, so a word that overflows at the start stays on the first
        // line. Example: with width at 75, a word of 4 letters needs 75+1+4=80 > 79 columns, so it
        // starts a new line at column 18.
        if (at > 0 && width + 1 + word.size() > kLineWidth) {
            lines += "\n" + std::string(kHelpColumn, ' ');
            width = kHelpColumn;
        } else if (at > 0) {
            lines += ' ';
            ++width;
        }
        lines += word;
        width += word.size();
        // When `end` is the text's size, this steps past the end and stops the loop. An empty text
        // skips the loop and yields just the newline.
        at = end + 1;
    }
    // The closing newline makes every HelpLine a complete line, so lines can be appended one after
    // another.
    return lines + "\n";
}

// "  --threads N     worker threads ...": the help at kHelpColumn, or two
// spaces after a name too long for the column.
std::string HelpLine(const OptionRow& row) {
    // Example: "  --threads N" is 13 columns, and 13+2 <= 18, so 5 spaces pad it to 18. A
    // 17-column name fails the test and gets two spaces, which puts its help at column 19. The +2
    // keeps at least two spaces between the name and the help.
    std::string line = "  ";
    if (row.alias != nullptr) line += std::string(row.alias) + ", ";
    line += row.name;
    if (row.argument != nullptr) line += std::string(" ") + row.argument;
    line += line.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - line.size(), ' ') : std::string(2, ' ');
    // The padded line's length is passed as the starting column, so the first line of help counts
    // the name's columns toward the 79-column limit.
    return line + Wrapped(row.help, line.size());
}

}  // namespace

std::string HelpText() {
    std::string text = std::string(kSynopsis) + "\n" + kIntroduction;
    for (OptionGroup group : kOptionGroups) {
        std::string lines;
        for (const OptionRow& row : OptionRows())
            if (row.group == group && (kWithFfmpeg || (row.needs & kFfmpeg) == 0)) lines += HelpLine(row);
        // A group with no rows left in this build gets no heading at all.
        if (!lines.empty()) text.append("\n").append(GroupHeading(group)).append(":\n").append(lines);
    }
    return text + kClosing;
}

std::string ShortUsage() { return std::string(kSynopsis) + "Try 'ycfilter --help' for more information.\n"; }

}  // namespace yc
