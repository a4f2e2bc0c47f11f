// The patch info file: one line per file that the update server can deliver,
// "name<TAB>crc<TAB>aux" with CR LF or LF line ends.
//
// PatchList holds the entries as three parallel sequences of equal length; an
// entry is the triple at one index, and every insertion or removal touches all
// three at that index. The functions here know nothing of the update dialog;
// the dialog wraps them to show its status text. None of them throws except
// for std::bad_alloc. Not thread-safe: a list belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One line of a patch info file.
struct PatchEntry {
    std::string name;  // relative to the host directory, with backslashes
    std::int32_t crc;  // ComputeCrc32 of the compressed .zgz file
    std::int32_t aux;  // a second value chosen by the server, compared for equality
};

// Entries in file order; a repeated name gives an entry of its own.
struct PatchList {
    std::vector<std::string> names;
    std::vector<std::int32_t> crcs;
    std::vector<std::int32_t> aux;

    std::size_t size() const { return names.size(); }
    bool empty() const { return names.empty(); }
    void Append(const PatchEntry& entry);
    // Removes entry i from all three sequences; i must be inside the list.
    void RemoveAt(std::size_t i);
    // A copy of entry i; i must be inside the list.
    PatchEntry At(std::size_t i) const;
};

// Converts one field the way sscanf "%i" does: optional white space, optional
// sign, then 0x/0X and hex digits, a leading 0 and octal digits, or decimal
// digits, stopping at the first byte that cannot belong to the number. Digits
// accumulate modulo 2^32 and the result is read as signed 32 bits. False (and
// nValue untouched) when no digit follows the white space and sign.
bool ParsePatchNumber(const std::string& strField, std::int32_t& nValue);

// True when the name (backslash form) has a component equal to "..",
// between backslashes or at either end. Such a name is never taken.
bool HasParentComponent(const std::string& name);

// Parses a whole patch info file and appends its valid lines to target.
// A NUL byte ends the text. Lines split at LF with strtok semantics (no empty
// lines); in a line the name and the CRC end at TAB, the second value at TAB,
// CR or LF, and runs of delimiters count as one. Forward slashes in names
// become backslashes. A line is taken when both numbers convert and the name
// has no ".." component; every other line is dropped silently. Cannot fail.
void ParsePatchInfoBytes(const std::vector<unsigned char>& bytes, PatchList& target);

// The written form: one "%s\t%d\t%d\r\n" line per entry in list order;
// an empty list gives an empty text.
std::string FormatPatchInfo(const PatchList& list);

// Creates or truncates the file (mode "wb") and writes FormatPatchInfo's
// lines to it. False when the file cannot be opened; a line that cannot be
// written is skipped, and the result is then false as well.
bool WritePatchInfoFile(const std::string& strPath, const PatchList& list);
