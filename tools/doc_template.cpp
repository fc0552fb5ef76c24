/*
 * Parses a template once, in the constructor, into body lines and named definitions, then answers
 * lookups. A three-state machine decides where each plain line goes: to the body, to the open
 * block, or (after @@word) nowhere, in which case it must be blank. Block, LevelName and Word all
 * go through Find, which records each key in the mutable used_ set. Unused compares that set with
 * order_, so it reports correctly only after the filling code has made all its lookups.
 */
#include "tools/doc_template.h"

#include <algorithm>
#include <stdexcept>

namespace yc {

namespace {

// Splits on runs of spaces only; tabs stay inside words. "  a  b " gives {"a", "b"}.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (true) {
        at = text.find_first_not_of(' ', at);
        if (at == std::string_view::npos) return words;
        const size_t end = std::min(text.find(' ', at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end;
    }
}

// What follows the first `count` words, without the spaces before it.
std::string_view RestAfter(std::string_view text, size_t count) {
    // Skips `count` words the same way Words splits them. If the line has fewer words, the result
    // is empty. For "level 2.5 Fine  grain" with count 2, the result is "Fine  grain", inner
    // spaces kept.
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        at = text.find_first_not_of(' ', at);
        at = at == std::string_view::npos ? text.size() : std::min(text.find(' ', at), text.size());
    }
    at = text.find_first_not_of(' ', at);
    return at == std::string_view::npos ? std::string_view() : text.substr(at);
}

// Unlike Words, Blank also treats tabs as space.
bool Blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// Accepts only lowercase ASCII letters and hyphens, such as "filters" or "release-notes".
bool InsertionName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
    return true;
}

// Drops leading and trailing blank lines and joins the rest with '\n', with no final newline. An
// all-blank block gives an empty string, which Block() rejects.
std::string Joined(const std::vector<std::string>& lines) {
    size_t first = 0, last = lines.size();
    while (first < last && Blank(lines[first])) ++first;
    while (last > first && Blank(lines[last - 1])) --last;
    std::string text;
    for (size_t i = first; i < last; ++i) {
        if (i > first) text += '\n';
        text += lines[i];
    }
    return text;
}

}  // namespace

DocTemplate::DocTemplate(std::string_view text, std::string name) : name_(std::move(name)) {
    enum class State { kBody, kBlock, kAfterWord } state = State::kBody;
    std::string block_key;
    std::vector<std::string> block_lines;
    auto fail = [&](int line, const std::string& message) {
        throw std::runtime_error(name_ + ":" + std::to_string(line) + ": " + message);
    };
    // Runs before every directive except notes, so a block ends at the next directive of any kind.
    // It stores text only when a block is open.
    auto close_block = [&] {
        if (state == State::kBlock) definitions_[block_key].text = Joined(block_lines);
        block_lines.clear();
    };
    // Rejects a key defined twice and names the first line. A word keeps its phrase as text. A
    // block starts with empty text, which close_block fills in later, and keeps the level name, if
    // any, as title.
    auto define = [&](int line, const std::string& key, std::string text_or_title, bool block) {
        if (definitions_.count(key) != 0)
            fail(line, "@@" + key + " is defined twice (first at line " + std::to_string(definitions_[key].line) + ")");
        Definition definition{.text = block ? std::string() : text_or_title,
                              .title = block ? text_or_title : std::string(),
                              .line = line};
        definitions_.emplace(key, std::move(definition));
        order_.push_back(key);
    };

    int number = 0;
    // Using at <= size lets a last line without '\n' still be read. When the text ends in '\n',
    // the final pass sees an empty line at the end and stops, so no extra blank line is added.
    // Lines are counted from 1.
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (end == text.size() && line.empty()) break;
        // Removes '\r' so CRLF templates parse like LF ones.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (!line.starts_with("@@")) {
            if (state == State::kBody)
                body_.emplace_back(line);
            else if (state == State::kBlock)
                block_lines.emplace_back(line);
            else if (!Blank(line))
                fail(number, "text after @@word belongs to no block: begin the text with @@end");
            continue;
        }
        const std::string_view directive = line.substr(2);
        // Notes are dropped before close_block runs, so a note inside a block neither ends the
        // block nor appears in its text.
        if (directive.starts_with('#')) continue;
        close_block();
        const std::vector<std::string_view> words = Words(directive);
        const std::string_view kind = words.empty() ? std::string_view() : words[0];
        if (kind == "about" || kind == "control") {
            const size_t keys = kind == "about" ? 1 : 2;
            if (words.size() != keys + 1)
                fail(number, "@@" + std::string(kind) + " takes " + (keys == 1 ? "FILTER" : "FILTER ALIAS"));
            // The key is the whole rest of the line after the kind, spacing kept. "@@control
            // velmar strength" stores "control velmar strength", the same string Block("control",
            // "velmar strength") looks up.
            block_key = std::string(kind) + " " + std::string(RestAfter(directive, 1));
            define(number, block_key, "", true);
            state = State::kBlock;
        } else if (kind == "level") {
            if (words.size() < 3) fail(number, "@@level takes SIGMA NAME");
            // A level's key is the sigma alone; the rest of the line becomes its title, which
            // LevelName returns.
            block_key = "level " + std::string(words[1]);
            define(number, block_key, std::string(RestAfter(directive, 2)), true);
            state = State::kBlock;
        } else if (kind == "word") {
            if (words.size() < 3) fail(number, "@@word takes KEY TEXT");
            define(number, "word " + std::string(words[1]), std::string(RestAfter(directive, 2)), false);
            // After a word, only blank lines may follow until the next directive. @@end returns to
            // body text.
            state = State::kAfterWord;
        } else if (kind == "end") {
            if (words.size() != 1) fail(number, "@@end takes nothing");
            state = State::kBody;
        } else if (words.size() == 1 && InsertionName(kind)) {
            body_.push_back("@@" + std::string(kind));
            state = State::kBody;
        } else {
            fail(number, "unknown directive \"" + std::string(line) + "\"");
        }
    }
    // Stores a block that is still open at the end of the text.
    close_block();
}

const DocTemplate::Definition& DocTemplate::Find(std::string_view kind, std::string_view key) const {
    const std::string full = std::string(kind) + " " + std::string(key);
    const auto found = definitions_.find(full);
    if (found == definitions_.end()) throw std::runtime_error(name_ + ": there is no @@" + full);
    // Marks the key as used even though Find is const. HasBlock does not go through Find, so
    // checking for a block does not count as using it.
    used_.insert(full);
    return found->second;
}

const std::string& DocTemplate::Block(std::string_view kind, std::string_view key) const {
    const Definition& definition = Find(kind, key);
    // An all-blank block throws, citing its defining line.
    if (definition.text.empty())
        throw std::runtime_error(name_ + ":" + std::to_string(definition.line) + ": @@" + std::string(kind) + " " +
                                 std::string(key) + " is empty");
    return definition.text;
}

bool DocTemplate::HasBlock(std::string_view kind, std::string_view key) const {
    return definitions_.count(std::string(kind) + " " + std::string(key)) != 0;
}

const std::string& DocTemplate::LevelName(std::string_view sigma) const { return Find("level", sigma).title; }

// Returns keys in definition order with the "kind " prefix removed: Keys("control") gives entries
// such as "velmar strength".
std::vector<std::string> DocTemplate::Keys(std::string_view kind) const {
    std::vector<std::string> keys;
    const std::string prefix = std::string(kind) + " ";
    for (const std::string& key : order_)
        if (key.starts_with(prefix)) keys.push_back(key.substr(prefix.size()));
    return keys;
}

std::string DocTemplate::Word(std::string_view key,
                              const std::vector<std::pair<std::string, std::string>>& fields) const {
    const std::string& phrase = Find("word", key).text;
    std::string filled;
    // Each {FIELD} is replaced by the value of every pair with that name, so a repeated name
    // inserts all its values. A '}' with no '{' before it is copied as it is.
    for (size_t at = 0; at < phrase.size();) {
        const size_t open = phrase.find('{', at);
        if (open == std::string::npos) {
            filled.append(phrase, at);
            break;
        }
        const size_t close = phrase.find('}', open);
        if (close == std::string::npos)
            throw std::runtime_error(name_ + ": @@word " + std::string(key) + " has an unclosed {");
        filled.append(phrase, at, open - at);
        const std::string field = phrase.substr(open + 1, close - open - 1);
        bool known = false;
        for (const auto& [name, value] : fields)
            if (name == field) {
                filled += value;
                known = true;
            }
        if (!known)
            throw std::runtime_error(name_ + ": @@word " + std::string(key) + " asks for {" + field +
                                     "}, which is not given there");
        at = close + 1;
    }
    return filled;
}

std::vector<std::string> DocTemplate::Unused() const {
    std::vector<std::string> unused;
    for (const std::string& key : order_)
        if (used_.count(key) == 0 && !key.starts_with("word ")) unused.push_back("@@" + key);
    return unused;
}

}  // namespace yc
