// The divisive method written out step by step as its text reads: every candidate scan,
// trial centre and membership question is a full scan of the cell table. The engine's
// version must give the same tables, log and status lines on every input.
#pragma once

namespace wc {
struct WirecenterRun;
struct RunSettings;
}  // namespace wc

namespace wcref {

void runDivisiveMethodLiteral(wc::WirecenterRun& run, const wc::RunSettings& settings);

}  // namespace wcref
