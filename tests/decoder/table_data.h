// The AAC table data files that the decoder's tables are generated from (decoder/tables), read
// the plain way, as the reference the generated tables are checked against.
#ifndef AACRDR_TESTS_DECODER_TABLE_DATA_H
#define AACRDR_TESTS_DECODER_TABLE_DATA_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct CodewordRow {
    uint32_t codebook = 0;  // 1..11 spectral; 0 the scale-factor codebook
    uint32_t index = 0;
    std::string bits;         // the codeword, '0' and '1'
    std::vector<int> values;  // decoded values (empty for the scale-factor codebook)
};

// Rows of a data file as maps from its column names; comment lines are skipped.
std::vector<std::map<std::string, std::string>> ReadTableFile(const std::string &name);

std::vector<CodewordRow> SpectralCodewords();
std::vector<CodewordRow> ScalefactorCodewords();
// The codeword of one entry; `codebook` 0 is the scale-factor codebook.
std::string Codeword(uint32_t codebook, uint32_t index);

#endif
