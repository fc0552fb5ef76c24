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
#include "support/scratch_dir.h"
#include "support/velmar_reference.h"
#include "tools/cli_options.h"

namespace yc {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;
using testing::Slurp;

// Each test gets a fresh scratch directory, and every tool run starts in it, so Files can show
// that a failing run left nothing behind.
class Ycfilter : public ::testing::Test {
protected:
    void SetUp() override { dir_ = yc::testing::FreshScratchDir(); }
    // Raw .yc data is PixelYC values written as they are, six bytes each with no header: the same
    // layout Read expects.
    fs::path Write(const std::string& name, const std::vector<PixelYC>& pixels) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size() * 6));
        return path;
    }
    // A trailing partial pixel (a size not a multiple of 6) is dropped, so a short output shows up
    // as a mismatch instead of a read past the string.
    std::vector<PixelYC> Read(const fs::path& path) {
        const std::string bytes = Slurp(path);
        std::vector<PixelYC> pixels(bytes.size() / 6);
        std::memcpy(pixels.data(), bytes.data(), pixels.size() * 6);
        return pixels;
    }
    // `args` with IN and OUT standing for in.yc and out.yc in the scratch
    // directory.
    std::string WithPaths(std::string args) {
        // The token length comes from the first letter: 2 for IN, 3 for OUT. IN is replaced before
        // OUT, each until none is left. For example, IN.missing.yc becomes the scratch in.yc path
        // followed by .missing.yc, a file that does not exist.
        for (auto [token, path] :
             {std::pair{"IN", (dir_ / "in.yc").string()}, std::pair{"OUT", (dir_ / "out.yc").string()}})
            for (size_t at; (at = args.find(token)) != std::string::npos;)
                args.replace(at, 2 + (token[0] == 'O'), path);
        return args;
    }
    // YCFILTER_PATH is fixed at build time, and the command runs with the scratch directory as its
    // working directory.
    testing::CommandResult Ycf(const std::string& args) {
        return RunCommand(std::string(YCFILTER_PATH) + " " + args, dir_);
    }
    // Sorting makes the comparison with a one-name vector independent of directory order.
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
    // guided = 1 and radius 5 are the only departures from the defaults, which is what modified=1
    // and radius=5 must reach however they are spelled. The model is computed once for all three
    // spellings.
    const auto model = testing::ModelVelmarFrame(testing::Planes::FromPixels(input, 30, 20),
                                                 velmar::DiffTableSettings{1, 100, 100, 5, 1, 100}, 1);
    int n = 0;
    // The same two settings, given by label, by alias and by host index (track:3 and check:1).
    for (const char* settings :
         {"--set 範囲=5 --set 修正PMD=1", "--set radius=5 --set modified=1", "--set track:3=5 --set check:1=1"}) {
        // Each spelling writes its own output file, so no run needs --overwrite.
        const fs::path out = dir_ / ("out" + std::to_string(n++) + ".yc");
        const auto r = Ycf(std::string("velmar ") + settings + " --size 30x20 " + in.string() + " " + out.string());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(Read(out), model.image.ToPixels()) << settings;
    }
}

TEST_F(Ycfilter, FiltersEveryFrameInOrderThroughFilesOrPipes) {
    std::vector<PixelYC> input;
    std::vector<PixelYC> expected;
    // Three frames with different seeds are concatenated, and the expected output is each frame
    // filtered on its own, in the same order.
    for (uint32_t seed : {1u, 2u, 3u}) {
        const auto frame = testing::RandomFrame(17, 11, seed);
        input.insert(input.end(), frame.begin(), frame.end());
        const auto model = testing::ModelVelmarFrame(testing::Planes::FromPixels(frame, 17, 11),
                                                     velmar::DiffTableSettings{0, 100, 100, 3, 1, 100}, 2);
        const auto pixels = model.image.ToPixels();
        expected.insert(expected.end(), pixels.begin(), pixels.end());
    }
    const fs::path in = Write("in.yc", input);
    // A pitch of 19 over a width of 17, and three threads, must not change the frames written.
    auto r = Ycf("velmar --set iterations=2 --threads 3 --pitch 19 --size 17x11 " + in.string() + " " +
                 (dir_ / "out.yc").string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Read(dir_ / "out.yc"), expected);

    // The same input through a pipe, with - for both streams and the default thread count and
    // pitch.
    r = RunCommand("cat " + in.string() + " | " + YCFILTER_PATH + " velmar --set iterations=2 --size 17x11 - - > " +
                       (dir_ / "piped.yc").string(),
                   dir_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Read(dir_ / "piped.yc"), expected);
}

TEST_F(Ycfilter, ListsTheControls) {
    const auto r = Ycf("velmar --list");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Exact lines, spacing included: the index, label, alias, default and range columns are padded
    // to fixed widths.
    for (const char* line : {"track:0   強さ             strength          100  0..100",
                             "track:4   ぼかし強さ       blur              100  1..100",
                             "check:1   修正PMD          modified            0  0..1"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

// A command that must fail, and a fragment its single error line must contain.
struct ErrorCase {
    const char* what;
    std::string args;  // IN and OUT stand for the input and output paths
    const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }

class YcfilterErrors : public Ycfilter, public ::testing::WithParamInterface<ErrorCase> {};

// One clear line, a non-zero exit, and no output file (nor a temporary one).
TEST_P(YcfilterErrors, FailCleanly) {
    // in.yc always exists, so only the argument under test is wrong. Files then shows that neither
    // an output nor a temporary file was created.
    const ErrorCase& c = GetParam();
    Write("in.yc", testing::RandomFrame(8, 6, 1));
    const auto r = Ycf(WithPaths(c.args));
    EXPECT_NE(r.exit_code, 0) << c.what;
    EXPECT_EQ(r.err.find("ycfilter: "), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    // Exactly one newline means the message is one line and nothing else reached the error stream.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(Files(), std::vector<std::string>{"in.yc"}) << c.what;
}

// OUT.xyz becomes the scratch out.yc path with .xyz appended. /dev/full accepts the open but fails
// every write, so the last case gets as far as writing and must still leave only in.yc.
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

// Options placed before and after the operands are both taken, and repeated --set pairs keep the
// order they were given in.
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
    // fht=0 and dct=1 by alias, FHT=0 by label and check:1=1 by index must all give the same
    // bytes, so these settings all make the same choice. The last setting must differ both from
    // them and from the input.
    for (const char* settings :
         {"--set fht=0", "--set dct=1", "--set FHT=0", "--set check:1=1", "--set mode=1 --set n-shift=4"}) {
        const fs::path out = dir_ / ("out" + std::to_string(n++) + ".yc");
        const auto r = Ycf(std::string("tessolve ") + settings + " --size 40x32 " + in.string() + " " + out.string());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Whole files are compared as bytes, which also covers the output size.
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

#include "drovane/controls.h"
#include "host/filter_host.h"
#include "host/shift_jis.h"
#include "tessolve/controls.h"
#include "tools/control_markdown.h"
#include "tools/filter_catalog.h"
#include "velmar/controls.h"

namespace yc {
namespace {

// A built-in filter's name and the control rows compiled into the tool for it.
struct BuiltInTable {
    const char* filter;
    std::span<const pluginkit::Control> rows;
};

const BuiltInTable kBuiltInTables[] = {
    {"velmar", velmar::kControls}, {"tessolve", tessolve::kControls}, {"drovane", drovane::kControls}};

// "track:N" / "check:N" of every row, N counted within the row's kind.
std::vector<std::string> HostIndices(std::span<const pluginkit::Control> rows) {
    std::vector<std::string> indices;
    int count[2] = {0, 0};
    for (const pluginkit::Control& row : rows) {
        const bool track = row.kind == pluginkit::ControlKind::kTrack;
        // Tracks and checks are counted apart: rows track, track, check, track give track:0,
        // track:1, check:0, track:2.
        indices.push_back((track ? "track:" : "check:") + std::to_string(count[track ? 0 : 1]++));
    }
    return indices;
}

// Terminal columns of the start of a line of --list: the three-byte UTF-8
// characters of the labels are kanji and kana, two columns wide.
size_t Columns(std::string_view text) {
    // A UTF-8 continuation byte (10xxxxxx) adds nothing, a lead byte of a three-byte sequence adds
    // 2, and any other byte adds 1. So 範囲 counts 4 columns and radius counts 6.
    size_t columns = 0;
    for (unsigned char byte : text)
        if ((byte & 0xC0) != 0x80) columns += (byte & 0xF0) == 0xE0 ? 2 : 1;
    return columns;
}

// Where `line` holds `cells` in order, separated by spaces, followed by
// spaces and then exactly `rest`: the column `rest` starts at; else npos.
size_t ColumnOfRest(const std::string& line, const std::vector<std::string>& cells, const std::string& rest) {
    // Spaces are skipped before each cell, and a cell must be followed by at least one space. A
    // cell that is only the start of a longer word, or that ends the line, therefore fails.
    size_t at = 0;
    for (const std::string& cell : cells) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (line.compare(at, cell.size(), cell) != 0 || line.size() <= at + cell.size() ||
            line[at + cell.size()] != ' ')
            return std::string::npos;
        at += cell.size();
    }
    while (at < line.size() && line[at] == ' ') ++at;
    // The position is returned in display columns, not bytes, so a line with wide labels can be
    // compared with the ASCII heading.
    return line.substr(at) == rest ? Columns(line.substr(0, at)) : std::string::npos;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    // Splits on newlines with no entry after a final newline: "a\n\nb\n" gives "a", "" and "b".
    // The empty entry is the blank line the list test looks for.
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
        // Everything before the first empty line, or the whole output when there is none.
        const std::vector<std::string> lines(all.begin(), std::find(all.begin(), all.end(), std::string()));
        // One summary line and one heading line come before the rows.
        ASSERT_EQ(lines.size(), table.rows.size() + 2) << r.out;
        // The heading's meaning column is the reference at which every row's meaning must start.
        const size_t meaning_column =
            ColumnOfRest(lines[1], {"index", "label", "alias", "default", "range"}, "meaning");
        ASSERT_NE(meaning_column, std::string::npos) << lines[1];
        const std::vector<std::string> indices = HostIndices(table.rows);
        for (size_t i = 0; i < table.rows.size(); ++i) {
            const pluginkit::Control& row = table.rows[i];
            // The row as --list must print it: host index, the label converted from Shift_JIS,
            // alias, default, and minimum..maximum.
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
    // Each refusal is compared against the whole error stream, so the name must be echoed exactly
    // as it was typed.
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
    // --overwrite lets each accepted run write over the out.yc an earlier run left behind.
    const std::string files = " --size 16x8 " + in.string() + " " + (dir_ / "out.yc").string() + " --overwrite";
    for (const BuiltInTable& table : kBuiltInTables)
        for (const pluginkit::Control& row : table.rows) {
            const std::string what = std::string(table.filter) + " " + row.alias;
            const bool track = row.kind == pluginkit::ControlKind::kTrack;
            // A track takes its maximum, and a check takes the opposite of its default (1 - 0 = 1,
            // 1 - 1 = 0); both lie inside the range.
            auto r = Ycf(std::string(table.filter) + " --set " + row.alias + "=" +
                         std::to_string(track ? row.maximum : 1 - row.default_value) + files);
            EXPECT_EQ(r.exit_code, 0) << what << ": " << r.err;
            // maximum + 1 is just past the range. For a check box the expected text is the 0-or-1
            // message, whatever the number.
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
    // This plug-in is not in kBuiltInTables, so no catalog row gives its controls an alias or a
    // meaning; --list shows - and no meaning column.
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
    // Lift=7 with Invert=1 must add 7 to y and negate cb, leaving cr alone. The casts bring the
    // results back to int16_t.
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
    // The message uses the plug-in's own name and points at --list.
    EXPECT_EQ(r.err, "ycfilter: unknown control 'strength' for Elsewhere (see --list)\n");
}

// A made-up plug-in descriptor and the key looked up in it; the labels are raw Shift_JIS bytes, as
// a plug-in gives them.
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
    // One zero per control serves as every default and every track minimum, and every track
    // maximum is 100.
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
    // The descriptor holds raw pointers into these vectors and into c's labels, all of which live
    // until the test returns.
    FilterHost host(descriptor, 1);
    // When no row applies, the key finds no control, and the catalog gives no control of the host
    // an alias or a meaning.
    if (c.alias == nullptr) {
        EXPECT_THROW(FindControl(host, c.key), std::runtime_error);
        for (const ControlInfo& control : host.controls()) {
            EXPECT_EQ(ControlAlias(host.name(), control), "") << control.label;
            EXPECT_EQ(ControlMeaning(host.name(), control), "") << control.label;
        }
        return;
    }
    // Otherwise the key finds a control, the catalog returns its row, and the row's alias, label
    // and meaning all agree with that control.
    const ControlInfo& control = FindControl(host, c.key);
    const pluginkit::Control* row = ControlRow(host.name(), control);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->alias, c.alias);
    EXPECT_EQ(ShiftJisToUtf8(row->label), control.label);
    EXPECT_EQ(ControlAlias(host.name(), control), c.alias);
    EXPECT_EQ(ControlMeaning(host.name(), control), row->meaning);
}

// Changing any one of the position, label, name or kind must leave the control without a row. The
// last case finds the control through its UTF-8 label.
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
    // The rows alternate kinds, to show that track and check indices are counted apart.
    static constexpr std::array rows = {
        pluginkit::Track("\x94\xcd\x88\xcd", "radius", 3, 1, 5, "taps at -r..r"),
        pluginkit::Check("A|B", "either", 1, "one | the other"),
        pluginkit::Track("n", "count", -2, -4, 40, "how many"),
        pluginkit::Check("C", "plain", 0, "plainly"),
    };
    // Pipes inside cells are escaped, aliases set in backticks, check defaults shown as on/off
    // with range 0/1, and negative defaults and minima printed as they are.
    EXPECT_EQ(MarkdownControlTable(rows),
              "| index | label | alias | default | range | meaning |\n"
              "|---|---|---|---|---|---|\n"
              "| track:0 | 範囲 | `radius` | 3 | 1..5 | taps at -r..r |\n"
              "| check:0 | A\\|B | `either` | on | 0/1 | one \\| the other |\n"
              "| track:1 | n | `count` | -2 | -4..40 | how many |\n"
              "| check:1 | C | `plain` | off | 0/1 | plainly |\n");
}

// A document and what ReplaceTableUnder must turn it into, or nullptr where it must throw.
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

// The table must follow the exact heading with only blank lines between, and it ends at the first
// line that is not a table row, so later text and its own table stay. A missing, doubled or longer
// heading, or text before the table, is refused.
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
    // The real README.md is only read; the copy in the scratch directory is the one made stale and
    // rewritten.
    const std::string original = Slurp(README_PATH);
    const std::string marker = "| track:3 | 範囲 | `radius` | 3 | 1..5 |";
    const size_t at = original.find(marker);
    ASSERT_NE(at, std::string::npos);
    std::string stale = original;
    // Changing one default from 3 to 4 makes the copy stale in a single row.
    stale.replace(at, marker.size(), "| track:3 | 範囲 | `radius` | 4 | 1..5 |");
    const fs::path copy = dir_ / "README.md";
    std::ofstream(copy, std::ios::binary) << stale;

    auto r = RunCommand(std::string(READMETABLES_PATH) + " " + copy.string(), dir_);
    // Exit status 1 marks the tables as stale, and the error stream shows the stale cell.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("`radius` | 4 |"), std::string::npos) << r.err;
    const std::string prompt = "regenerate them with: ";
    const size_t command_at = r.err.find(prompt);
    ASSERT_NE(command_at, std::string::npos) << r.err;
    // The command runs to the end of the error stream, minus its final newline.
    const std::string command = r.err.substr(command_at + prompt.size(), r.err.size() - command_at - prompt.size() - 1);
    // The suggested command uses the canonical tool path and --write on the same file.
    EXPECT_EQ(command, fs::canonical(READMETABLES_PATH).string() + " --write " + copy.string());

    r = RunCommand(command, dir_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // After the rewrite the copy equals what WithControlTables makes of the real README, and a
    // second check then passes.
    EXPECT_EQ(Slurp(copy), WithControlTables(original));
    r = RunCommand(std::string(READMETABLES_PATH) + " " + copy.string(), dir_);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
}  // namespace yc

#include "tools/cli_help.h"
#include "tools/option_markdown.h"
#include "tools/option_table.h"

namespace yc {
namespace {

#if defined(YC_WITH_MEDIA)
// Follows the build's YC_WITH_MEDIA and decides which options the help and the refusals below must
// cover.
constexpr bool kWithFfmpeg = true;
#else
constexpr bool kWithFfmpeg = false;
#endif

// An accepted command line and what it must parse to; threads is 0 where --threads is absent, as
// the cases show.
struct AcceptedCase {
    const char* what;
    std::vector<std::string> args;
    int threads;
    std::vector<std::pair<std::string, std::string>> settings;
    const char* input;
    const char* output;
};

void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.what; }

class CommandLineForms : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(CommandLineForms, ReadLikeTheSpacedForm) {
    const AcceptedCase& c = GetParam();
    const CliOptions o = ParseCommandLine(c.args);
    EXPECT_EQ(o.filter, "velmar");
    EXPECT_EQ(o.threads, c.threads);
    EXPECT_EQ(o.settings, c.settings);
    EXPECT_EQ(o.width, 8);
    EXPECT_EQ(o.height, 6);
    EXPECT_EQ(o.input, c.input);
    EXPECT_EQ(o.output, c.output);
}

using Settings = std::vector<std::pair<std::string, std::string>>;

// The =value form reads like the spaced form, and --set=radius=2 splits only at the first =. After
// --, everything is an operand, even names starting with - or --, and - still means a standard
// stream.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineForms,
    ::testing::Values(
        AcceptedCase{"--opt=value", {"velmar", "--threads=4", "--size=8x6", "a.yc", "b.yc"}, 4, {}, "a.yc", "b.yc"},
        AcceptedCase{"= inside the value is the value's",
                     {"velmar", "--set=radius=2", "--set", "blur=50", "--size", "8x6", "a.yc", "b.yc"},
                     0,
                     Settings{{"radius", "2"}, {"blur", "50"}},
                     "a.yc",
                     "b.yc"},
        AcceptedCase{"-- ends the options",
                     {"velmar", "--size", "8x6", "--", "-odd.yc", "--threads.yc"},
                     0,
                     {},
                     "-odd.yc",
                     "--threads.yc"},
        AcceptedCase{"- stays the standard stream after --",
                     {"velmar", "--threads", "2", "--size", "8x6", "--", "-", "-"},
                     2,
                     {},
                     "-",
                     "-"},
        AcceptedCase{"options after the operands",
                     {"velmar", "a.yc", "b.yc", "--size", "8x6", "--threads=3"},
                     3,
                     {},
                     "a.yc",
                     "b.yc"}));

// -h needs no FILTER, and --list is not help.
TEST(CommandLineForms, DashHIsHelp) {
    EXPECT_TRUE(ParseCommandLine({"-h"}).help);
    EXPECT_TRUE(ParseCommandLine({"velmar", "--help"}).help);
    EXPECT_FALSE(ParseCommandLine({"velmar", "--list"}).help);
}

struct UsageCase {
    const char* what;
    std::vector<std::string> args;
    bool usage_error;  // false: a value or a combination refused, not the command line's form
    const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.what; }

class CommandLineMistakes : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CommandLineMistakes, AreRefusedNamingTheArgument) {
    const UsageCase& c = GetParam();
    // Form errors must throw UsageError and refused values another std::runtime_error. The first
    // handler that matches decides which expectation applies, and the message must equal the
    // table's exactly.
    try {
        ParseCommandLine(c.args);
        FAIL() << "accepted";
    } catch (const UsageError& error) {
        EXPECT_TRUE(c.usage_error) << error.what();
        EXPECT_EQ(std::string(error.what()), c.message);
    } catch (const std::runtime_error& error) {
        EXPECT_FALSE(c.usage_error) << error.what();
        EXPECT_EQ(std::string(error.what()), c.message);
    }
}

// An unknown option is named without its =value, and a flag given any value, even empty, is a form
// error. --threads=0 and --preset= are well-formed, but their values are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineMistakes,
    ::testing::Values(
        UsageCase{"unknown option", {"velmar", "--fast", "a.yc", "b.yc"}, true, "unknown option --fast"},
        UsageCase{"unknown option with a value", {"velmar", "--fast=1", "a.yc", "b.yc"}, true, "unknown option --fast"},
        UsageCase{"unknown short option", {"velmar", "-x", "a.yc", "b.yc"}, true, "unknown option -x"},
        UsageCase{"a flag given a value",
                  {"velmar", "--overwrite=yes", "a.yc", "b.yc"},
                  true,
                  "--overwrite takes no value: --overwrite=yes"},
        UsageCase{"-h given a value", {"--help=1"}, true, "--help takes no value: --help=1"},
        UsageCase{"a value missing at the end",
                  {"velmar", "a.yc", "b.yc", "--threads"},
                  true,
                  "--threads needs a value: --threads N"},
        UsageCase{"no FILTER", {"--threads", "2"}, true, "no FILTER given"},
        UsageCase{"no OUTPUT", {"velmar", "--size", "8x6", "a.yc"}, true, "INPUT and OUTPUT are required"},
        UsageCase{"an option after -- is an operand",
                  {"velmar", "a.yc", "b.yc", "--", "--overwrite"},
                  true,
                  "unexpected argument --overwrite"},
        UsageCase{"--list with operands", {"velmar", "--list", "a.yc"}, true, "--list takes no INPUT or OUTPUT"},
        UsageCase{"a value out of range",
                  {"velmar", "--threads=0", "--size=8x6", "a.yc", "b.yc"},
                  false,
                  "--threads 0 is outside 1..256"},
        UsageCase{"an empty value after =",
                  {"velmar", "--preset=", "--size=8x6", "a.yc", "b.yc"},
                  false,
                  "--preset needs a name (see --list)"}));

struct NotApplyingCase {
    const char* what;
    std::vector<std::string> args;
    const char* message;  // with FFmpeg
};

void PrintTo(const NotApplyingCase& c, std::ostream* os) { *os << c.what; }

class OptionsThatDoNotApply : public ::testing::TestWithParam<NotApplyingCase> {};

// An option the run has no use for is refused, naming it, not ignored; a
// build without FFmpeg refuses every option that needs it, whatever the run.
TEST_P(OptionsThatDoNotApply, AreRefusedNamingTheOption) {
    const NotApplyingCase& c = GetParam();
    std::string expected = c.message;
    // Without FFmpeg, the expected message becomes the one for the first argument whose option
    // needs FFmpeg, looked up with any =value removed. A case with no such option is skipped.
    if (!kWithFfmpeg) {
        const OptionRow* first = nullptr;
        for (const std::string& arg : c.args)
            if (const OptionRow* row = FindOption(arg.substr(0, arg.find('='))); row && (row->needs & kFfmpeg)) {
                first = row;
                break;
            }
        if (first == nullptr) GTEST_SKIP() << "a build without FFmpeg cannot read the media operands";
        expected = std::string(first->name) + " needs ycfilter built with FFmpeg: this one filters raw frames only";
    }
    try {
        ParseCommandLine(c.args);
        FAIL() << "accepted";
    } catch (const std::runtime_error& error) {
        // Never a UsageError: these command lines are well-formed, and only the combination is
        // refused.
        EXPECT_EQ(dynamic_cast<const UsageError*>(&error), nullptr) << error.what();
        // A prefix match, so the message may carry more text after the expected part.
        EXPECT_EQ(std::string(error.what()).rfind(expected, 0), 0u) << error.what();
    }
}

// Raw outputs refuse encoder options, raw input refuses stream selection, media input refuses
// --size, and contact-sheet options need a contact sheet. When several apply, the first one on the
// command line is named.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionsThatDoNotApply,
    ::testing::Values(NotApplyingCase{"an encoder setting for raw output",
                                      {"velmar", "--size", "8x6", "--codec", "ffv1", "a.yc", "b.yc"},
                                      "--codec needs a picture or video as OUTPUT"},
                      NotApplyingCase{"a flag for raw output on a pipe",
                                      {"velmar", "--size", "8x6", "--keep-format", "a.yc", "-"},
                                      "--keep-format needs a picture or video as OUTPUT"},
                      NotApplyingCase{"the first such option is named",
                                      {"velmar", "--size", "8x6", "--audio=none", "--codec", "ffv1", "a.yc", "b.yc"},
                                      "--audio needs a picture or video as OUTPUT"},
                      NotApplyingCase{"a stream of raw input",
                                      {"velmar", "--size", "8x6", "--video-stream", "1", "a.yc", "b.mkv"},
                                      "--video-stream is for pictures and video"},
                      NotApplyingCase{"a size for media input",
                                      {"velmar", "--size", "8x6", "a.mkv", "b.mkv"},
                                      "--size is for raw .yc input"},
                      NotApplyingCase{"a crop without a contact sheet",
                                      {"velmar", "--crop", "8x8+0+0", "a.mkv", "b.png"},
                                      "--crop is for contact sheets"},
                      NotApplyingCase{"a comparison on a contact sheet",
                                      {"velmar", "--compare", "--sweep", "radius=1,2", "a.mkv", "b.png"},
                                      "--compare and --sweep cannot be combined"}));

// The options' part of --help is made from the rows: every option this
// build takes is there with its argument, those it does not take are not,
// and the help is wrapped within 79 columns wherever a name leaves room.
TEST(OptionHelp, ListsEveryRowThisBuildTakes) {
    const std::string help = HelpText();
    for (const OptionRow& row : OptionRows()) {
        // The start of the help line: two spaces, the alias if any, the name and its argument. The
        // space appended in the check keeps one option from matching the start of a longer one.
        std::string entry = std::string("  ") + (row.alias ? std::string(row.alias) + ", " : "") + row.name;
        if (row.argument) entry += std::string(" ") + row.argument;
        // Rows that need FFmpeg must be listed only in a build that has it.
        const bool taken = kWithFfmpeg || (row.needs & kFfmpeg) == 0;
        EXPECT_EQ(help.find("\n" + entry + " ") != std::string::npos, taken) << entry;
    }
    const size_t options_at = help.find("\n\nThe filter's controls:\n");
    ASSERT_NE(options_at, std::string::npos) << help;
    // Lines are measured in bytes, from the blank line before the controls heading to the end of
    // the help.
    for (const std::string& line : Lines(help.substr(options_at))) EXPECT_LE(line.size(), 79u) << line;
}

// README.md's option table is the one the rows make, and readme_tables
// finds a stale row in it and rewrites it.
TEST_F(Ycfilter, ReadmeOptionTableFollowsTheRows) {
    const std::string original = Slurp(README_PATH);
    // The real README must already match the rows; the message says how to bring it back.
    EXPECT_EQ(WithOptionTable(original), original) << "run: build/bin/readme_tables --write README.md";
    const std::string row = "| `--threads N` | Running | every run |";
    const size_t at = original.find(row);
    ASSERT_NE(at, std::string::npos);
    std::string stale = original;
    // One row changed to claim a narrower use makes the copy stale.
    stale.replace(at, row.size(), "| `--threads N` | Running | raw frames as INPUT |");
    const fs::path copy = dir_ / "README.md";
    std::ofstream(copy, std::ios::binary) << stale;

    auto r = RunCommand(std::string(READMETABLES_PATH) + " " + copy.string(), dir_);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("raw frames as INPUT"), std::string::npos) << r.err;
    r = RunCommand(std::string(READMETABLES_PATH) + " --write " + copy.string(), dir_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Unlike the control tables, this rewrite must give back the real README byte for byte.
    EXPECT_EQ(Slurp(copy), original);
}

// A command with its exact expected error stream and exit status, and a fragment standard output
// must contain; an empty fragment always matches.
struct ProcessCase {
    const char* what;
    std::string args;  // IN and OUT stand for the input and output paths
    int exit_code;
    const char* err;
    const char* out_holds;
};

void PrintTo(const ProcessCase& c, std::ostream* os) { *os << c.what; }

class YcfilterUsage : public Ycfilter, public ::testing::WithParamInterface<ProcessCase> {};

// How the tool answers a command line it cannot read: status 2, one line
// pointing to --help (the usage itself for no arguments), nothing written.
TEST_P(YcfilterUsage, AnswersWithStatusAndPointer) {
    const ProcessCase& c = GetParam();
    Write("in.yc", testing::RandomFrame(8, 6, 1));
    const auto r = Ycf(WithPaths(c.args));
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_NE(r.out.find(c.out_holds), std::string::npos) << r.out;
    EXPECT_EQ(Files(), std::vector<std::string>{"in.yc"});
}

// Usage errors exit 2 and add the --help pointer, while a refused value exits 1 without it. -h
// prints help to standard output and exits 0, but --help= is still a usage error.
INSTANTIATE_TEST_SUITE_P(
    Table, YcfilterUsage,
    ::testing::Values(ProcessCase{"unknown option", "velmar --fast --size 8x6 IN OUT", 2,
                                  "ycfilter: unknown option --fast (try ycfilter --help)\n", ""},
                      ProcessCase{"a flag given a value", "velmar --overwrite=1 --size 8x6 IN OUT", 2,
                                  "ycfilter: --overwrite takes no value: --overwrite=1 (try ycfilter --help)\n", ""},
                      ProcessCase{"no OUTPUT", "velmar --size 8x6 IN", 2,
                                  "ycfilter: INPUT and OUTPUT are required (try ycfilter --help)\n", ""},
                      ProcessCase{"a value refused is not a usage error", "velmar --threads=300 --size 8x6 IN OUT", 1,
                                  "ycfilter: --threads 300 is outside 1..256\n", ""},
                      ProcessCase{"-h", "-h", 0, "", "\n  --threads N     worker threads"},
                      ProcessCase{"--help=", "--help=", 2,
                                  "ycfilter: --help takes no value: --help= (try ycfilter --help)\n", ""}));

TEST_F(Ycfilter, NoArgumentsPrintTheUsageAndPointToHelp) {
    // No arguments is a usage error: status 2, nothing on standard output, the usage line first
    // and the --help pointer last on the error stream.
    const auto r = Ycf("");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_GE(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines.front().rfind("usage: ycfilter FILTER", 0), 0u) << r.err;
    EXPECT_EQ(lines.back(), "Try 'ycfilter --help' for more information.") << r.err;
}

// --threads=4, --size=WxH and -- give the same frames as the spaced form,
// through files and through standard input and output (run in the test's
// directory, so that the file names starting with - are given as such).
TEST_F(Ycfilter, EqualsFormAndDashDashFilterTheSameFrames) {
    // Runs through the shell after cd, so the redirections in the third form and the relative
    // names starting with - resolve in the scratch directory.
    auto here = [&](const std::string& args) {
        return RunCommand("cd '" + dir_.string() + "' && " + YCFILTER_PATH + " " + args, dir_);
    };
    const auto input = testing::RandomFrame(17, 11, 9);
    Write("in.yc", input);
    // A second copy whose name starts with a dash, given after -- below.
    Write("-in.yc", input);
    auto r = here("velmar --set iterations=2 --threads 4 --size 17x11 in.yc spaced.yc");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<PixelYC> expected = Read(dir_ / "spaced.yc");
    // The spaced run must change the frame, otherwise matching it would prove nothing.
    ASSERT_NE(expected, input);
    const char* forms[] = {
        "velmar --set=iterations=2 --threads=4 --size=17x11 in.yc equals.yc",
        "velmar --set iterations=2 --threads 4 --size 17x11 -- -in.yc -out.yc",
        "velmar --set iterations=2 --size 17x11 -- - - < in.yc > piped.yc",
    };
    // The output file each form writes, in the same order as forms.
    const char* outputs[] = {"equals.yc", "-out.yc", "piped.yc"};
    for (size_t i = 0; i < std::size(forms); ++i) {
        r = here(forms[i]);
        ASSERT_EQ(r.exit_code, 0) << forms[i] << ": " << r.err;
        EXPECT_EQ(Read(dir_ / outputs[i]), expected) << forms[i];
    }
}

struct LostOutputCase {
    const char* name;
    const char* args;
    const char* redirect;  // of standard output
    const char* reason;
};

void PrintTo(const LostOutputCase& c, std::ostream* os) { *os << c.name; }

class LostStandardOutput : public ::testing::TestWithParam<LostOutputCase> {};

// What ycfilter prints for the user is its result: when it cannot be
// written, the run fails with one line saying so.
TEST_P(LostStandardOutput, FailsTheRun) {
    const LostOutputCase& c = GetParam();
    // Each case gets a directory of its own, named after it, since this suite has no fixture.
    const fs::path dir = fs::path(TEST_SCRATCH_DIR) / (std::string("lost_output_") + c.name);
    fs::create_directories(dir);
    // /dev/full fails each write with ENOSPC, and >&- closes standard output before the tool
    // starts.
    const auto r = RunCommand(std::string(YCFILTER_PATH) + " " + c.args + " " + c.redirect, dir);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, std::string("ycfilter: cannot write standard output: ") + c.reason + "\n");
}

// --version, --help and --list write only to standard output, so losing it must fail each of them.
// The name generator uses the name field, which holds only identifier characters.
INSTANTIATE_TEST_SUITE_P(
    Table, LostStandardOutput,
    ::testing::Values(LostOutputCase{"version_full", "--version", ">/dev/full", "No space left on device"},
                      LostOutputCase{"help_full", "--help", ">/dev/full", "No space left on device"},
                      LostOutputCase{"list_full", "velmar --list", ">/dev/full", "No space left on device"},
                      LostOutputCase{"version_closed", "--version", ">&-", "it is closed"},
                      LostOutputCase{"list_closed", "tessolve --list", ">&-", "it is closed"}),
    [](const ::testing::TestParamInfo<LostOutputCase>& row) { return row.param.name; });

}  // namespace
}  // namespace yc
