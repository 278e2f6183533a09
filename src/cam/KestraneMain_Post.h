// The post definition file: controller words and machine settings.
//
// "kestrane.pst" in the program folder is a list of blocks. A block opens at the first line that
// holds "<key>" anywhere (the line is compared in lower case, so <XPrefix> opens `xprefix`) and
// closes at the next line holding "</>". In between, empty lines and lines starting with ";" are
// skipped and every other line is taken whole; the lines are joined with "|". Only the first
// block of a key counts; text outside blocks is ignored.
#pragma once
#include <string>

#include "model/KestraneVar.h"

namespace kestrane {

// Name of the post definition file in the program folder.
inline constexpr const char* postfile = "kestrane.pst";

// The value of the first block of `paraname` (lower case, no brackets) in the lines that
// the window's `IOmemo` line buffer holds; empty when no line holds the key.
std::string getvalue(const std::string& paraname);

// True when any line of the window's `IOmemo` line buffer, in lower case, holds "<" + paraname + ">".
bool paramdefined(const std::string& paraname);

// Reads `defaultpath` + "kestrane.pst" through the window's `IOmemo` line buffer (the lines stay there) into
// `post`, `postname`, `leadfilename`, `tecfilename`, `ppleadlen`, `ppovercut`, `onlinespeed`,
// `mvcm18`, `machinetype` and `maxtraverselen`, and shows the post's name in the main window's
// caption. Without the file the application is asked to terminate and no global changes.
void loadpost();

}  // namespace kestrane
