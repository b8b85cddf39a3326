/*
 * Turns the text of a layout into a tree of blocks in a single forward pass. Parse builds a
 * Parser, which pulls one token at a time from its Lexer, keeps just that token as lookahead and
 * calls itself for nested blocks. The first error ends the parse: it is thrown as ELayoutError
 * through the caller's LayoutError, with its message made printable first. Lexer and Parser hold a
 * view of the text and a reference to the LayoutError, so both must outlive the parse.
 */
#include "LayoutSyntax.h"

#include <algorithm>
#include <string>
#include <utility>

namespace ui::layout {

namespace {

// The length of the UTF-8 character at the start of text, or 0 when it does not start with a
// whole, valid one (no overlong form, no surrogate, nothing beyond U+10FFFF).
std::size_t Utf8Length(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned lowest = 0; // the smallest second byte the lead allows
    unsigned highest = 0xBF;
    // C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes, so none of
    // them is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte alone rules out the bad ranges: E0 9F BF would be U+07FF, which fits in
        // two bytes, and ED A0 80 would be the surrogate U+D800.
        lowest = lead == 0xE0 ? 0xA0 : 0x80;
        highest = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 8F BF BF would be U+FFFF, which fits in three bytes, and F4 90 80 80 would be
        // U+110000, past the last code point.
        lowest = lead == 0xF0 ? 0x90 : 0x80;
        highest = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A character cut off by the end of the text counts as invalid; this check also keeps the loop
    // below within the view.
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        const unsigned low = i == 1 ? lowest : 0x80;
        const unsigned high = i == 1 ? highest : 0xBF;
        if (next < low || next > high) {
            return 0;
        }
    }
    return length;
}

} // namespace

// The message as the error box can show it: valid UTF-8 stays, and every byte that is not part
// of a visible character is written as \xHH: control characters (a NUL no longer cuts the
// message short), bytes of no valid UTF-8 character (a lone 0xFF), and the byte-order mark,
// which shows as nothing.
String Printable(std::string_view text) {
    constexpr char kHex[] = "0123456789ABCDEF";
    String out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8Length(text.substr(i));
        const auto c = static_cast<unsigned char>(text[i]);
        // U+0080..U+009F are controls too, two bytes from C2 80 to C2 9F.
        const bool control =
            c < 0x20 || c == 0x7F ||
            (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) ||
            text.substr(i, length) == "\xEF\xBB\xBF";
        if (length == 0 || control) {
            // An invalid byte is escaped alone and the scan resumes at the very next one, so C3
            // followed by 'A' comes out as \xC3A and the letter is not lost.
            const std::size_t bytes = length == 0 ? 1 : length;
            for (std::size_t b = 0; b < bytes; ++b) {
                const auto byte = static_cast<unsigned char>(text[i + b]);
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
            }
            i += bytes;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

// The whole message is made printable here, so callers can quote pieces of the layout as they
// stand.
void LayoutError::Raise(int line, const String& message) const {
    throw ELayoutError(Printable(prefix_ + ", line " + IntToStr(line) + ": " + message));
}

void LayoutError::Raise(const String& message) const {
    throw ELayoutError(Printable(prefix_ + ": " + message));
}

namespace {

// Cuts the text into tokens. pos_ only moves forward, and line_ is raised only in SkipBlanks; that
// is enough because no token can contain a line break.
class Lexer {
public:
    Lexer(std::string_view text, const LayoutError& error) : text_(text), error_(error) {}

    Token Next() {
        SkipBlanks();
        Token token;
        // Taken after the blanks are skipped, so it is the line the token starts on. At the end of
        // the text the token goes back with its default kind, End, however often Next is called.
        token.line = line_;
        if (pos_ >= text_.size()) {
            return token;
        }
        const char c = text_[pos_];
        switch (c) {
        case '{':
            return Punctuation(token, Kind::Open);
        case '}':
            return Punctuation(token, Kind::Close);
        case ':':
            return Punctuation(token, Kind::Colon);
        case ';':
            return Punctuation(token, Kind::Semicolon);
        case '"':
            return QuotedText(token);
        default:
            break;
        }
        // A '-' can begin only a number, though it may stand inside a word: on-click is one word,
        // -5 a number.
        if (c == '-' || IsDigit(c)) {
            return Number(token);
        }
        if (IsWordStart(c)) {
            const std::size_t begin = pos_;
            while (pos_ < text_.size() && IsWordPart(text_[pos_])) {
                ++pos_;
            }
            token.kind = Kind::Word;
            token.text = String(text_.substr(begin, pos_ - begin));
            return token;
        }
        // A whole character, where the bytes make one; the message shows any other byte as such.
        const std::size_t length = std::max<std::size_t>(Utf8Length(text_.substr(pos_)), 1);
        error_.Raise(line_, "unexpected character '" + String(text_.substr(pos_, length)) + "'");
    }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsWordStart(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool IsWordPart(char c) { return IsWordStart(c) || IsDigit(c) || c == '-'; }

    void SkipBlanks() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '#') {
                // Stops before the line break, so that the outer loop counts it.
                while (pos_ < text_.size() && text_[pos_] != '\n') {
                    ++pos_;
                }
            } else {
                return;
            }
        }
    }

    Token Punctuation(Token& token, Kind kind) {
        ++pos_;
        token.kind = kind;
        return token;
    }

    Token QuotedText(Token& token) {
        ++pos_;
        token.kind = Kind::Text;
        while (true) {
            // A text must close on the line where it opens, so a forgotten quote is reported there
            // instead of swallowing the lines after it.
            if (pos_ >= text_.size() || text_[pos_] == '\n') {
                error_.Raise(token.line, "text not closed by '\"'");
            }
            char c = text_[pos_++];
            if (c == '"') {
                return token;
            }
            if (c == '\\') {
                if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\\')) {
                    error_.Raise(line_, "only \\\" and \\\\ may follow \\ in a text");
                }
                // The escaped character is taken without the test for a closing quote: "a\"b"
                // yields a"b.
                c = text_[pos_++];
            }
            token.text += c;
        }
    }

    Token Number(Token& token) {
        const std::size_t begin = pos_;
        bool negative = false;
        if (text_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        long long magnitude = 0;
        std::size_t digits = 0;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) {
            magnitude = magnitude * 10 + (text_[pos_] - '0');
            ++pos_;
            // Stopping at the eleventh digit keeps magnitude far below the limit of long long. Ten
            // digits pass, so a value may still exceed an int; leading zeros count as digits.
            if (++digits > 10) {
                break;
            }
        }
        // Refuses a lone '-', too many digits, and digits running into a word: 12px is one error,
        // not the number 12 and the word px. The loop below takes in the rest so that the message
        // quotes all of it.
        if (digits == 0 || digits > 10 || (pos_ < text_.size() && IsWordPart(text_[pos_]))) {
            while (pos_ < text_.size() && IsWordPart(text_[pos_])) {
                ++pos_;
            }
            error_.Raise(line_, "not a number: " + String(text_.substr(begin, pos_ - begin)));
        }
        token.kind = Kind::Number;
        token.number = negative ? -magnitude : magnitude;
        return token;
    }

    std::string_view text_;
    const LayoutError& error_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// Recursive descent over the tokens. Between steps current_ is the first token not yet consumed;
// the constructor loads it, so a bad first token already raises there.
class Parser {
public:
    Parser(std::string_view text, const LayoutError& error) : lexer_(text, error), error_(error) {
        Advance();
    }

    Block Document() {
        Block root = ParseBlock();
        if (current_.kind != Kind::End) {
            error_.Raise(current_.line, "nothing may follow the outermost block");
        }
        return root;
    }

private:
    void Advance() { current_ = lexer_.Next(); }

    Token Expect(Kind kind, const String& what) {
        if (current_.kind != kind) {
            error_.Raise(current_.line, "expected " + what);
        }
        // The moved-from current_ is refilled by Advance at once, before anything reads it.
        Token token = std::move(current_);
        Advance();
        return token;
    }

    // Serves only the outermost block. For a nested one, ParseRest has already consumed the class
    // name by the time it knows that a block follows.
    Block ParseBlock() {
        Block block;
        block.line = current_.line;
        block.className = Expect(Kind::Word, "a class name").text;
        ParseRest(block);
        return block;
    }

    // The name, then the settings and nested blocks between braces.
    void ParseRest(Block& block, int depth = 1) {
        // The outermost block has depth 1, so 64 levels pass and the 65th raises before it
        // recurses further.
        if (depth > kMaxDepth) {
            error_.Raise(block.line, "blocks nested more than " + IntToStr(kMaxDepth) + " deep");
        }
        block.name = Expect(Kind::Word, "a component name after " + block.className).text;
        Expect(Kind::Open, "'{'");
        while (current_.kind != Kind::Close) {
            // Reported at the line where the block opens, which helps more than the end of the
            // text would.
            if (current_.kind == Kind::End) {
                error_.Raise(block.line, "block of " + block.name + " not closed by '}'");
            }
            // A setting and a nested block both start with a word; the token after it decides, a
            // colon meaning a setting.
            Token word = Expect(Kind::Word, "a setting or a block");
            if (current_.kind == Kind::Colon) {
                Advance();
                Setting setting{word.text, {}, word.line};
                // Takes any number of values, even none, without checking their kinds. If a
                // semicolon is forgotten, the next setting's name is taken as a value and its
                // colon then raises the error.
                while (current_.kind == Kind::Word || current_.kind == Kind::Number ||
                       current_.kind == Kind::Text) {
                    setting.values.push_back(std::move(current_));
                    Advance();
                }
                Expect(Kind::Semicolon, "';' after the values of " + setting.name);
                block.settings.push_back(std::move(setting));
            } else {
                // A nested block: the word was its class.
                Block child;
                child.line = word.line;
                child.className = std::move(word.text);
                ParseRest(child, depth + 1);
                // Settings and children go into separate lists, each in the order of the text;
                // repeated names are kept.
                block.children.push_back(std::move(child));
            }
        }
        Advance();
    }

    Lexer lexer_;
    const LayoutError& error_;
    Token current_;
};

} // namespace

Block Parse(std::string_view text, const LayoutError& error) {
    return Parser(text, error).Document();
}

} // namespace ui::layout
