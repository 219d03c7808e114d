/*
 * Reads tab-separated table files into rows keyed by column name and turns them into codeword
 * lists, which Codeword searches by book and index. Nothing here reports an error: a file that
 * cannot be opened gives an empty list.
 */
#include "table_data.h"

#include <fstream>
#include <sstream>

std::vector<std::map<std::string, std::string>> ReadTableFile(const std::string &name) {
    std::ifstream in(std::string(AACRDR_TABLE_DATA) + "/" + name);
    std::vector<std::map<std::string, std::string>> rows;
    std::vector<std::string> header;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> cells;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, '\t')) {
            cells.push_back(cell);
        }
        // The first line that is neither empty nor a comment names the columns.
        if (header.empty()) {
            header = cells;
            continue;
        }
        std::map<std::string, std::string> row;
        // A short row lacks its last columns, and cells beyond the header are dropped.
        for (size_t i = 0; i < header.size() && i < cells.size(); ++i) {
            row[header[i]] = cells[i];
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<CodewordRow> SpectralCodewords() {
    std::vector<CodewordRow> out;
    for (auto &r : ReadTableFile("huffman_codebooks.tsv")) {
        CodewordRow c;
        c.codebook = std::stoul(r["codebook"]);
        c.index = std::stoul(r["index"]);
        c.bits = r["codeword_bin"];
        for (const char *k : {"w", "x", "y", "z"}) {
            // Pair books mark unused columns with "-", so their values start with y.
            if (r[k] != "-") {
                c.values.push_back(std::stoi(r[k]));
            }
        }
        out.push_back(c);
    }
    return out;
}

std::vector<CodewordRow> ScalefactorCodewords() {
    std::vector<CodewordRow> out;
    for (auto &r : ReadTableFile("scalefactor_codebook.tsv")) {
        CodewordRow c;
        c.index = std::stoul(r["index"]);
        c.bits = r["codeword_bin"];
        out.push_back(c);
    }
    return out;
}

std::string Codeword(uint32_t codebook, uint32_t index) {
    // Both files are read once, on the first call, and kept for later ones.
    static const std::vector<CodewordRow> spectral = SpectralCodewords();
    static const std::vector<CodewordRow> scalefactor = ScalefactorCodewords();
    for (const CodewordRow &c : codebook == 0 ? scalefactor : spectral) {
        if (c.codebook == codebook && c.index == index) {
            return c.bits;
        }
    }
    // An unknown entry gives no bits.
    return "";
}
