/*
 * Parses one JSON document by recursive descent over a borrowed string, with one cursor, at_, that
 * each method moves past what it consumed. value dispatches on the first byte to object, array,
 * string, a literal or number, and the containers call value again for each element. Each failure
 * goes through fail, which keeps only the first reason with its byte offset, and the failure
 * returns nothing all the way up. read_json then copies that reason out. The Reader holds a
 * reference to the text, so the text must outlive it.
 */
#include "json_reader.h"

#include <cstdint>

namespace tessaroll::fuzzing {

namespace {

class Reader {
  public:
    explicit Reader(const std::string& text) : text_(text) {}

    // Whole text must be one value with only whitespace around it: "1 2" reads 1 and then fails
    // with "text after the value at byte 2".
    std::optional<JsonValue> document() {
        auto value = this->value();
        space();
        if (value && at_ != text_.size())
            return fail("text after the value");
        return value;
    }
    // Stays empty until the first failure. read_json copies it out, so on success the caller's
    // reason becomes empty.
    std::string why;

  private:
    // Only the first reason is kept. The calls above it on the way out return nothing without
    // writing a reason of their own, and the offset is where the cursor stood at the failed check.
    std::optional<JsonValue> fail(const std::string& reason) {
        if (why.empty())
            why = reason + " at byte " + std::to_string(at_);
        return std::nullopt;
    }

    // Skips only the four whitespace bytes that JSON allows; a form feed or a no-break space is
    // not skipped.
    void space() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    // Consumes WORD only on an exact match at the cursor. At the text's end the comparison sees an
    // empty rest and reports a mismatch.
    bool literal(const std::string& word) {
        if (text_.compare(at_, word.size(), word) != 0)
            return false;
        at_ += word.size();
        return true;
    }

    std::optional<JsonValue> value() {
        space();
        // Empty or all-whitespace input fails here: "" gives "no value at byte 0".
        if (at_ >= text_.size())
            return fail("no value");
        JsonValue result;
        const char c = text_[at_];
        if (c == '{')
            return object();
        if (c == '[')
            return array();
        if (c == '"') {
            auto text = string();
            if (!text)
                return std::nullopt;
            result.kind = JsonValue::Kind::string;
            result.text = *text;
            return result;
        }
        // Both literals give a boolean; JsonValue has no field that records which literal it was.
        if (literal("true") || literal("false")) {
            result.kind = JsonValue::Kind::boolean;
            return result;
        }
        // A default JsonValue already has the null kind.
        if (literal("null"))
            return result;
        // Anything else, such as a stray letter or a closing bracket, is tried as a number and
        // fails there as "not a value".
        return number();
    }

    // Follows the RFC grammar: an optional minus, then either one 0 or a run of digits, then an
    // optional fraction and exponent. The matched span is kept as text and not converted.
    std::optional<JsonValue> number() {
        const std::size_t start = at_;
        auto digits = [&] {
            const std::size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
                ++at_;
            return at_ - from;
        };
        if (at_ < text_.size() && text_[at_] == '-')
            ++at_;
        // A leading 0 ends the integer part. In "01" the number is "0", and the "1" is left to the
        // caller, so the document fails with "text after the value".
        if (at_ < text_.size() && text_[at_] == '0')
            ++at_;
        else if (digits() == 0)
            return fail("not a value");
        // "1." fails here, while "1.5" is accepted.
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (digits() == 0)
                return fail("no digits after the point");
        }
        // "1e" fails, while "1e5", "1E+5" and "1e-5" are accepted.
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
                ++at_;
            if (digits() == 0)
                return fail("no exponent digits");
        }
        JsonValue result;
        result.kind = JsonValue::Kind::number;
        result.text = text_.substr(start, at_ - start);
        return result;
    }

    // Called with the cursor on '['. "[]" returns at once. In "[1,]" the value after the comma
    // meets ']', and number reports "not a value", so a trailing comma is refused.
    std::optional<JsonValue> array() {
        ++at_;
        JsonValue result;
        result.kind = JsonValue::Kind::array;
        space();
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            return result;
        }
        for (;;) {
            auto item = value();
            if (!item)
                return std::nullopt;
            result.items.push_back(std::move(*item));
            space();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == ']') {
                ++at_;
                return result;
            }
            return fail("no comma or bracket");
        }
    }

    // Called with the cursor on '{'. A name and its value are pushed together only after the whole
    // member is read, so names and items stay the same length. Duplicate names are all kept, in
    // order.
    std::optional<JsonValue> object() {
        ++at_;
        JsonValue result;
        result.kind = JsonValue::Kind::object;
        space();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return result;
        }
        for (;;) {
            // Needed after a comma: in {"a":1, "b":2} the name follows a space.
            space();
            if (at_ >= text_.size() || text_[at_] != '"')
                return fail("no member name");
            auto name = string();
            if (!name)
                return std::nullopt;
            space();
            if (at_ >= text_.size() || text_[at_] != ':')
                return fail("no colon");
            ++at_;
            auto member = value();
            if (!member)
                return std::nullopt;
            result.names.push_back(std::move(*name));
            result.items.push_back(std::move(*member));
            space();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == '}') {
                ++at_;
                return result;
            }
            return fail("no comma or brace");
        }
    }

    // Reads four hex digits into a value below 0x10000 and moves the cursor past them: "00e9"
    // gives 0xE9. Fewer than four bytes left, or any byte that is not a hex digit, gives nothing.
    std::optional<unsigned> hex4() {
        if (text_.size() - at_ < 4)
            return std::nullopt;
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return value;
    }

    static void append_utf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // One well-formed UTF-8 character copied as it is; its length, or 0.
    std::size_t utf8_character() {
        const auto lead = static_cast<unsigned char>(text_[at_]);
        // C0, C1, F5 to FF and lone continuation bytes give length 0 and are refused.
        const std::size_t length = lead < 0x80                    ? 1
                                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        if (length == 0 || text_.size() - at_ < length)
            return 0;
        // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. C3 A9 decodes as (0x03 << 6) | 0x29 = 0xE9.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text_[at_ + k]);
            if ((next & 0xC0) != 0x80)
                return 0;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms are refused by the lowest code point each length may hold: E0 80 80
        // decodes to 0, which is below 0x800.
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Also refuses F4 90 80 80 and above (beyond 0x10FFFF) and the encoded surrogates ED A0 80
        // to ED BF BF.
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return 0;
        return length;
    }

    // Called with the cursor on the opening quote. Returns the decoded text, with escapes
    // resolved, and leaves the cursor past the closing quote.
    std::optional<std::string> string() {
        ++at_;
        std::string out;
        for (;;) {
            if (at_ >= text_.size()) {
                fail("unterminated string");
                return std::nullopt;
            }
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return out;
            }
            // Bytes below 0x20, tab and line feed included, must be escaped inside a string.
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("a raw control character in a string");
                return std::nullopt;
            }
            if (c != '\\') {
                const std::size_t length = utf8_character();
                if (length == 0) {
                    fail("a string that is not UTF-8");
                    return std::nullopt;
                }
                // Valid characters are copied byte for byte, with no normalisation.
                out.append(text_, at_, length);
                at_ += length;
                continue;
            }
            ++at_;
            if (at_ >= text_.size()) {
                fail("an escape cut short");
                return std::nullopt;
            }
            const char e = text_[at_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto code = hex4();
                if (!code) {
                    fail("a bad \\u escape");
                    return std::nullopt;
                }
                std::uint32_t character = *code;
                if (character >= 0xD800 && character <= 0xDBFF) {
                    if (!literal("\\u")) {
                        fail("a lone high surrogate");
                        return std::nullopt;
                    }
                    auto low = hex4();
                    if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                        fail("a bad low surrogate");
                        return std::nullopt;
                    }
                    character = 0x10000 + ((character - 0xD800) << 10) + (*low - 0xDC00);
                } else if (character >= 0xDC00 && character <= 0xDFFF) {
                    fail("a lone low surrogate");
                    return std::nullopt;
                }
                append_utf8(out, character);
                break;
            }
            default:
                fail("an unknown escape");
                return std::nullopt;
            }
        }
    }

    // The text is borrowed. at_ is checked before each byte is read and never passes the text's
    // end.
    const std::string& text_;
    std::size_t at_ = 0;
};

} // namespace

// Fills WHY even on success, with an empty reason then.
std::optional<JsonValue> read_json(const std::string& document, std::string& why) {
    Reader reader(document);
    auto value = reader.document();
    why = reader.why;
    return value;
}

} // namespace tessaroll::fuzzing
