// aacrdr: the library's command-line host.
#include <cstdio>
#include <cstring>
#include <string>

#include "aacrdr.h"
#include "commands.h"
#include "reader.h"

namespace cli {

// The table is both the dispatch list and the source of the help: main looks a command up here by
// name, and PrintToolHelp walks it for the summaries. A new command therefore needs an entry here
// and a declared entry point, with no change to main.
const std::vector<Command> &Commands() {
    // Built on the first call and kept until the program ends, so the returned reference and the
    // pointers to its entries stay valid. The initialisers follow the field order of Command. Each
    // help text has to start with its usage line ended by a line break, because UsageLine cuts
    // that line out for error messages. The operand number counts what is left besides options:
    // `read` takes FILE and N, hence 2. Just `scan` sets the trailing moreOperands, which turns
    // its 1 into a minimum.
    static const std::vector<Command> commands = {
        {"info",
         "what the reader finds: stream, timing, measurement, tags",
         "usage: aacrdr info [--json] [--scan-limit BYTES] FILE\n"
         "\n"
         "Shows the stream form, sample rate, samples and milliseconds per frame, frame count,\n"
         "duration, the measurement (scanned frames and bytes, data size, header length), the\n"
         "object type, channels, SBR and PS, the ID3 tags found, every tag text and the\n"
         "picture's MIME type, picture type and size.\n"
         "\n"
         "  --json              one JSON object instead of text\n"
         "  --scan-limit BYTES  the scan budget at open (default: the whole file, so the\n"
         "                      counts are exact; a smaller one makes them estimates and\n"
         "                      leaves the scanned figures unknown)\n",
         {{"--json", nullptr, false}, {"--scan-limit", nullptr, true}},
         1,
         RunInfo},
        {"frames",
         "one line per frame: number, size, start time, CRC-32",
         "usage: aacrdr frames [--crc] [--from N] [--count K] FILE\n"
         "\n"
         "Lists the frames in order, one line each: frame number, size in bytes, start time\n"
         "in milliseconds and, with --crc, the CRC-32 of the frame's bytes, separated by tabs.\n"
         "A frame the reader refuses gives a warning and the listing goes on. A file that\n"
         "changes while it is listed (a frame counted at open can no longer be read) ends\n"
         "the listing with a message and exit status 1.\n"
         "\n"
         "  --crc        add the CRC-32 (zlib's) as 8 hex digits\n"
         "  --from N     start at frame N (default 1)\n"
         "  --count K    list at most K frames\n",
         {{"--crc", nullptr, false}, {"--from", nullptr, true}, {"--count", nullptr, true}},
         1,
         RunFrames},
        {"read",
         "the bytes of one frame",
         "usage: aacrdr read [-o OUT] FILE N\n"
         "\n"
         "Writes the bytes of frame N (from 1) to OUT, or to standard output.\n"
         "\n"
         "  -o, --output OUT  the file to write (\"-\": standard output)\n",
         {{"--output", "-o", true}},
         2,
         RunRead},
        {"header",
         "the 12288-byte copy of the stream start",
         "usage: aacrdr header [-o OUT] FILE\n"
         "\n"
         "Writes the reader's copy of the first 12288 bytes of the stream (after any leading\n"
         "ID3v2 tag; zeros past the end of a short file) to OUT, or to standard output.\n"
         "\n"
         "  -o, --output OUT  the file to write (\"-\": standard output)\n",
         {{"--output", "-o", true}},
         1,
         RunHeader},
        {"cover",
         "the picture data of the ID3v2 tag",
         "usage: aacrdr cover [-o OUT] FILE\n"
         "\n"
         "Writes the tag's picture data alone (no MIME type or picture type) to OUT, or to\n"
         "standard output. Exit status 1 when the file has no picture.\n"
         "\n"
         "  -o, --output OUT  the file to write (\"-\": standard output)\n",
         {{"--output", "-o", true}},
         1,
         RunCover},
        {"to-adts",
         "the same audio as an ADTS stream",
         "usage: aacrdr to-adts -o OUT FILE\n"
         "\n"
         "Writes an ADTS stream of the same audio to OUT: ADTS frames are copied as they are\n"
         "(tags dropped); raw and ADIF access units are each given a 7-byte ADTS header built\n"
         "from the stream's configuration (for SBR streams the core's profile and rate).\n"
         "When a program_config_element gives the channel layout, the first frame carries it.\n"
         "Streams ADTS cannot describe are refused.\n"
         "\n"
         "  -o, --output OUT  the file to write (\"-\": standard output)\n",
         {{"--output", "-o", true}},
         1,
         RunToAdts},
        {"scan",
         "what info finds, for every AAC file in folders, one line each",
         "usage: aacrdr scan [--json] [--jobs N] [--scan-limit BYTES] PATH...\n"
         "\n"
         "Reads every file named and every file ending in .aac, .adts, .adif or .raw (in any\n"
         "case) in the folders named and the folders inside them, each with a reader of its\n"
         "own, N files at a time. Prints one line per file, in the order of the paths given\n"
         "and, inside a folder, in the byte order of the names (as LC_ALL=C ls). Links to\n"
         "folders inside a folder are not followed, and only regular files found there are\n"
         "read (a path named is read whatever it is). A file that cannot be read gives a\n"
         "line saying why, and the scan goes on. While it runs, standard error shows the\n"
         "progress when it is a terminal; at the end a summary: files read and refused,\n"
         "audio duration, time taken.\n"
         "Exit status 0 when every file was read, 1 when some were refused.\n"
         "\n"
         "  --json              JSON Lines: per file, info's JSON object with \"path\" in\n"
         "                      front (its \"duration_s\": frames times samples per frame\n"
         "                      over the rate, in seconds); for a file that cannot be read\n"
         "                      {\"path\", \"error\": the result code's name, \"reason\"};\n"
         "                      a name's bytes that are not UTF-8 as \\udcNN escapes (as\n"
         "                      Python's surrogateescape: os.fsencode gives the bytes back)\n"
         "  --jobs N            files read at once (default: the machine's processors)\n"
         "  --scan-limit BYTES  the scan budget at open, as for info\n"
         "\n"
         "Without --json, a table: format, sample rate, channels, frames, duration, the ID3\n"
         "tags found, and the path (with the reason, for a file that cannot be read); in\n"
         "paths, control characters and bytes that are not UTF-8 are shown as \\xNN and a\n"
         "backslash as two (not on Windows, where it separates folders).\n",
         {{"--json", nullptr, false}, {"--jobs", nullptr, true}, {"--scan-limit", nullptr, true}},
         1,
         RunScan,
         true},
    };
    return commands;
}

}  // namespace cli

namespace {

// The caller picks the stream: standard output when help was asked for, standard error when the
// command is missing, so that a script capturing the output does not take the help for a result.
void PrintToolHelp(FILE *to) {
    std::fprintf(to,
                 "usage: aacrdr COMMAND [OPTIONS] FILE...\n"
                 "       aacrdr COMMAND --help\n"
                 "       aacrdr --help | --version\n"
                 "\n"
                 "Reads AAC files (ADTS, ADIF, raw) through the aacrdr library.\n"
                 "\n"
                 "FILE may be - for standard input. Input that is not a regular file (standard\n"
                 "input from a pipe, a pipe by path such as /dev/fd/N, a FIFO) is read into\n"
                 "memory first, up to %s; longer input is refused with exit status 1 (give it\n"
                 "as a file). Every path is opened once.\n"
                 "\n"
                 "commands:\n",
                 cli::kMaxHeldInputText);
    // Names are padded to 8 columns, which the longest one now, `to-adts` with 7 characters, still
    // fits. A name longer than 8 would push its summary out of line.
    for (const cli::Command &command : cli::Commands()) {
        std::fprintf(to, "  %-8s %s\n", command.name, command.summary);
    }
    std::fprintf(to,
                 "\n"
                 "Exit status: 0 success, 1 the file cannot be read as AAC (or holds no frame,\n"
                 "or changed while it was read, or another failure), 2 a usage error.\n");
}

// The usage line of a command's help: its first line.
std::string UsageLine(const cli::Command &command) {
    // For `read` this gives "usage: aacrdr read [-o OUT] FILE N", without the line break. A help
    // text that has no line break is returned whole.
    const char *end = std::strchr(command.help, '\n');
    return std::string(
        command.help, end != nullptr ? std::size_t(end - command.help) : std::strlen(command.help));
}

// Prints the message and the command's usage line on standard error, then hands back the usage
// exit status, so that main can report and leave in one return statement.
int UsageError(const cli::Command &command, const std::string &message) {
    std::fprintf(stderr, "aacrdr %s: %s\n%s\n", command.name, message.c_str(),
                 UsageLine(command).c_str());
    return cli::kExitUsage;
}

}  // namespace

// Handles the tool-wide options first, then finds the command, parses the arguments after its
// name, checks the operand count and runs it. The value returned is the process's exit status, and
// the command's own result is passed on as it is.
int main(int argc, char **argv) {
    // argv[1] is read below, so a call with no arguments has to leave here. It counts as a usage
    // error, unlike an explicit --help, which prints the same text and succeeds.
    if (argc < 2) {
        PrintToolHelp(stderr);
        return cli::kExitUsage;
    }
    // Held as a std::string so that the == comparisons below compare the text; on the bare char
    // pointers they would compare addresses.
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        PrintToolHelp(stdout);
        return cli::kExitOk;
    }
    if (first == "--version") {
        // The library the tool runs with, which may be newer than the header it was built with.
        const uint32_t version = AacRdrGetVersion();
        // The version is packed into one number, with the last two parts taking 8 bits each and
        // the first the bits above them: 0x010203 prints as 1.2.3.
        std::printf("aacrdr %u.%u.%u\n", unsigned(version >> 16), unsigned((version >> 8) & 0xFF),
                    unsigned(version & 0xFF));
        return cli::kExitOk;
    }
    // A matching entry leaves main from inside the loop on each of its paths, so running off the
    // end of the loop means that no command has this name.
    for (const cli::Command &command : cli::Commands()) {
        if (first != command.name) {
            continue;
        }
        cli::ParsedArgs args;
        std::string error;
        // Parsing starts at index 2, past the program's name and the command's. The accepted
        // options are those of the matched entry, so the same option can be known to one command
        // and refused by another.
        if (!cli::ParseArgs(argc, argv, 2, command.options, &args, &error)) {
            return UsageError(command, error);
        }
        // Tested before the operand count, so that `aacrdr read --help` prints the help instead of
        // complaining that FILE and N are missing.
        if (args.help) {
            std::fputs(command.help, stdout);
            return cli::kExitOk;
        }
        // The count has to match exactly unless moreOperands is set, and then it is a lower bound.
        // With `read` (2), one operand is too few and three are too many; with `scan` (1 or more),
        // none is too few and ten are accepted. Entry points can thus rely on having at least the
        // declared number of operands.
        if (args.operands.size() < command.operands ||
            (!command.moreOperands && args.operands.size() > command.operands)) {
            // Either half of the condition above leads here, so the lower bound is tested again to
            // choose the message.
            return UsageError(command, args.operands.size() < command.operands
                                           ? "missing operand"
                                           : "too many operands");
        }
        // Values are still text at this point: checks such as whether N is a number belong to the
        // command itself.
        return command.run(args);
    }
    // Names are compared whole and with case, so `Info` or `inf` ends here as well.
    std::fprintf(stderr, "aacrdr: unknown command '%s' (try aacrdr --help)\n", argv[1]);
    return cli::kExitUsage;
}
