// The run driver: what "START!" sets going. Builds the wirecenter list ("tmp.lst" from the
// typed code or from "infiles.lst"), then takes every wirecenter through the stages in
// their fixed order. Only this file knows the order; the stages do not call each other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/run_error.h"
#include "run/run_settings.h"
#include "run/run_view.h"

namespace wc {

struct WirecenterRun;

// The wirecenter code of a list line: the last 12 characters, of those the first 8, in
// upper case.
std::string codeFromListLine(std::string_view listLine);

// The one list line of the File option: the typed code followed by ".in", in upper case.
std::string listLineOfTypedCode(const std::string& code);

// A code that would lead a file name out of the working folder is refused.
void checkCode(const std::string& code, std::string_view listLine);

// A run error of the wirecenter of one list line, as the run reports it: naming the
// wirecenter (when the line gives a code); for an empty line, saying so; where the file
// of a code that is not the usual 8 characters followed by ".in" is missing, saying why
// ("a wirecenter code has 8 characters: the list line "AB1.in" gives the code "AB1.IN"
// and the file "AB1.IN.in""). With a list name (list mode), an error about the list line
// itself (its file missing or unreadable, its code refused, the line empty) gets the
// list's name and the line's position in front: "infiles.lst:7: ...".
RunError listLineError(const RunError& error, const std::string& listLine,
                       const std::string& listName, long position);

// Sets a WirecenterRun going for one list line: code, re-seeding, clearing, clock.
void startWirecenter(WirecenterRun& run, const std::string& listLine);

// "Initial clusters: " and "Beginning noise: ", once the method has clustered.
void reportInitialClusters(PanelView& view, int32_t clusterCount, int64_t totalNoise);

// The last stage: the sub-centres, the attributes and the cluster file.
void writeResults(WirecenterRun& run, const RunSettings& settings);

// The stages of one wirecenter after its start, up to the cluster file.
void processWirecenter(WirecenterRun& run, const RunSettings& settings);

// One wirecenter from its list line to its cluster file. Every failure comes out as a run
// error naming the wirecenter (a run error as listLineError gives it, with the list's name
// and the line's position when given): a failure of the platform's library (std::bad_alloc
// above all, but any std::exception) becomes one naming the stage it arose in, so that no
// front end ever ends with a bare "terminate".
void runWirecenter(WirecenterRun& run, const std::string& listLine, const RunSettings& settings,
                   const std::string& listName = {}, long position = 0);

// The whole run of the Start button, in `folder`. A run error ends it (propagated, as
// runWirecenter gives it); "tmp.lst" then stays.
void runJob(const RunSettings& settings, const std::filesystem::path& folder, PanelView& view,
            PlotView& plotView, const Clock& clock = systemClock());
// The same for a front end that shows both.
void runJob(const RunSettings& settings, const std::filesystem::path& folder, RunView& view,
            const Clock& clock = systemClock());

}  // namespace wc
