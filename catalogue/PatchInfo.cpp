/*
 * Reads and writes the patch info list. ParsePatchInfoBytes cuts the bytes at the first NUL and
 * splits them into lines with CTokenizer. It splits each line into three fields and converts the
 * two numbers with ParsePatchNumber in the manner of %i. A line is kept only when both numbers
 * convert and HasParentComponent finds no ".." component; kept lines go to PatchList::Append,
 * which grows the three parallel sequences together. FormatPatchInfo and WritePatchInfoFile both
 * build their lines through FormatPatchLine, so the text and the file agree.
 */
#include "catalogue/PatchInfo.h"

#include <memory>

#include "framework/FileSystem.h"
#include "framework/Text.h"

namespace {

// Splits a text like strtok: each call skips leading delimiters and returns
// the run up to the next delimiter; the delimiter that ends a token is used
// up. Delimiters are found with AfxFindChar, so a trail byte never counts.
class CTokenizer {
public:
    explicit CTokenizer(const std::string& strText) : m_strText(strText) {}

    bool Next(const char* pszDelimiters, std::string& strToken) {
        const std::string strDelimiters(pszDelimiters);
        // Example with "\ta\t1" and the delimiter "\t": the leading tab is skipped, the token ends
        // at index 2 and is "a", and m_nPos becomes 3.
        std::size_t nStart = m_nPos;
        while (nStart < m_strText.size() &&
               strDelimiters.find(m_strText[nStart]) != std::string::npos) {
            ++nStart;
        }
        // Only delimiters are left, so the position moves to the end and every later call also
        // returns false.
        if (nStart >= m_strText.size()) {
            m_nPos = m_strText.size();
            return false;
        }
        std::size_t nEnd = m_strText.size();
        for (char ch : strDelimiters) {
            // The nearest of the delimiter characters ends the token.
            const std::size_t nFound = AfxFindChar(m_strText, ch, nStart);
            if (nFound < nEnd) nEnd = nFound;
        }
        strToken.assign(m_strText, nStart, nEnd - nStart);
        // The position steps past the delimiter that ended the token. At the end of the text it
        // stays there.
        m_nPos = nEnd < m_strText.size() ? nEnd + 1 : nEnd;
        return true;
    }

private:
    // This is a reference, so the text must outlive the tokenizer. Both callers keep the string in
    // a local that does.
    const std::string& m_strText;
    std::size_t m_nPos = 0;
};

bool IsSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

int DigitValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    // 99 is above every base, so any non-digit ends the digit loop.
    return 99;
}

std::string FormatPatchLine(const PatchList& list, std::size_t i) {
    return AfxFormat("%s\t%d\t%d\r\n", list.names[i].c_str(), list.crcs[i], list.aux[i]);
}

}  // namespace

// All three vectors grow by one, which keeps their lengths equal.
void PatchList::Append(const PatchEntry& entry) {
    names.push_back(entry.name);
    crcs.push_back(entry.crc);
    aux.push_back(entry.aux);
}

void PatchList::RemoveAt(std::size_t i) {
    names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
    crcs.erase(crcs.begin() + static_cast<std::ptrdiff_t>(i));
    aux.erase(aux.begin() + static_cast<std::ptrdiff_t>(i));
}

PatchEntry PatchList::At(std::size_t i) const { return PatchEntry{names[i], crcs[i], aux[i]}; }

bool ParsePatchNumber(const std::string& strField, std::int32_t& nValue) {
    std::size_t i = 0;
    while (i < strField.size() && IsSpace(strField[i])) ++i;
    bool bNegative = false;
    if (i < strField.size() && (strField[i] == '+' || strField[i] == '-')) {
        bNegative = strField[i] == '-';
        ++i;
    }
    if (i >= strField.size() || strField[i] < '0' || strField[i] > '9') return false;

    unsigned nBase = 10;
    // For "08", the 0 is consumed and base 8 is chosen; '8' has value 8 and ends the loop, so the
    // result is 0. For "0x" with no hex digits after it, the result is also 0 and the call still
    // returns true.
    if (strField[i] == '0') {
        nBase = 8;
        ++i;  // the leading 0 is a digit of value 0 in any base
        if (i < strField.size() && (strField[i] == 'x' || strField[i] == 'X')) {
            nBase = 16;
            ++i;
        }
    }
    std::uint32_t nAccumulated = 0;
    for (; i < strField.size(); ++i) {
        const int nDigit = DigitValue(strField[i]);
        // A digit that is not below the base stops the conversion without making it fail.
        if (nDigit >= static_cast<int>(nBase)) break;
        // Unsigned arithmetic wraps modulo 2^32, so "4294967296" accumulates to 0.
        nAccumulated = nAccumulated * nBase + static_cast<std::uint32_t>(nDigit);
    }
    // Negation is also modulo 2^32: "-1" gives 0xFFFFFFFF, which reads as -1.
    if (bNegative) nAccumulated = 0u - nAccumulated;
    nValue = static_cast<std::int32_t>(nAccumulated);
    return true;
}

bool HasParentComponent(const std::string& name) {
    std::size_t nStart = 0;
    for (;;) {
        const std::size_t nEnd = AfxFindChar(name, '\\', nStart);
        // The last component runs to the end of the name. An empty name gives length 0 and false.
        const std::size_t nLength = (nEnd == std::string::npos ? name.size() : nEnd) - nStart;
        // "a\.." finds ".." as its last component, while "..." has length 3 and passes.
        if (nLength == 2 && name.compare(nStart, 2, "..") == 0) return true;
        if (nEnd == std::string::npos) return false;
        nStart = nEnd + 1;
    }
}

void ParsePatchInfoBytes(const std::vector<unsigned char>& bytes, PatchList& target) {
    // The text ends at the first NUL, as it would in a NUL-terminated copy.
    std::string strText(bytes.begin(), bytes.end());
    const std::size_t nNul = strText.find('\0');
    if (nNul != std::string::npos) strText.resize(nNul);

    std::vector<std::string> lines;
    lines.reserve(32);
    {
        CTokenizer tokenizer(strText);
        std::string strLine;
        while (tokenizer.Next("\n", strLine)) lines.push_back(strLine);
    }

    for (const std::string& strLine : lines) {
        CTokenizer tokenizer(strLine);
        PatchEntry entry{};
        std::string strCrc;
        std::string strAux;
        if (!tokenizer.Next("\t", entry.name)) continue;
        // Slashes become backslashes before the ".." check, so "../x.dll" is caught as well.
        AfxReplaceChar(entry.name, '/', '\\');
        if (!tokenizer.Next("\t", strCrc)) continue;
        // Only the third field stops at CR, so the CR of a CR LF line is dropped here. A two-field
        // line such as "a\t1\r" has no third token and is skipped.
        if (!tokenizer.Next("\t\r\n", strAux)) continue;
        if (!ParsePatchNumber(strCrc, entry.crc) || !ParsePatchNumber(strAux, entry.aux)) continue;
        if (HasParentComponent(entry.name)) continue;
        target.Append(entry);
    }
}

std::string FormatPatchInfo(const PatchList& list) {
    std::string strText;
    for (std::size_t i = 0; i < list.size(); ++i) strText += FormatPatchLine(list, i);
    return strText;
}

bool WritePatchInfoFile(const std::string& strPath, const PatchList& list) {
    std::unique_ptr<CFile> pFile = AfxGetFileSystem().OpenFile(strPath, "wb");
    if (!pFile) return false;
    bool bComplete = true;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string strLine = FormatPatchLine(list, i);
        // A failed line does not stop the loop, so the later lines are still written.
        if (pFile->Write(strLine.data(), strLine.size()) != strLine.size()) bComplete = false;
    }
    if (!pFile->Close()) bComplete = false;
    return bComplete;
}
