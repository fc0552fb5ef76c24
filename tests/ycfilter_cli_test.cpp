// ycfilter's raw-frame interface, run as a user runs it.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/command.h"
#include "support/random_frame.h"
#include "support/velmar_reference.h"
#include "tools/cli_options.h"

namespace yc {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;
using testing::Slurp;

class Ycfilter : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(TEST_SCRATCH_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    fs::path Write(const std::string& name, const std::vector<PixelYC>& pixels) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size() * 6));
        return path;
    }
    std::vector<PixelYC> Read(const fs::path& path) {
        const std::string bytes = Slurp(path);
        std::vector<PixelYC> pixels(bytes.size() / 6);
        std::memcpy(pixels.data(), bytes.data(), pixels.size() * 6);
        return pixels;
    }
    testing::CommandResult Ycf(const std::string& args) {
        return RunCommand(std::string(YCFILTER_PATH) + " " + args, dir_);
    }
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
};

TEST_F(Ycfilter, EveryWayOfNamingAControlGivesTheSameFrames) {
    const auto input = testing::RandomFrame(30, 20, 21);
    const fs::path in = Write("in.yc", input);
    const auto model = testing::ModelVelmarFrame(testing::Planes::FromPixels(input, 30, 20),
                                                 velmar::DiffTableSettings{1, 100, 100, 5, 1, 100}, 1);
    int n = 0;
    for (const char* settings :
         {"--set 範囲=5 --set 修正PMD=1", "--set radius=5 --set modified=1", "--set track:3=5 --set check:1=1"}) {
        const fs::path out = dir_ / ("out" + std::to_string(n++) + ".yc");
        const auto r = Ycf(std::string("velmar ") + settings + " --size 30x20 " + in.string() + " " + out.string());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(Read(out), model.image.ToPixels()) << settings;
    }
}

TEST_F(Ycfilter, FiltersEveryFrameInOrderThroughFilesOrPipes) {
    std::vector<PixelYC> input;
    std::vector<PixelYC> expected;
    for (uint32_t seed : {1u, 2u, 3u}) {
        const auto frame = testing::RandomFrame(17, 11, seed);
        input.insert(input.end(), frame.begin(), frame.end());
        const auto model = testing::ModelVelmarFrame(testing::Planes::FromPixels(frame, 17, 11),
                                                     velmar::DiffTableSettings{0, 100, 100, 3, 1, 100}, 2);
        const auto pixels = model.image.ToPixels();
        expected.insert(expected.end(), pixels.begin(), pixels.end());
    }
    const fs::path in = Write("in.yc", input);
    auto r = Ycf("velmar --set iterations=2 --threads 3 --pitch 19 --size 17x11 " + in.string() + " " +
                 (dir_ / "out.yc").string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Read(dir_ / "out.yc"), expected);

    r = RunCommand("cat " + in.string() + " | " + YCFILTER_PATH + " velmar --set iterations=2 --size 17x11 - - > " +
                       (dir_ / "piped.yc").string(),
                   dir_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Read(dir_ / "piped.yc"), expected);
}

TEST_F(Ycfilter, ListsTheControls) {
    const auto r = Ycf("velmar --list");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* line : {"track:0   強さ             strength          100  0..100",
                             "track:4   ぼかし強さ       blur              100  1..100",
                             "check:1   修正PMD          modified            0  0..1"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

struct ErrorCase {
    const char* what;
    std::string args;  // IN and OUT stand for the input and output paths
    const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }

class YcfilterErrors : public Ycfilter, public ::testing::WithParamInterface<ErrorCase> {};

// One clear line, a non-zero exit, and no output file (nor a temporary one).
TEST_P(YcfilterErrors, FailCleanly) {
    const ErrorCase& c = GetParam();
    Write("in.yc", testing::RandomFrame(8, 6, 1));
    std::string args = c.args;
    for (auto [token, path] :
         {std::pair{"IN", (dir_ / "in.yc").string()}, std::pair{"OUT", (dir_ / "out.yc").string()}})
        for (size_t at; (at = args.find(token)) != std::string::npos;) args.replace(at, 2 + (token[0] == 'O'), path);
    const auto r = Ycf(args);
    EXPECT_NE(r.exit_code, 0) << c.what;
    EXPECT_EQ(r.err.find("ycfilter: "), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(Files(), std::vector<std::string>{"in.yc"}) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, YcfilterErrors,
    ::testing::Values(ErrorCase{"unknown filter", "blur --size 8x6 IN OUT", "unknown filter 'blur'"},
                      ErrorCase{"empty filter", "'' --size 8x6 IN OUT", "FILTER is empty"},
                      ErrorCase{"missing plug-in path", "./nowhere/x.so --size 8x6 IN OUT", "does not exist"},
                      ErrorCase{"unknown key", "velmar --set radiuss=2 --size 8x6 IN OUT", "unknown control 'radiuss'"},
                      ErrorCase{"unknown index", "velmar --set track:5=2 --size 8x6 IN OUT",
                                "unknown control 'track:5'"},
                      ErrorCase{"out of range", "velmar --set radius=6 --size 8x6 IN OUT", "outside its range 1..5"},
                      ErrorCase{"check value", "velmar --set use-exp=2 --size 8x6 IN OUT", "must be 0 or 1"},
                      ErrorCase{"not a number", "velmar --set radius=2x --size 8x6 IN OUT", "is not a whole number"},
                      ErrorCase{"size does not divide", "velmar --size 7x6 IN OUT", "not a whole number of 7x6 frames"},
                      ErrorCase{"unreadable input", "velmar --size 8x6 IN.missing.yc OUT", "cannot read"},
                      ErrorCase{"no size", "velmar IN OUT", "--size WxH is required"},
                      ErrorCase{"empty size", "velmar --size 0x6 IN OUT", "is empty"},
                      ErrorCase{"huge size", "velmar --size 100000x100000 IN OUT", "frames are limited to"},
                      ErrorCase{"pitch below width", "velmar --pitch 7 --size 8x6 IN OUT", "smaller than the width"},
                      ErrorCase{"unknown option", "velmar --fast --size 8x6 IN OUT", "unknown option --fast"},
                      ErrorCase{"unknown output format", "velmar --size 8x6 IN OUT.xyz", "cannot tell the format"},
                      ErrorCase{"unwritable output", "velmar --size 8x6 IN /nonexistent/out.yc", "cannot write"},
                      ErrorCase{"full disk on standard output", "velmar --size 8x6 IN - >/dev/full",
                                "cannot write standard output"}));

TEST(CliOptions, ParsesTheFullForm) {
    const CliOptions o = ParseCommandLine({"velmar", "--set", "radius=2", "--threads", "3", "--pitch", "64", "--size",
                                           "40x30", "a.yc", "-", "--set", "強さ=5"});
    EXPECT_EQ(o.filter, "velmar");
    EXPECT_EQ(o.settings, (std::vector<std::pair<std::string, std::string>>{{"radius", "2"}, {"強さ", "5"}}));
    EXPECT_EQ(o.threads, 3);
    EXPECT_EQ(o.pitch, 64);
    EXPECT_EQ(o.width, 40);
    EXPECT_EQ(o.height, 30);
    EXPECT_EQ(o.input, "a.yc");
    EXPECT_EQ(o.output, "-");
}

}  // namespace
}  // namespace yc

namespace yc {
namespace {

TEST_F(Ycfilter, TessolveRadioPairByAliasLabelOrIndex) {
    const fs::path in = Write("in.yc", testing::RandomFrame(40, 32, 5, 1200));
    std::vector<std::string> outputs;
    int n = 0;
    for (const char* settings :
         {"--set fht=0", "--set dct=1", "--set FHT=0", "--set check:1=1", "--set mode=1 --set n-shift=4"}) {
        const fs::path out = dir_ / ("out" + std::to_string(n++) + ".yc");
        const auto r = Ycf(std::string("tessolve ") + settings + " --size 40x32 " + in.string() + " " + out.string());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        outputs.push_back(Slurp(out));
    }
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(outputs[2], outputs[0]);
    EXPECT_EQ(outputs[3], outputs[0]);
    EXPECT_NE(outputs[4], outputs[0]);  // the defaults use the Walsh-Hadamard transform
    EXPECT_NE(outputs[4], Slurp(in));
}

}  // namespace
}  // namespace yc

#include <span>

#include "host/filter_host.h"
#include "host/shift_jis.h"
#include "tessolve/controls.h"
#include "tools/control_markdown.h"
#include "tools/filter_catalog.h"
#include "velmar/controls.h"

namespace yc {
namespace {

struct BuiltInTable {
    const char* filter;
    std::span<const pluginkit::Control> rows;
};

const BuiltInTable kBuiltInTables[] = {{"velmar", velmar::kControls}, {"tessolve", tessolve::kControls}};

// "track:N" / "check:N" of every row, N counted within the row's kind.
std::vector<std::string> HostIndices(std::span<const pluginkit::Control> rows) {
    std::vector<std::string> indices;
    int count[2] = {0, 0};
    for (const pluginkit::Control& row : rows) {
        const bool track = row.kind == pluginkit::ControlKind::kTrack;
        indices.push_back((track ? "track:" : "check:") + std::to_string(count[track ? 0 : 1]++));
    }
    return indices;
}

// Terminal columns of the start of a line of --list: the three-byte UTF-8
// characters of the labels are kanji and kana, two columns wide.
size_t Columns(std::string_view text) {
    size_t columns = 0;
    for (unsigned char byte : text)
        if ((byte & 0xC0) != 0x80) columns += (byte & 0xF0) == 0xE0 ? 2 : 1;
    return columns;
}

// Where `line` holds `cells` in order, separated by spaces, followed by
// spaces and then exactly `rest`: the column `rest` starts at; else npos.
size_t ColumnOfRest(const std::string& line, const std::vector<std::string>& cells, const std::string& rest) {
    size_t at = 0;
    for (const std::string& cell : cells) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (line.compare(at, cell.size(), cell) != 0 || line.size() <= at + cell.size() ||
            line[at + cell.size()] != ' ')
            return std::string::npos;
        at += cell.size();
    }
    while (at < line.size() && line[at] == ' ') ++at;
    return line.substr(at) == rest ? Columns(line.substr(0, at)) : std::string::npos;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

// Every row of each table is one line of --list: its index, label, alias,
// default and range, then its meaning in a column of its own.
TEST_F(Ycfilter, ListShowsEveryRowOfTheControlTable) {
    for (const BuiltInTable& table : kBuiltInTables) {
        const auto r = Ycf(std::string(table.filter) + " --list");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // The controls end at the blank line before the presets.
        const std::vector<std::string> all = Lines(r.out);
        const std::vector<std::string> lines(all.begin(), std::find(all.begin(), all.end(), std::string()));
        ASSERT_EQ(lines.size(), table.rows.size() + 2) << r.out;
        const size_t meaning_column =
            ColumnOfRest(lines[1], {"index", "label", "alias", "default", "range"}, "meaning");
        ASSERT_NE(meaning_column, std::string::npos) << lines[1];
        const std::vector<std::string> indices = HostIndices(table.rows);
        for (size_t i = 0; i < table.rows.size(); ++i) {
            const pluginkit::Control& row = table.rows[i];
            const std::vector<std::string> cells = {indices[i], ShiftJisToUtf8(row.label), row.alias,
                                                    std::to_string(row.default_value),
                                                    std::to_string(row.minimum) + ".." + std::to_string(row.maximum)};
            EXPECT_EQ(ColumnOfRest(lines[i + 2], cells, row.meaning), meaning_column)
                << table.filter << " " << row.alias << ":\n"
                << r.out;
        }
    }
}

// A refused value names the control the way the command line named it:
// by its label, its alias or its index.
TEST_F(Ycfilter, ARefusedValueNamesTheControlAsItWasGiven) {
    const fs::path in = Write("in.yc", testing::RandomFrame(8, 6, 4));
    const std::string files = " --size 8x6 " + in.string() + " " + (dir_ / "out.yc").string();
    const std::pair<const char*, const char*> cases[] = {
        {"範囲=6", "ycfilter: value 6 for \"範囲\" is outside its range 1..5\n"},
        {"radius=6", "ycfilter: value 6 for \"radius\" is outside its range 1..5\n"},
        {"track:3=6", "ycfilter: value 6 for \"track:3\" is outside its range 1..5\n"},
        {"修正PMD=2", "ycfilter: value 2 for \"修正PMD\" must be 0 or 1\n"},
        {"modified=2", "ycfilter: value 2 for \"modified\" must be 0 or 1\n"},
        {"check:1=2", "ycfilter: value 2 for \"check:1\" must be 0 or 1\n"},
    };
    for (const auto& [setting, message] : cases) {
        const auto r = Ycf(std::string("velmar --set ") + setting + files);
        EXPECT_NE(r.exit_code, 0) << setting;
        EXPECT_EQ(r.err, message) << setting;
        EXPECT_EQ(Files(), std::vector<std::string>{"in.yc"}) << setting;
    }
}

// --set ALIAS=VALUE reaches the row's own control: a value inside its range
// is taken, and one past it is refused in one line naming the control by
// its alias, as it was given, and its range.
TEST_F(Ycfilter, EveryAliasSetsItsOwnControl) {
    const fs::path in = Write("in.yc", testing::RandomFrame(16, 8, 3));
    const std::string files = " --size 16x8 " + in.string() + " " + (dir_ / "out.yc").string() + " --overwrite";
    for (const BuiltInTable& table : kBuiltInTables)
        for (const pluginkit::Control& row : table.rows) {
            const std::string what = std::string(table.filter) + " " + row.alias;
            const bool track = row.kind == pluginkit::ControlKind::kTrack;
            auto r = Ycf(std::string(table.filter) + " --set " + row.alias + "=" +
                         std::to_string(track ? row.maximum : 1 - row.default_value) + files);
            EXPECT_EQ(r.exit_code, 0) << what << ": " << r.err;
            r = Ycf(std::string(table.filter) + " --set " + row.alias + "=" + std::to_string(row.maximum + 1) + files);
            const std::string value =
                "ycfilter: value " + std::to_string(row.maximum + 1) + " for \"" + row.alias + "\" ";
            EXPECT_NE(r.exit_code, 0) << what;
            EXPECT_EQ(r.err, value +
                                 (track ? "is outside its range " + std::to_string(row.minimum) + ".." +
                                              std::to_string(row.maximum)
                                        : std::string("must be 0 or 1")) +
                                 "\n")
                << what;
        }
}

// A plug-in that is not built in: its controls are named by label or index
// only, and --list shows them without aliases or meanings.
TEST_F(Ycfilter, AnotherPluginIsNamedByLabelsAndIndicesOnly) {
    const std::string plugin = FOREIGN_PLUGIN_PATH;
    auto r = Ycf(plugin + " --list");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Elsewhere (" + plugin +
                         "): 2 track bars, 1 check boxes\n"
                         "index     label            alias         default  range\n"
                         "track:0   Lift             -                   0  0..100\n"
                         "track:1   明るさ           -                   5  0..10\n"
                         "check:0   Invert           -                   0  0..1\n");

    const auto input = testing::RandomFrame(9, 4, 8);
    const fs::path in = Write("in.yc", input);
    auto expected = input;
    for (PixelYC& pixel : expected) {
        pixel.y = static_cast<int16_t>(pixel.y + 7);
        pixel.cb = static_cast<int16_t>(-pixel.cb);
    }
    int n = 0;
    for (const char* settings : {"--set Lift=7 --set Invert=1", "--set track:0=7 --set check:0=1"}) {
        const fs::path out = dir_ / ("out" + std::to_string(n++) + ".yc");
        r = Ycf(plugin + " " + settings + " --size 9x4 " + in.string() + " " + out.string());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(Read(out), expected) << settings;
    }
    // velmar's alias for its first track bar means nothing here.
    r = Ycf(plugin + " --set strength=7 --size 9x4 " + in.string() + " " + (dir_ / "out.yc").string());
    EXPECT_NE(r.exit_code, 0);
    EXPECT_EQ(r.err, "ycfilter: unknown control 'strength' for Elsewhere (see --list)\n");
}

struct RowMatchCase {
    const char* what;
    const char* name;                       // the name the plug-in gives the host
    std::vector<const char*> track_labels;  // Shift_JIS
    std::vector<const char*> check_labels;
    const char* key;
    const char* alias;  // of the control `key` finds; nullptr: `key` names none
};

void PrintTo(const RowMatchCase& c, std::ostream* os) { *os << c.what; }

class FilterCatalogRows : public ::testing::TestWithParam<RowMatchCase> {};

// A built-in filter's row names a control only if the filter, the kind, the
// index and the label all agree with it.
TEST_P(FilterCatalogRows, NameOnlyTheControlsTheyDescribe) {
    const RowMatchCase& c = GetParam();
    const std::vector<int32_t> zeros(c.track_labels.size() + c.check_labels.size(), 0);
    const std::vector<int32_t> maxima(c.track_labels.size(), 100);
    FilterDescriptor descriptor{};
    descriptor.name = c.name;
    descriptor.track_count = static_cast<int32_t>(c.track_labels.size());
    descriptor.track_labels = c.track_labels.data();
    descriptor.track_defaults = zeros.data();
    descriptor.track_minima = zeros.data();
    descriptor.track_maxima = maxima.data();
    descriptor.check_count = static_cast<int32_t>(c.check_labels.size());
    descriptor.check_labels = c.check_labels.data();
    descriptor.check_defaults = zeros.data();
    FilterHost host(descriptor, 1);
    if (c.alias == nullptr) {
        EXPECT_THROW(FindControl(host, c.key), std::runtime_error);
        for (const ControlInfo& control : host.controls()) {
            EXPECT_EQ(ControlAlias(host.name(), control), "") << control.label;
            EXPECT_EQ(ControlMeaning(host.name(), control), "") << control.label;
        }
        return;
    }
    const ControlInfo& control = FindControl(host, c.key);
    const pluginkit::Control* row = ControlRow(host.name(), control);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->alias, c.alias);
    EXPECT_EQ(ShiftJisToUtf8(row->label), control.label);
    EXPECT_EQ(ControlAlias(host.name(), control), c.alias);
    EXPECT_EQ(ControlMeaning(host.name(), control), row->meaning);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FilterCatalogRows,
    ::testing::Values(
        RowMatchCase{
            "same name, kind, index and label", "Ostrel", {"x", "\xe8\x87\x92\x6c"}, {}, "threshold", "threshold"},
        RowMatchCase{
            "the row's label at another index", "Ostrel", {"x", "\x89\xf1\x90\x94"}, {}, "iterations", nullptr},
        RowMatchCase{"another label at the row's index", "Ostrel", {"Amount"}, {}, "strength", nullptr},
        RowMatchCase{"the row's label under another name", "Elsewhere", {"\x8b\xad\x82\xb3"}, {}, "strength", nullptr},
        RowMatchCase{"the row's label as the other kind", "Quadrix", {"FHT"}, {}, "fht", nullptr},
        RowMatchCase{
            "the rows of the filter's own name", "Quadrix", {"n_shift", "threshold"}, {"FHT", "DCT"}, "dct", "dct"},
        RowMatchCase{"found by label", "Ostrel", {"\x8b\xad\x82\xb3"}, {}, "強さ", "strength"}));

TEST(ControlMarkdown, WritesOneTableRowPerControl) {
    static constexpr std::array rows = {
        pluginkit::Track("\x94\xcd\x88\xcd", "radius", 3, 1, 5, "taps at -r..r"),
        pluginkit::Check("A|B", "either", 1, "one | the other"),
        pluginkit::Track("n", "count", -2, -4, 40, "how many"),
        pluginkit::Check("C", "plain", 0, "plainly"),
    };
    EXPECT_EQ(MarkdownControlTable(rows),
              "| index | label | alias | default | range | meaning |\n"
              "|---|---|---|---|---|---|\n"
              "| track:0 | 範囲 | `radius` | 3 | 1..5 | taps at -r..r |\n"
              "| check:0 | A\\|B | `either` | on | 0/1 | one \\| the other |\n"
              "| track:1 | n | `count` | -2 | -4..40 | how many |\n"
              "| check:1 | C | `plain` | off | 0/1 | plainly |\n");
}

struct ReplaceCase {
    const char* what;
    const char* document;
    const char* result;  // nullptr: refused
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.what; }

class ReplaceTable : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTable, ReplacesOnlyTheTableUnderTheHeading) {
    const ReplaceCase& c = GetParam();
    if (c.result == nullptr) {
        EXPECT_THROW(ReplaceTableUnder(c.document, "## H", "| new |\n"), std::runtime_error);
        return;
    }
    EXPECT_EQ(ReplaceTableUnder(c.document, "## H", "| new |\n"), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplaceTable,
    ::testing::Values(ReplaceCase{"between paragraphs",
                                  "# T\n\n| a |\n\n## H\n\n| old |\n|---|\n| 1 |\n\ntext\n| b |\n",
                                  "# T\n\n| a |\n\n## H\n\n| new |\n\ntext\n| b |\n"},
                      ReplaceCase{"right under the heading, at the end", "## H\n| old |", "## H\n| new |\n"},
                      ReplaceCase{"a longer heading is another", "## Hx\n\n| old |\n", nullptr},
                      ReplaceCase{"no heading", "# T\n\n| old |\n", nullptr},
                      ReplaceCase{"heading twice", "## H\n\n| old |\n\n## H\n\n| old |\n", nullptr},
                      ReplaceCase{"text before the table", "## H\n\ntext\n\n| old |\n", nullptr}));

// README.md's tables are checked against the rows; the failure says how to
// regenerate them, and that command does.
TEST_F(Ycfilter, ReadmeTablesCheckNamesTheCommandThatRegeneratesThem) {
    const std::string original = Slurp(README_PATH);
    const std::string marker = "| track:3 | 範囲 | `radius` | 3 | 1..5 |";
    const size_t at = original.find(marker);
    ASSERT_NE(at, std::string::npos);
    std::string stale = original;
    stale.replace(at, marker.size(), "| track:3 | 範囲 | `radius` | 4 | 1..5 |");
    const fs::path copy = dir_ / "README.md";
    std::ofstream(copy, std::ios::binary) << stale;

    auto r = RunCommand(std::string(READMETABLES_PATH) + " " + copy.string(), dir_);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("`radius` | 4 |"), std::string::npos) << r.err;
    const std::string prompt = "regenerate them with: ";
    const size_t command_at = r.err.find(prompt);
    ASSERT_NE(command_at, std::string::npos) << r.err;
    const std::string command = r.err.substr(command_at + prompt.size(), r.err.size() - command_at - prompt.size() - 1);
    EXPECT_EQ(command, fs::canonical(READMETABLES_PATH).string() + " --write " + copy.string());

    r = RunCommand(command, dir_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Slurp(copy), WithControlTables(original));
    r = RunCommand(std::string(READMETABLES_PATH) + " " + copy.string(), dir_);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
}  // namespace yc
