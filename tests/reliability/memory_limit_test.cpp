// The program under a memory limit: wherever the memory runs out after it has started (the
// list, a stage, a thread), it ends with a message and exit status 1, or completes; never
// with "terminate" and an abort. The limit is swept upward from the least the program
// starts with, in steps, until a run completes, so some run in between fails inside a
// stage.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define WCLUSTER_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WCLUSTER_UNDER_ASAN 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using wctest::TempFolder;

struct Limited {
    int status = 0;
    std::string err;
};

// Runs wcluster with its address space limited to `bytes`.
Limited runLimited(const fs::path& folder, std::size_t bytes, std::vector<std::string> args,
                   const fs::path& errFile) {
    std::vector<std::string> argv = {WCLUSTER_BINARY, "-q", "-C", folder.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &limit);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, 2);
        ::execv(cargv[0], cargv.data());
        ::_exit(126);
    }
    Limited r;
    ::waitpid(pid, &r.status, 0);
    r.err = wctest::readFile(errFile);
    return r;
}

bool succeeded(const Limited& r) { return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0; }

TEST(MemoryLimit, RunsOutOfMemoryWithAMessageNeverATerminate) {
#ifdef WCLUSTER_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#else
    TempFolder dir, output;
    std::string text =
        "BLOCK\r\nWc_code, SwX, SwY, CenX, CenY, Company\r\nBIGMEM01,,,-100,40,\r\n"
        "CBNum,Lon,Lat,HH,Bus,Bedrock,Hardness,Soil,WaterTbl,MinSlope,MaxSlope,Area\r\n";
    char line[128];
    for (int i = 0; i < 150000; ++i) {
        std::snprintf(line, sizeof line, "%d,%.6f,%.6f,1,0,1,A,S,2,0,5,0\r\n", i,
                      -100 + (i % 997) * 0.0005, 40 + (i % 991) * 0.0005);
        text += line;
    }
    wctest::writeFile(dir / "BIGMEM01.in", text);
    const std::vector<std::string> args = {"-f", "BIGMEM01", "--optimization", "reassign"};
    const fs::path errFile = output / "err.txt";

    // The least limit at which the program starts and reads its command line: below it,
    // the libraries it links cannot be mapped or set up, before any code of ours runs.
    std::size_t low = 1 << 20, high = std::size_t{4} << 30;
    while (high - low > (std::size_t{1} << 20)) {
        const std::size_t middle = low + (high - low) / 2;
        (succeeded(runLimited(dir.path(), middle, {"--version"}, errFile)) ? high : low) = middle;
    }
    int outOfMemory = 0;
    bool completed = false;
    for (std::size_t limit = high; limit < high + (std::size_t{400} << 20) && !completed;
         limit += std::size_t{3} << 20) {
        const Limited r = runLimited(dir.path(), limit, args, errFile);
        SCOPED_TRACE(std::to_string(limit >> 20) + " MiB");
        ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status) << "\n"
                                         << r.err;
        EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
        const int code = WEXITSTATUS(r.status);
        ASSERT_TRUE(code == 0 || code == 1) << code << "\n" << r.err;
        if (code == 0) completed = true;
        if (r.err.find("wirecenter BIGMEM01: out of memory: the ") != std::string::npos)
            ++outOfMemory;
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(outOfMemory, 0) << "no limit ran out inside a stage";
    fs::remove(dir / "BIGMEM01.in");
#endif
}

}  // namespace
