// The rules of a list line: the code formed from it, and the refusal of codes that would
// lead a file name out of the working folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/run_driver.h"
#include "common/run_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    std::string code = wc::codeFromListLine(line);
    if (code.size() > 8) std::abort();
    try {
        wc::checkCode(code, line);
        if (code.find('/') != std::string::npos) std::abort();
    } catch (const wc::RunError& e) {
        if (e.kind() != wc::ErrorKind::BadName) std::abort();
    }
    return 0;
}
