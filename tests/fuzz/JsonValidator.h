// Strict JSON check for the harnesses: one value, RFC 8259 grammar, strings
// of well-formed UTF-8 without raw control characters.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>

namespace zwtest {

// Walks the text once by recursive descent and builds nothing, only answering yes or no. IsValid
// makes a validator and calls Value, which picks String, Literal, Number or a container by the
// next character, and containers call Value again for their contents. The methods share the cursor
// pos_: on success it stands just past what was read, and a failure ends the whole check, so
// nothing restores it.
class JsonValidator {
public:
    // True when text is exactly one JSON value (surrounding white space allowed).
    static bool IsValid(const std::string& text) {
        JsonValidator v(text);
        v.Space();
        if (!v.Value(0)) return false;
        v.Space();
        // Text left over after the first value makes the input invalid, as in "1 2".
        return v.pos_ == text.size();
    }

private:
    // Only a reference is kept, so the text must outlive the validator; IsValid ensures this by
    // using it within one call.
    explicit JsonValidator(const std::string& text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    // The NUL given at the end matches no token, so callers can test the next character without a
    // bounds check of their own.
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
    unsigned char Byte(size_t at) const { return static_cast<unsigned char>(text_[at]); }
    void Space() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++pos_;
    }
    // Does not look at what follows the word: "truex" passes here with the cursor on x, and the
    // caller then refuses the x.
    bool Literal(const char* word) {
        const std::string w = word;
        if (text_.compare(pos_, w.size(), w) != 0) return false;
        pos_ += w.size();
        return true;
    }
    bool Digits() {
        const size_t start = pos_;
        while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++pos_;
        return pos_ > start;
    }
    // A leading zero ends the integer part, so "01" is read as 0 and the 1 is left for the caller
    // to refuse. Digits needs at least one digit, which rules out "-", "1." and "1e+".
    bool Number() {
        if (Peek() == '-') ++pos_;
        if (Peek() == '0') {
            ++pos_;
        } else if (!Digits()) {
            return false;
        }
        if (Peek() == '.') {
            ++pos_;
            if (!Digits()) return false;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++pos_;
            if (Peek() == '+' || Peek() == '-') ++pos_;
            if (!Digits()) return false;
        }
        return true;
    }
    // Returns the byte length of the multi-byte sequence at the given position, or 0 if it is
    // malformed. The second byte's range is narrowed for some leads to refuse overlong forms,
    // surrogates and values above U+10FFFF: ed a0 80 fails because a0 is above the limit 9f set
    // for ed.
    size_t Utf8Length(size_t at) const {
        const unsigned char lead = Byte(at);
        size_t length = 0;
        unsigned char low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0) low = 0xa0;
            if (lead == 0xed) high = 0x9f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0) low = 0x90;
            if (lead == 0xf4) high = 0x8f;
        } else {
            return 0;
        }
        // Must come before the loop, which reads the continuation bytes unchecked.
        if (at + length > text_.size()) return 0;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char c = Byte(at + k);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xbf)) return 0;
        }
        return length;
    }
    bool String() {
        if (Peek() != '"') return false;
        ++pos_;
        while (!AtEnd()) {
            const unsigned char c = Byte(pos_);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                ++pos_;
                const char e = Peek();
                if (e == 'u') {
                    // The cursor is on the u, so the four hex digits are at offsets 1 to 4 and the
                    // step of 5 passes them all.
                    for (int k = 1; k <= 4; ++k) {
                        if (pos_ + k >= text_.size() || !std::isxdigit(Byte(pos_ + k))) return false;
                    }
                    pos_ += 5;
                } else if (std::string("\"\\/bfnrt").find(e) != std::string::npos && e != '\0') {
                    ++pos_;
                } else {
                    return false;
                }
            } else if (c >= 0x80) {
                const size_t n = Utf8Length(pos_);
                if (n == 0) return false;
                pos_ += n;
            } else {
                ++pos_;
            }
        }
        // The text ended before a closing quote.
        return false;
    }
    bool Value(int depth) {
        // Bounds the recursion, and so the stack. The outermost value has depth 0, so 65 nested
        // arrays pass and a value inside the 65th is refused.
        if (depth > 64) return false;
        Space();
        switch (Peek()) {
            case '{': {
                ++pos_;
                Space();
                if (Peek() == '}') return ++pos_, true;
                // After a comma the loop demands another key, so {"a":1,} fails when String meets
                // the brace.
                for (;;) {
                    Space();
                    if (!String()) return false;
                    Space();
                    if (Peek() != ':') return false;
                    ++pos_;
                    if (!Value(depth + 1)) return false;
                    Space();
                    if (Peek() == '}') return ++pos_, true;
                    if (Peek() != ',') return false;
                    ++pos_;
                }
            }
            case '[': {
                ++pos_;
                Space();
                if (Peek() == ']') return ++pos_, true;
                // A trailing comma fails here too: in [1,] Value meets the bracket, falls to
                // Number and finds no digit.
                for (;;) {
                    if (!Value(depth + 1)) return false;
                    Space();
                    if (Peek() == ']') return ++pos_, true;
                    if (Peek() != ',') return false;
                    ++pos_;
                }
            }
            case '"': return String();
            case 't': return Literal("true");
            case 'f': return Literal("false");
            case 'n': return Literal("null");
            // Also takes the end of the text and any stray character, which Number refuses for
            // want of a digit.
            default: return Number();
        }
    }

    const std::string& text_;
    size_t pos_ = 0;
};

}  // namespace zwtest
