// A hand-written document with places for generated parts: the templates of
// the release zip's README and INSTALL files in packaging/.
//
// Lines starting with "@@" are directives; every other line is text.
//
//   @@NAME                 (in the text) the generated part NAME goes here
//   @@about FILTER         a block: what the filter does
//   @@control FILTER ALIAS a block: what moving the control does
//   @@level SIGMA NAME     a block: how noise of deviation SIGMA looks; NAME names the level
//   @@word KEY TEXT        one phrase the generated parts are built from ({FIELD} is filled in)
//   @@end                  ends a block; the text continues
//   @@# ...                a note for whoever edits the template, dropped
//
// A block runs to the next directive line. Which parts, blocks and words a
// template needs is up to the code that fills it; Unused() names the blocks
// nothing asked for, so that prose for a control that no longer exists does
// not linger. Words may go unused: some are needed only for some filters.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace yc {

class DocTemplate {
public:
    // Throws std::runtime_error "NAME:LINE: ..." for a malformed template.
    DocTemplate(std::string_view text, std::string name);

    // The text lines and insertion directives in order; an insertion is
    // given as its name with the "@@" ("@@filters").
    const std::vector<std::string>& body() const { return body_; }

    // The text of a block, without leading and trailing blank lines: kind
    // "about" with key "velmar", "control" with "velmar strength", "level"
    // with "2.5". Throws std::runtime_error naming the missing block.
    const std::string& Block(std::string_view kind, std::string_view key) const;
    bool HasBlock(std::string_view kind, std::string_view key) const;

    // The name a @@level block gives its level.
    const std::string& LevelName(std::string_view sigma) const;

    // The keys of every block of a kind, in the template's order.
    std::vector<std::string> Keys(std::string_view kind) const;

    // The phrase of @@word KEY with each {FIELD} replaced by its value.
    // Throws std::runtime_error for a missing word or an unknown field.
    std::string Word(std::string_view key, const std::vector<std::pair<std::string, std::string>>& fields = {}) const;

    // The blocks that no Block() or LevelName() call has asked for, as
    // "@@control velmar radius".
    std::vector<std::string> Unused() const;

    const std::string& name() const { return name_; }

private:
    struct Definition {
        std::string text;
        std::string title;  // a level's name
        int line;
    };
    const Definition& Find(std::string_view kind, std::string_view key) const;

    std::string name_;
    std::vector<std::string> body_;
    std::map<std::string, Definition, std::less<>> definitions_;  // "kind key"
    std::vector<std::string> order_;
    mutable std::set<std::string, std::less<>> used_;
};

}  // namespace yc
