// A location record read field by field as its rules read: the line split at every comma,
// the count checked first, then each field in turn, every number through the C library's
// strtod (strtof for MaxSlope) on the strict form. The engine reads a record in one pass
// with a fast path for plain decimals and must give the same record, bit for bit, or the
// same error, on every line.
#pragma once

#include <string>
#include <string_view>

#include "input/location_file.h"

namespace wcref {

void readLocationRecordLiteral(std::string_view line, wc::LocationRecord& record,
                               const std::string& file, long lineNumber);

}  // namespace wcref
