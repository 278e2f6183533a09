// The technology table: the machine's process parameters per material, process and thickness.
//
// A semicolon-separated text file in the program folder named by the post (`tecfilename`), or the
// user's copy of it in the user's data folder once there is one (platform::WriteUserFile). Line 1
// holds the column keys ("material", "process" and "thickness" find their columns, any letter
// case; the last of equal keys counts; a missing key stands for column 0), line 2 the labels the
// editor shows, the rest the data rows. Fields are numbered from 0; the post's marker <#5> stands
// for field 5 of the row that matches the current lead group.
#pragma once
#include <string>
#include <vector>

#include "model/KestraneVar.h"
#include "platform/Errors.h"

namespace kestrane {

// Text that should be a whole number and is not (a technology marker's number); the message
// quotes the text as the runtime's conversion error does.
class EConvertError : public platform::Exception {
 public:
  explicit EConvertError(const std::string& message) : platform::Exception(message) {}
};

// Longest field of the table and longest row it writes back (short strings).
constexpr std::size_t tecfieldlen = 255;
// Most parameter numbers the editor lists.
constexpr std::size_t maxtecparams = 99;

// The fields of a line cut at every separator, each cut to 255 characters; an empty line has none.
std::vector<std::string> MySplit(const std::string& s, char Separator);

// Fills `tecdata` and `teclabel` from the last row matching `leads[minlead]` (material and process
// compared with blanks trimmed, thickness as a number). No file, no group or no match changes
// nothing. Leaves `IOmemo` empty.
void readtecfile();
// Fills the editor grid with the post's parameter numbers (sorted, each once, without the ones
// labelled as material, thickness, speed, enum or current), their labels and their values. Leaves
// the post definition in `IOmemo`. A marker number that is not a whole number raises
// EConvertError; more than `maxtecparams` numbers raise ERangeError; the grid is then not filled.
void tecedit();
// Copies the grid's values into `tecdata` (an empty value becomes "0") and writes the matching
// row back into the file, other lines unchanged. Material and process must match exactly here.
// The file goes where the lead table goes (platform::WriteUserFile: the program folder, else the
// user's data folder, and there once a copy lies there; safe write); when neither place takes
// it, EFCreateError names both, and `tecdata` holds the edited values all the same.
void writetecfile();

}  // namespace kestrane
