// The tool's text helpers on arbitrary bytes, the way file names reach them: ValidUtf8 gives
// well-formed UTF-8 that it leaves as it is, keeping every ASCII byte, and a JSON object
// holding the text, put on one line by JsonOneLine, is the same object without its layout.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string in(reinterpret_cast<const char *>(data), size);
    const std::string valid = cli::ValidUtf8(in);
    FUZZ_CHECK(cli::ValidUtf8(valid) == valid);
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
