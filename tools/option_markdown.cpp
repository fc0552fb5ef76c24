/*
 * Builds the README's option table from the option rows. MarkdownOptionTable turns each row into
 * one Markdown line and uses AppliesTo to put an option's needs bits into words. WithOptionTable
 * places the freshly built table under kOptionTableHeading in a given document.
 */
#include "tools/option_markdown.h"

#include "tools/control_markdown.h"
#include "tools/option_table.h"

namespace yc {

std::string AppliesTo(unsigned needs) {
    // Each need's own bit; the needs that imply FFmpeg say so by their words.
    struct Phrase {
        unsigned bit;
        const char* words;
    };
    // Each bit is taken without kFfmpeg, so a need of kFfmpeg alone matches no phrase:
    // kEncodedOutput (kFfmpeg | 1 << 1) tests only 1 << 1.
    static constexpr Phrase kPhrases[] = {
        {kEncodedOutput & ~kFfmpeg, "a picture or video as OUTPUT"},
        {kMediaInput & ~kFfmpeg, "a picture or video as INPUT"},
        {kRawInput, "raw frames as INPUT"},
        {kContactSheet & ~kFfmpeg, "contact sheets (--sweep)"},
        {kFilterRun, "filter runs, not contact sheets"},
    };
    // FFmpeg is named only when no phrase already implies it: --compare (kFfmpeg | kFilterRun)
    // gives "builds with FFmpeg; filter runs, not contact sheets", while --video-stream gives just
    // its OUTPUT and INPUT phrases.
    const bool ffmpeg_implied = (needs & (kEncodedOutput | kMediaInput | kContactSheet) & ~kFfmpeg) != 0;
    std::string text = (needs & kFfmpeg) && !ffmpeg_implied ? "builds with FFmpeg" : "";
    for (const Phrase& phrase : kPhrases)
        if (needs & phrase.bit) text += (text.empty() ? "" : "; ") + std::string(phrase.words);
    return text.empty() ? "every run" : text;
}

std::string MarkdownOptionTable() {
    std::string table = "| option | group | applies to | what it does |\n|---|---|---|---|\n";
    for (const OptionRow& row : OptionRows()) {
        std::string option;
        if (row.alias != nullptr) option.append("`").append(row.alias).append("`, ");
        option.append("`").append(row.name);
        if (row.argument != nullptr) option.append(" ").append(row.argument);
        option.append("`");
        for (const std::string& cell : {MarkdownCell(option), MarkdownCell(GroupHeading(row.group)),
                                        MarkdownCell(AppliesTo(row.needs)), MarkdownCell(row.help)})
            table.append("| ").append(cell).append(" ");
        table.append("|\n");
    }
    return table;
}

std::string WithOptionTable(std::string_view document) {
    return ReplaceTableUnder(document, kOptionTableHeading, MarkdownOptionTable());
}

}  // namespace yc
