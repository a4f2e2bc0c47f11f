// Throughput of TamRenovaPack on a generated release of about 200 MiB:
// a first pack, a repack of the unchanged release, and a repack after a
// tenth of the files changed. Prints MiB/s of release data. Not a test.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/TempDir.h"
#include "tools/Packer.h"

namespace {

namespace fs = std::filesystem;

// Pieces of data to draw from: words for text, short byte strings for
// machine code.
std::vector<std::string> MakeVocabulary(std::size_t nCount, bool bText, std::mt19937& random) {
    std::vector<std::string> vocabulary;
    for (std::size_t i = 0; i < nCount; ++i) {
        std::string str;
        const std::size_t nLength = 1 + random() % (bText ? 9 : 12);
        for (std::size_t j = 0; j < nLength; ++j) {
            str += bText ? static_cast<char>('a' + random() % 26) : static_cast<char>(random());
        }
        vocabulary.push_back(bText ? str + (random() % 12 ? " " : ".\n") : str);
    }
    return vocabulary;
}

// Text (compresses to about a third), machine-code-like data (byte strings
// from a vocabulary with random bytes between) and random data, which does
// not compress (like images or archives in a release).
std::string MakeData(std::size_t nSize, unsigned nKind, std::mt19937& random) {
    static std::mt19937 vocabularyRandom(5);
    static const std::vector<std::string> words = MakeVocabulary(2000, true, vocabularyRandom);
    static const std::vector<std::string> code = MakeVocabulary(512, false, vocabularyRandom);
    std::string str;
    str.reserve(nSize + 16);
    while (str.size() < nSize) {
        const std::uint32_t n = random();
        switch (nKind) {
            case 0:
                // Frequent words are much more frequent than rare ones.
                str += words[(n % 2000) * ((n >> 16) % 2000) / 2000];
                break;
            case 1:
                if (n % 5 == 0) {
                    str += static_cast<char>(n >> 8);
                } else {
                    str += code[(n >> 8) % code.size()];
                }
                break;
            default:
                str.append(reinterpret_cast<const char*>(&n), 4);
        }
    }
    str.resize(nSize);
    return str;
}

double Run(const char* pszWhat, const CPackSettings& settings) {
    CPackSummary summary;
    std::string strError;
    const auto start = std::chrono::steady_clock::now();
    if (!PackRelease(settings, summary, strError)) {
        std::printf("%s failed: %s\n", pszWhat, strError.c_str());
        return 0;
    }
    const double dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double dMiB = static_cast<double>(summary.m_nReleaseBytes) / (1024.0 * 1024.0);
    std::printf(
        "%-28s %7.1f MiB in %6.2f s = %7.1f MiB/s  (%zu added, %zu changed, %zu unchanged, "
        "%.1f MiB of .zgz written)\n",
        pszWhat, dMiB, dSeconds, dMiB / dSeconds, summary.m_nAdded, summary.m_nChanged,
        summary.m_nUnchanged, static_cast<double>(summary.m_nWrittenBytes) / (1024.0 * 1024.0));
    return dMiB / dSeconds;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t nTotal = (argc > 1 ? std::stoul(argv[1]) : 200) * 1024 * 1024;
    CTempDir dir;
    const fs::path release = fs::path(dir.Native()) / "release";
    const fs::path server = fs::path(dir.Native()) / "server";
    std::mt19937 random(20240611);
    std::size_t nWritten = 0;
    std::vector<fs::path> files;
    // A few large files and many small ones, in nested folders.
    for (std::size_t i = 0; nWritten < nTotal; ++i) {
        const std::size_t nSize =
            std::min(nTotal - nWritten,
                     i % 25 == 0 ? std::size_t(24) << 20 : std::size_t(random() % (1 << 20)) + 1);
        const fs::path path = release / ("dir" + std::to_string(i % 7)) /
                              ("sub" + std::to_string(i % 3)) /
                              ("file" + std::to_string(i) + ".bin");
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            << MakeData(nSize, static_cast<unsigned>(i % 3), random);
        files.push_back(path);
        nWritten += nSize;
    }
    std::printf("release: %zu files, %.1f MiB; %u hardware threads\n", files.size(),
                static_cast<double>(nWritten) / (1024.0 * 1024.0),
                std::thread::hardware_concurrency());

    CPackSettings settings;
    settings.m_releaseDir = release;
    settings.m_serverDir = server;
    settings.m_nThreads = 1;
    Run("first pack, 1 thread", settings);
    fs::remove_all(server);
    settings.m_nThreads = 0;
    Run("first pack, default threads", settings);
    Run("repack, unchanged", settings);
    for (std::size_t i = 0; i < files.size(); i += 10) {
        std::ofstream(files[i], std::ios::binary | std::ios::app) << "changed";
    }
    Run("repack, a tenth changed", settings);
    return 0;
}
