// What the fuzz targets share: a check that stops the run with a readable reason, and a private
// folder for the readers that take a folder rather than bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

// abort() rather than a plain return: libFuzzer keeps the input that broke the invariant.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond);      \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace kvdfuzz {

// One folder per process under $TMPDIR (tools/fuzz points it into its work folder), made on
// first use and kept for the whole run: every input overwrites the same files in it. A run
// that ends normally removes it; one that crashes leaves it beside the crash for a look.
inline const std::string& privateFolder() {
    static std::string folder;
    if (folder.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kvd-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        folder = pattern;
        // A copy that outlives `folder`, whose destructor may run first at exit.
        static char removeAtExit[4096];
        pattern.copy(removeAtExit, sizeof removeAtExit - 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
    }
    return folder;
}

// A folder of that name below the private folder, made on first use.
inline std::string privateSubfolder(const char* name) {
    const std::string path = privateFolder() + "/" + name;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

// Replaces `folder`/`name` with exactly these bytes.
inline void writeFile(const std::string& folder, const char* name, const std::uint8_t* data,
                      std::size_t size) {
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            std::perror(path.c_str());
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

} // namespace kvdfuzz
