// A small JSON reader for what ffprobe prints with -of json: objects,
// arrays, strings, numbers, true, false and null. Throws
// std::runtime_error on malformed text.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace yc::testing {

// One parsed value, with only the fields of its kind filled: boolean for Bool; number for Number,
// with text holding the literal as it was written; text for String; items for Array; members for
// Object; and none for Null.
struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<Json> items;
    // std::map keeps the keys sorted, so the input's member order is lost. A key that appears
    // twice keeps its last value, because Value assigns members[key].
    std::map<std::string, Json> members;

    bool Has(const std::string& key) const { return members.count(key) != 0; }
    // A member of an object; throws when there is none.
    const Json& operator[](const std::string& key) const {
        const auto found = members.find(key);
        if (found == members.end()) throw std::runtime_error("JSON object has no member '" + key + "'");
        return found->second;
    }
    // Strings and numbers as text (ffprobe writes some numbers as strings).
    std::string Text() const {
        // A Number gives std::to_string's six-decimal form, so 25 comes back as "25.000000" rather
        // than the literal kept in text. Bool, Null, Array and Object give an empty string.
        return kind == Kind::String ? text : kind == Kind::Number ? std::to_string(number) : "";
    }
    // Numbers and numeric strings as a number.
    double Number() const { return kind == Kind::Number ? number : std::strtod(text.c_str(), nullptr); }
};

// Recursive-descent reader over one string. Value dispatches on the first non-space character and
// recurses for arrays and objects. Every helper moves the shared cursor at_ only past what it
// consumed, and Fail reports that cursor as the offset.
class JsonReader {
public:
    static Json Parse(const std::string& text) {
        JsonReader reader(text);
        Json value = reader.Value();
        reader.Space();
        // Only whitespace may follow the top-level value. For example, "{} x" stops after the
        // object at 2, skips to 3 and fails there.
        if (reader.at_ != text.size()) reader.Fail("text after the value");
        return value;
    }

private:
    // Holds a reference to the text, so the string must outlive the reader; Parse's argument does.
    explicit JsonReader(const std::string& text) : text_(text) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("bad JSON at " + std::to_string(at_) + ": " + what);
    }
    void Space() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }
    // Skips whitespace first, then consumes c only if it comes next. On a miss the cursor stays
    // just past the whitespace.
    bool Take(char c) {
        Space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void Expect(char c) {
        if (!Take(c)) Fail(std::string("expected '") + c + "'");
    }
    // Matches at the cursor without skipping whitespace, which Value has already done.
    bool Word(const char* word) {
        const std::string w(word);
        if (text_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }
    std::string String() {
        Expect('"');
        std::string out;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c == '\\') {
                if (at_ >= text_.size()) Fail("cut escape");
                const char e = text_[at_++];
                switch (e) {
                    case 'n': c = '\n'; break;
                    case 't': c = '\t'; break;
                    case 'r': c = '\r'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case 'u': {
                        if (at_ + 4 > text_.size()) Fail("cut \\u escape");
                        const long code = std::strtol(text_.substr(at_, 4).c_str(), nullptr, 16);
                        at_ += 4;
                        // ffprobe escapes control characters only; others are kept as '?'.
                        c = code < 0x80 ? static_cast<char>(code) : '?';
                        break;
                    }
                    default: c = e;  // \" \\ \/
                }
            }
            out += c;
        }
        Expect('"');
        return out;
    }
    Json Value() {
        Space();
        if (at_ >= text_.size()) Fail("no value");
        Json value;
        const char c = text_[at_];
        if (c == '{') {
            value.kind = Json::Kind::Object;
            ++at_;
            // An empty object returns here before any key is read; otherwise at least one
            // key-value pair must follow.
            if (Take('}')) return value;
            do {
                Space();
                std::string key = String();
                Expect(':');
                value.members[key] = Value();
            } while (Take(','));
            Expect('}');
        } else if (c == '[') {
            value.kind = Json::Kind::Array;
            ++at_;
            if (Take(']')) return value;
            do value.items.push_back(Value());
            while (Take(','));
            Expect(']');
        } else if (c == '"') {
            value.kind = Json::Kind::String;
            value.text = String();
        } else if (Word("true") || Word("false")) {
            value.kind = Json::Kind::Bool;
            // The first character tells the two words apart.
            value.boolean = c == 't';
        } else if (Word("null")) {
        } else {
            // Anything else must be a number that strtod accepts. If strtod consumes nothing, the
            // text is malformed. For example, "-1.5," yields -1.5, with end at the comma, where
            // the cursor then moves.
            char* end = nullptr;
            value.kind = Json::Kind::Number;
            value.number = std::strtod(text_.c_str() + at_, &end);
            if (end == text_.c_str() + at_) Fail("unexpected character");
            value.text = text_.substr(at_, static_cast<size_t>(end - (text_.c_str() + at_)));
            at_ = static_cast<size_t>(end - text_.c_str());
        }
        return value;
    }

    const std::string& text_;
    size_t at_ = 0;
};

}  // namespace yc::testing
