// Text for output: UTF-16 tag strings to UTF-8, string escaping, and a small JSON writer.
#ifndef AACRDR_CLI_TEXT_H
#define AACRDR_CLI_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// Converts a zero-terminated UTF-16 string (host byte order) to UTF-8. Surrogate pairs become
// one code point; a surrogate without its partner becomes U+FFFD. Null gives "".
std::string Utf16ToUtf8(const uint16_t *text);

// `text` with every byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD,
// for bytes that need not be UTF-8 (a file name) in output that must be.
std::string ValidUtf8(const std::string &text);

// The body of a JSON string for UTF-8 `text` (no quotes): quotes, backslashes and control
// characters escaped.
std::string JsonEscape(const std::string &text);

// The same for bytes that need not be UTF-8 (a file name): well-formed UTF-8 as JsonEscape
// gives it, and each other byte 0xNN (always 0x80 or more) as the escape \udcNN, a lone
// surrogate, as Python's "surrogateescape" error handler writes it, so that two different
// names never print alike and the bytes can be had back (in Python:
// os.fsencode(json.loads(line)["path"])).
std::string JsonEscapeBytes(const std::string &bytes);

// Bytes (a file name) for a terminal: control characters (C0, DEL, C1) and bytes that are not
// well-formed UTF-8 as \xNN, one escape per byte, and (except on Windows, where it separates
// folders) a backslash as two, so that no name can move the cursor or pass an escape sequence,
// and the bytes can be read back.
std::string EscapeForTerminal(const std::string &bytes);

// Builds one JSON value with two-space indentation. Keys and values are added in order;
// Begin/End calls must pair up.
// The text of a JsonWriter on one line: its line breaks and indentation become one space after
// a comma and nothing elsewhere. (Every line break inside a string is escaped, so those it
// finds are all layout.)
std::string JsonOneLine(const std::string &json);

class JsonWriter {
  public:
    void BeginObject();
    void EndObject();
    // An array: Element() before each of its values.
    void BeginArray();
    void EndArray();
    void Element();
    // The key of the next value inside an object.
    void Key(const std::string &key);
    void String(const std::string &utf8);
    // Bytes that need not be UTF-8, as JsonEscapeBytes writes them.
    void StringBytes(const std::string &bytes);
    void Number(uint64_t value);
    // A fraction, with six decimals.
    void Fraction(double value);
    void Bool(bool value);
    void Null();
    const std::string &Text() const { return out_; }

  private:
    void NewLine();

    std::string out_;
    std::vector<bool> hasMembers_;  // per open object: whether a member was written
};

}  // namespace cli

#endif  // AACRDR_CLI_TEXT_H
