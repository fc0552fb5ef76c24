// The release zip's README and INSTALL files: the templates in packaging/
// filled in from the built-in filters' control tables and presets, checked
// against those tables; the faults a stale or broken template must be
// refused for; and the text's form for Windows' Notepad.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/shift_jis.h"
#include "support/command.h"
#include "tools/filter_presets.h"
#include "tools/release_documents.h"

namespace yc {
namespace {

namespace fs = std::filesystem;

// The template directory comes from the PACKAGING_DIR macro, so the build has to define it; every
// template read below is resolved against this path.
const fs::path kPackaging = PACKAGING_DIR;

// Reads a whole template. An empty result counts as unreadable and throws, so a missing or empty
// file stops the test with the path named instead of filling an empty document.
std::string Template(const std::string& name) {
    const std::string text = testing::Slurp(kPackaging / name);
    if (text.empty()) throw std::runtime_error("cannot read " + (kPackaging / name).string());
    return text;
}

// Splits at '\n' and drops the newline. A final newline adds no empty last line, but blank lines
// inside stay: "a\n\nb\n" gives "a", "", "b". A last line with no newline is still kept, because
// the min with size() turns npos into the text's end.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Words split at spaces (ASCII and ideographic).
std::vector<std::string> Tokens(std::string_view line) {
    std::vector<std::string> tokens;
    std::string token;
    for (size_t i = 0; i < line.size(); ++i) {
        // The ideographic space is the three-byte UTF-8 sequence E3 80 80. compare clamps its
        // count near the end of the line, so a tail of one or two bytes simply does not match.
        const bool ideographic_space = line.compare(i, 3, "\xE3\x80\x80") == 0;
        if (line[i] == ' ' || ideographic_space) {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
            // Skips the two trailing bytes of the ideographic space; the loop's ++i passes the
            // third.
            if (ideographic_space) i += 2;
        } else {
            token += line[i];
        }
    }
    if (!token.empty()) tokens.push_back(token);
    return tokens;
}

// The runs of ASCII digits in a line, in order.
std::vector<std::string> Numbers(std::string_view line) {
    // A sign or decimal point is not part of a run, so "-5" yields "5" and "0.5" yields "0" and
    // "5". For example, "0 to 100 (50)" gives "0", "100", "50".
    std::vector<std::string> numbers;
    std::string run;
    for (char c : line) {
        if (c >= '0' && c <= '9') {
            run += c;
        } else if (!run.empty()) {
            numbers.push_back(run);
            run.clear();
        }
    }
    if (!run.empty()) numbers.push_back(run);
    return numbers;
}

// Accepts a match only where the bytes on both sides are not letters, digits, '-' or '_'. So "on"
// is not found in "one" or "on-off", but it is found in "(on)". In the default C locale, bytes of
// multibyte UTF-8 characters are not alphanumeric, so Japanese text next to a word counts as a
// boundary.
bool HasAsciiWord(std::string_view line, std::string_view word) {
    // Every occurrence is tried, stepping one byte past the last one, so a whole-word match later
    // in the line is still found after an embedded one such as the "on" inside "one".
    for (size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
        auto part_of_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; };
        const bool starts = at == 0 || !part_of_word(line[at - 1]);
        const bool ends = at + word.size() == line.size() || !part_of_word(line[at + word.size()]);
        if (starts && ends) return true;
    }
    return false;
}

// The lines of a filter's part: from its heading to the next filter's, or
// to the template's own text that follows the filters.
std::vector<std::string> FilterPart(const std::vector<std::string>& lines, const DocTemplate& doc,
                                    const BuiltInFilter& filter) {
    // The boundaries are the headings of all built-in filters, plus the first line after the
    // @@filters insertion that is neither empty nor a directive. When there is no @@filters, or no
    // such line follows it, only headings bound the parts.
    std::vector<std::string> headings;
    for (const BuiltInFilter& other : BuiltInFilters()) headings.push_back(FilterHeading(doc, other));
    const auto insertion = std::find(doc.body().begin(), doc.body().end(), "@@filters");
    const auto text_after = std::find_if(
        insertion, doc.body().end(), [](const std::string& line) { return !line.empty() && !line.starts_with("@@"); });
    if (text_after != doc.body().end()) headings.push_back(*text_after);
    // A heading that is not in the filled text gives an empty part, which the first README test
    // reports as a filter with no part.
    const auto start = std::find(lines.begin(), lines.end(), FilterHeading(doc, filter));
    if (start == lines.end()) return {};
    // The part keeps its own heading and ends before the next line equal to any boundary, or at
    // the end of the document when no boundary follows.
    const auto end = std::find_first_of(start + 1, lines.end(), headings.begin(), headings.end());
    return {start, end};
}

// What the table should show for the control under the preset: the value
// the preset sets, or the template's word for a control it leaves alone.
std::string ExpectedCell(const DocTemplate& doc, const FilterPreset& preset, const pluginkit::Control& control) {
    // The first setting whose alias matches decides the cell. A track shows its number. A check
    // shows the template's on word for any nonzero value (a setting of 3 shows "on") and the off
    // word for zero. A preset with no setting for the control shows the unset word.
    for (const PresetSetting& setting : preset.settings)
        if (setting.alias == control.alias)
            return control.kind == pluginkit::ControlKind::kTrack ? std::to_string(setting.value)
                                                                  : doc.Word(setting.value != 0 ? "on" : "off");
    return doc.Word("unset");
}

// Each parameter is a template file name, also given to DocTemplate. Each test fills the template
// again in SetUp and keeps it split into lines.
class ReadmeDocument : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        doc_.emplace(Template(GetParam()), GetParam());
        lines_ = Lines(FillReleaseDocument(*doc_));
    }
    std::optional<DocTemplate> doc_;
    std::vector<std::string> lines_;
};

// Exactly one line of a filter's part may carry both the control's label, converted from Shift JIS
// to UTF-8, and its alias as a whole word. That line must also show the range and default
// described below.
TEST_P(ReadmeDocument, GivesEveryControlOfEveryFilterWithItsRangeAndDefault) {
    for (const BuiltInFilter& filter : BuiltInFilters()) {
        const std::vector<std::string> part = FilterPart(lines_, *doc_, filter);
        ASSERT_FALSE(part.empty()) << filter.name << " has no part of its own";
        for (const pluginkit::Control& control : filter.controls) {
            const std::string label = ShiftJisToUtf8(control.label);
            const bool track = control.kind == pluginkit::ControlKind::kTrack;
            const std::string on = doc_->Word("on"), off = doc_->Word("off");
            const auto gives_it = [&](const std::string& line) {
                if (line.find(label) == std::string::npos || !HasAsciiWord(line, control.alias)) return false;
                std::string rest = line;
                // Only the first copy of the label is cut out. It is removed before the line's
                // numbers or words are read, so digits or an on/off word inside the label cannot
                // count.
                rest.erase(rest.find(label), label.size());
                // A track's line must hold exactly the digit runs of minimum, maximum and default,
                // in that order, with no other digits. For example, minimum 0, maximum 100 and
                // default 50 need "0", "100", "50"; a line that adds a step of 5 fails.
                if (track)
                    return Numbers(rest) == std::vector<std::string>{std::to_string(control.minimum),
                                                                     std::to_string(control.maximum),
                                                                     std::to_string(control.default_value)};
                // A check's line must name the word for its default and not the opposite word, so
                // a line that lists both "on" and "off" is rejected.
                const std::string& expected = control.default_value != 0 ? on : off;
                const std::string& other = control.default_value != 0 ? off : on;
                return HasAsciiWord(rest, expected) && !HasAsciiWord(rest, other);
            };
            EXPECT_EQ(std::count_if(part.begin(), part.end(), gives_it), 1)
                << filter.name << " " << control.alias << ": one line with its label, range and default";
        }
    }
}

TEST_P(ReadmeDocument, HasOneRowPerPresetWithTheValueItSetsOnEveryControl) {
    for (const BuiltInFilter& filter : BuiltInFilters()) {
        const std::vector<std::string> part = FilterPart(lines_, *doc_, filter);
        for (const FilterPreset& preset : AllPresets()) {
            if (preset.filter != filter.name) continue;
            // A row is any line of the part whose first token is the preset's name. Exactly one is
            // allowed, and tokens after the control columns are tolerated.
            std::vector<std::vector<std::string>> rows;
            for (const std::string& line : part)
                if (const auto tokens = Tokens(line); !tokens.empty() && tokens[0] == preset.name)
                    rows.push_back(tokens);
            ASSERT_EQ(rows.size(), 1u) << filter.name << " " << preset.name;
            ASSERT_GT(rows[0].size(), filter.controls.size()) << filter.name << " " << preset.name;
            // Column i + 1 belongs to control i in table order, because column 0 holds the preset
            // name.
            for (size_t i = 0; i < filter.controls.size(); ++i)
                EXPECT_EQ(rows[0][i + 1], ExpectedCell(*doc_, preset, filter.controls[i]))
                    << filter.name << " " << preset.name << ", column of " << filter.controls[i].alias;
        }
    }
}

// The value columns are read by their headings: the labels must stand in
// the controls' order, and right above their values in a monospaced
// Japanese font (wide characters two columns).
TEST_P(ReadmeDocument, PresetTableHeadsEachValueColumnWithItsLabel) {
    for (const BuiltInFilter& filter : BuiltInFilters()) {
        const std::vector<std::string> part = FilterPart(lines_, *doc_, filter);
        std::vector<std::string> table;
        for (const std::string& line : part) {
            const auto tokens = Tokens(line);
            // The header is the line that starts with the template's preset-column word. Rows are
            // lines that start with the name of one of this filter's presets, and lines of any
            // other kind are ignored.
            const bool header = !tokens.empty() && tokens[0] == doc_->Word("preset-column");
            const bool preset_row =
                !tokens.empty() && std::any_of(AllPresets().begin(), AllPresets().end(), [&](const FilterPreset& p) {
                    return p.filter == filter.name && p.name == tokens[0];
                });
            if (header || preset_row) table.push_back(line);
        }
        // The first line collected is taken as the header, so the header has to come before the
        // preset rows in the part.
        ASSERT_GE(table.size(), 2u) << filter.name;
        // The right edge of every value cell, in display columns.
        auto right_edges = [&](const std::string& line) {
            std::vector<size_t> edges;
            size_t column = 0;
            std::string cell;
            // The loop runs one step past the end, so the last cell is closed the same way as one
            // that ends at a space.
            for (size_t i = 0; i <= line.size(); ++i) {
                if (i == line.size() || line[i] == ' ') {
                    // An edge is the display column reached after a cell's last character. For
                    // example, "ab  cd" gives edges 2 and 6: the second space moves the column to
                    // 4 without starting a cell.
                    if (!cell.empty()) edges.push_back(column);
                    cell.clear();
                    if (i < line.size()) ++column;
                } else {
                    size_t length = 1;
                    // UTF-8 continuation bytes (10xxxxxx) are gathered with their lead byte, so
                    // DisplayWidth always sees whole characters, each counted as one or two
                    // columns.
                    while (i + length < line.size() && (static_cast<unsigned char>(line[i + length]) & 0xC0) == 0x80)
                        ++length;
                    cell.append(line, i, length);
                    column += DisplayWidth(std::string_view(line).substr(i, length));
                    i += length - 1;
                }
            }
            // Drops the first cell, which is the preset name or the column heading, and keeps one
            // edge per control. The line must therefore hold at least one cell more than there are
            // controls.
            return std::vector<size_t>(edges.begin() + 1, edges.begin() + 1 + filter.controls.size());
        };
        const std::vector<size_t> header_edges = right_edges(table[0]);
        for (size_t row = 1; row < table.size(); ++row)
            EXPECT_EQ(right_edges(table[row]), header_edges) << filter.name << ": " << table[row];
        // Besides lining up, the header's cells after the first are compared as UTF-8 with the
        // Shift JIS labels after conversion.
        const std::vector<std::string> header = Tokens(table[0]);
        for (size_t i = 0; i < filter.controls.size(); ++i)
            EXPECT_EQ(header[i + 1], ShiftJisToUtf8(filter.controls[i].label)) << filter.name << " column " << i;
    }
}

// Each automatic preset's noise level must be described somewhere in the whole filled text, not
// only in one filter's part. Both the first line of the template's level block for that sigma and
// the level's name are searched for.
TEST_P(ReadmeDocument, DescribesTheLookOfEveryNoiseLevelThePresetsAreTunedFor) {
    std::string text;
    for (const std::string& line : lines_) text += line + '\n';
    for (const FilterPreset& preset : AllPresets()) {
        if (!preset.automatic) continue;
        const std::string sigma = SigmaText(preset.sigma);
        const std::string first_line = Lines(doc_->Block("level", sigma)).front();
        EXPECT_NE(text.find(first_line), std::string::npos) << "sigma " << sigma;
        EXPECT_NE(text.find(doc_->LevelName(sigma)), std::string::npos) << "sigma " << sigma;
    }
}

// A test is named by its file name up to the first dot, so README_ja.txt.in runs as README_ja.
INSTANTIATE_TEST_SUITE_P(Templates, ReadmeDocument, ::testing::Values("README_ja.txt.in", "README_en.txt.in"),
                         [](const auto& case_info) { return case_info.param.substr(0, case_info.param.find('.')); });

// Each INSTALL template, once filled, must have exactly one line with both a filter's plug-in file
// name and the name it is listed under, each as a whole word.
TEST(InstallDocument, NamesEveryPluginFileWithTheNameTheEditorListsItUnder) {
    for (const std::string name : {"INSTALL_ja.txt.in", "INSTALL_en.txt.in"}) {
        const std::vector<std::string> lines = Lines(FillReleaseDocument(DocTemplate(Template(name), name)));
        for (const BuiltInFilter& filter : BuiltInFilters()) {
            const auto names_it = [&](const std::string& line) {
                return HasAsciiWord(line, PluginFileName(filter)) && HasAsciiWord(line, filter.listed_name);
            };
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(), names_it), 1) << name << ": " << filter.name;
        }
    }
}

// A template that no longer matches the filters, or is malformed, is refused
// with a message naming the fault; nothing half-filled is written.
struct BrokenTemplate {
    // The test name for the case.
    const char* name;
    // Turns the Japanese README template into a broken one.
    std::function<std::string(std::string)> edit;
    // Text that the error message must contain.
    const char* message;
};

// Removes the directive's line and the text after it, up to the next line that starts with @@,
// which is kept. For example, "@@a\nx\n@@b" without "@@a" leaves "@@b". With no later @@ line,
// npos + 1 wraps to 0 and the erase runs to the end of the text. It throws when the directive is
// absent, so a case cannot pass against a template that no longer holds its target.
std::string Without(std::string text, const std::string& directive) {
    const size_t start = text.find(directive + "\n");
    if (start == std::string::npos) throw std::runtime_error("the template has no " + directive);
    const size_t end = text.find("\n@@", start + directive.size());
    return text.erase(start, end + 1 - start);
}

// Replaces only the first occurrence, and throws like Without when the text is absent.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("the template has no " + from);
    return text.replace(at, from.size(), to);
}

// googletest finds this overload by argument-dependent lookup and uses it to print a parameter. A
// failure therefore shows the case's name instead of the raw bytes of the struct and its
// std::function.
void PrintTo(const BrokenTemplate& broken, std::ostream* out) { *out << broken.name; }

class BrokenReadme : public ::testing::TestWithParam<BrokenTemplate> {};

// Passes only when filling throws a std::runtime_error whose message contains the case's text.
// Filling without an error fails, and other exception types escape and fail the test.
TEST_P(BrokenReadme, IsRefusedNamingTheFault) {
    const std::string text = GetParam().edit(Template("README_ja.txt.in"));
    try {
        const std::string filled = FillReleaseDocument(DocTemplate(text, "README_ja.txt.in"));
        FAIL() << "filled without complaint";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
    }
}

// Each case either cuts or rewrites text that the Japanese README template must contain, or
// appends a new directive at its end.
const BrokenTemplate kBrokenTemplates[] = {
    {"ControlWithoutDescription", [](std::string t) { return Without(t, "@@control velmar radius"); },
     "no @@control velmar radius"},
    {"FilterWithoutDescription", [](std::string t) { return Without(t, "@@about tessolve"); }, "no @@about tessolve"},
    {"DescriptionOfAControlNoFilterHas",
     [](std::string t) { return t + "@@control velmar sharpness\n　輪郭を強調します。\n"; },
     "@@control velmar sharpness"},
    {"DescriptionOfAFilterThatIsGone", [](std::string t) { return t + "@@about blurrix\n説明\n"; }, "@@about blurrix"},
    {"NoiseLevelWithoutDescription", [](std::string t) { return Without(t, "@@level 10 中くらい"); }, "no @@level 10"},
    {"NoiseLevelNoPresetIsTunedFor", [](std::string t) { return t + "@@level 40 極端\n説明\n"; }, "@@level 40"},
    {"EmptyDescription",
     [](std::string t) { return Replaced(t, "@@control velmar blur\n", "@@control velmar blur\n@@end\n"); },
     "@@control velmar blur is empty"},
    {"MissingWord", [](std::string t) { return Without(t, "@@word preset-column 設定名"); }, "no @@word preset-column"},
    {"WordAskingForAnUnknownField",
     [](std::string t) { return Replaced(t, "@@word level-cell {level}", "@@word level-cell {name}"); },
     "asks for {name}"},
    {"UnknownInsertion", [](std::string t) { return Replaced(t, "@@levels\n", "@@tables\n"); }, "@@tables"},
    {"UnknownDirective", [](std::string t) { return Replaced(t, "@@levels\n", "@@levels extra\n"); },
     "unknown directive"},
    {"TextAfterAWord", [](std::string t) { return Replaced(t, "@@word on ON\n", "@@word on ON\n説明\n"); },
     "text after @@word"},
    {"DefinedTwice", [](std::string t) { return t + "@@word on オン\n"; }, "defined twice"},
};

INSTANTIATE_TEST_SUITE_P(Faults, BrokenReadme, ::testing::ValuesIn(kBrokenTemplates),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Decodes strictly as UTF-8 (the byte-order mark left out), as Notepad does
// when it sees the mark; nullopt for bytes that are not UTF-8.
std::optional<std::u16string> DecodeUtf8(std::string_view text) {
    iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
    // iconv_open reports failure as (iconv_t)-1, which means this system has no converter between
    // these encodings.
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no UTF-8 converter");
    std::string in(text);
    // A character of n UTF-8 bytes takes at most 2n bytes in UTF-16: one byte becomes two, and
    // four bytes stay four. Twice the input is therefore always enough room.
    std::string out(in.size() * 2 + 2, '\0');
    char* in_cursor = in.data();
    char* out_cursor = out.data();
    size_t in_left = in.size(), out_left = out.size();
    // A single call converts everything. Since the buffer cannot run out, -1 here comes from an
    // invalid or incomplete byte sequence.
    const size_t result = iconv(converter, &in_cursor, &in_left, &out_cursor, &out_left);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1)) return std::nullopt;
    // The number of bytes written, halved, is the count of UTF-16 units.
    std::u16string decoded((out_cursor - out.data()) / 2, u'\0');
    std::memcpy(decoded.data(), out.data(), decoded.size() * 2);
    return decoded;
}

class WindowsDocument : public ::testing::TestWithParam<std::string> {};

// WindowsText must put the UTF-8 byte-order mark first, keep the rest valid UTF-8, and pair every
// LF with a CR before it and every CR with an LF after it.
TEST_P(WindowsDocument, IsUtf8WithAByteOrderMarkAndCrLfLineEnds) {
    const std::string filled = FillReleaseDocument(DocTemplate(Template(GetParam()), GetParam()));
    const std::string text = WindowsText(filled);
    ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF"));
    const std::string body = text.substr(3);
    ASSERT_TRUE(DecodeUtf8(body).has_value());
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\n') {
            ASSERT_TRUE(i > 0 && body[i - 1] == '\r') << "a bare LF at byte " << i;
        }
        if (body[i] == '\r') {
            ASSERT_TRUE(i + 1 < body.size() && body[i + 1] == '\n') << "a bare CR at byte " << i;
        }
    }
    std::string without_cr = body;
    std::erase(without_cr, '\r');
    // Removing every CR must give back the filled text exactly, so WindowsText changes nothing but
    // the mark and the line ends.
    EXPECT_EQ(without_cr, filled);
}

INSTANTIATE_TEST_SUITE_P(Templates, WindowsDocument,
                         ::testing::Values("README_ja.txt.in", "README_en.txt.in", "INSTALL_ja.txt.in",
                                           "INSTALL_en.txt.in"),
                         [](const auto& case_info) { return case_info.param.substr(0, case_info.param.find('.')); });

TEST(DisplayWidth, CountsWideAndFullwidthCharactersTwice) {
    const struct {
        const char* text;
        size_t width;
    } cases[] = {
        {"n_shift", 7},
        {"\xE5\xBC\xB7\xE3\x81\x95" /* 強さ */, 4},
        {"\xEF\xBC\x88" /* （ */, 2},
        {"\xCF\x83" /* σ */, 1},
        {"\xE3\x83\x8E" /* ノ */, 2},
        {"a\xE2\x80\x94"
         "b" /* a—b */,
         3},
        {"", 0},
    };
    // Each case's whole string is measured; the empty string measures zero.
    for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
    // A byte that cannot start a character, a sequence cut short at the end, and one interrupted
    // by ASCII must each throw rather than be counted.
    for (const char* broken : {"\xFF", "\xE5\xBC",
                               "\xE5"
                               "ab"})
        EXPECT_THROW(DisplayWidth(broken), std::runtime_error);
}

}  // namespace
}  // namespace yc
