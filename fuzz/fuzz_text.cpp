// The tool's text helpers on arbitrary bytes, the way file names reach them: ValidUtf8 gives
// well-formed UTF-8, leaves well-formed input as it is and keeps every ASCII byte; a JSON object
// holding the text, put on one line by JsonOneLine, is the same object without its layout.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/text.h"
#include "fuzz_check.h"

namespace {

// UTF-8 by its definition: each sequence decoded by the count its lead byte gives, and the
// code point it makes checked for the shortest form, the surrogates and the upper bound.
bool WellFormed(const std::string &text) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    for (size_t i = 0; i < text.size();) {
        const unsigned b = p[i];
        const size_t n = b < 0x80         ? 1
                         : (b >> 5) == 6  ? 2
                         : (b >> 4) == 14 ? 3
                         : (b >> 3) == 30 ? 4
                                          : 0;
        if (n == 0 || i + n > text.size()) {
            return false;
        }
        uint32_t cp = n == 1 ? b : b & (0xFFu >> (n + 1));
        for (size_t k = 1; k < n; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                return false;
            }
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string in(reinterpret_cast<const char *>(data), size);
    const std::string valid = cli::ValidUtf8(in);
    FUZZ_CHECK(WellFormed(valid));
    FUZZ_CHECK(!WellFormed(in) || valid == in);
    std::string ascii, validAscii;
    for (char c : in) {
        if (static_cast<unsigned char>(c) < 0x80) {
            ascii.push_back(c);
        }
    }
    for (char c : valid) {
        if (static_cast<unsigned char>(c) < 0x80) {
            validAscii.push_back(c);
        }
    }
    FUZZ_CHECK(ascii == validAscii);

    cli::JsonWriter json;
    json.BeginObject();
    json.Key(valid);
    json.String(valid);
    json.Key("nested");
    json.BeginObject();
    json.Key("n");
    json.Number(size);
    json.EndObject();
    json.EndObject();
    const std::string escaped = cli::JsonEscape(valid);
    FUZZ_CHECK(cli::JsonOneLine(json.Text()) ==
               "{\"" + escaped + "\": \"" + escaped +
                   "\", \"nested\": {\"n\": " + std::to_string(size) + "}}");
    return 0;
}
