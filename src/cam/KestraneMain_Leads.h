// The lead table file, its material and process lists and the lead row of a contour.
//
// The file (its name comes from the post definition, `leadfilename`) is a run of 440-byte
// little-endian records without a header. A group is a run of rows of one material, process and
// thickness: first the outline row ("Outside lead", path 4), then the hole classes (path 3) in
// ascending `rad`. Hole class j serves diameters from the limit of class j - 1 up to (not
// including) its own limit; the last class serves every larger hole.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/KestraneVar.h"
#include "platform/Errors.h"

namespace kestrane {

// One lead-table row as the file holds it: 440 bytes, little-endian, every double on an 8-byte
// boundary, the padding between fields kept as bytes of its own. The layout is fixed: lead tables
// already written (the one shipped with the program and every table a user has edited) are read
// by copying these bytes, so a field moved or resized would misread them.
// Strings are a length byte (0 .. 100) and 100 character bytes; bytes past the length mean
// nothing. Booleans are one byte (0 false, 1 true); `litype`/`lotype` one byte of `leadtypes`.
struct leadrecord {
  std::int32_t id;
  std::int32_t path;
  std::array<std::uint8_t, 101> material;
  std::array<std::uint8_t, 101> process;
  std::array<std::uint8_t, 6> pad1;
  double thickness;
  double rad;
  double defaultspeed;
  double kerf;
  std::uint8_t litype;
  std::uint8_t lotype;
  std::array<std::uint8_t, 6> pad2;
  double lilinelen, lilineang, liarcang, liarcradius;
  double lolinelen, lolineang, loarcang, loarcradius;
  double speedpct;
  std::uint8_t thclock, noretract, snapept, snapmid, snapcenter;
  std::array<std::uint8_t, 3> pad3;
  double speed85radius, speed65radius, speed50radius;
  double piercetime;
  double overcut;
  double td2, td3, td4, td5;
  std::int32_t ti1, ti2, ti3, ti4, ti5;
  std::uint8_t ignore, prepierce, centrummark, addprepierce, tb5;
  std::array<std::uint8_t, 7> pad4;
};

constexpr std::size_t leadrecordsize = 440;  // bytes of one lead-table record in the file
constexpr std::size_t leadstringlen = 100;   // characters of a material or process name in the file

static_assert(std::endian::native == std::endian::little, "the lead table is read by copying its bytes");
static_assert(sizeof(double) == 8 && sizeof(leadrecord) == leadrecordsize);
static_assert(offsetof(leadrecord, material) == 8 && offsetof(leadrecord, process) == 109);
static_assert(offsetof(leadrecord, pad1) == 210 && offsetof(leadrecord, thickness) == 216);
static_assert(offsetof(leadrecord, kerf) == 240 && offsetof(leadrecord, litype) == 248);
static_assert(offsetof(leadrecord, lotype) == 249 && offsetof(leadrecord, lilinelen) == 256);
static_assert(offsetof(leadrecord, speedpct) == 320 && offsetof(leadrecord, thclock) == 328);
static_assert(offsetof(leadrecord, snapcenter) == 332 && offsetof(leadrecord, speed85radius) == 336);
static_assert(offsetof(leadrecord, overcut) == 368 && offsetof(leadrecord, td5) == 400);
static_assert(offsetof(leadrecord, ti1) == 408 && offsetof(leadrecord, ti5) == 424);
static_assert(offsetof(leadrecord, ignore) == 428 && offsetof(leadrecord, tb5) == 432);
static_assert(offsetof(leadrecord, pad4) == 433);

// The row a record holds. A length byte above 100 reads as 100; a lead-kind byte above 3 reads
// as `leadnone`; any Boolean byte other than 0 reads as true.
leadtype decodelead(const leadrecord& r);
// The record of a row, written over `base` (the record the row was read from) so that padding,
// spare bytes past a name and field bytes whose value did not change stay as they were; a
// changed name is cut to 100 characters and its unused bytes are zero.
leadrecord encodelead(const leadtype& l, const leadrecord& base = leadrecord{});

// A lead table file that cannot be taken as it stands; the message is the user-facing text.
class ELeadTableError : public platform::Exception {
 public:
  explicit ELeadTableError(const std::string& message) : platform::Exception(message) {}
};

// Loads `defaultpath` + `leadfilename`, or the user's copy of it in the user's data folder when
// there is one (platform::UserFileToRead), into `leads` (entries 1 .. n in file order, the rest
// nil; earlier rows are freed) and answers n, the number of whole records read: bytes that do
// not fill a record are ignored, so an empty file gives 0. Without the file the application is
// asked to terminate and 0 is answered. A file of more than 3000 records raises ELeadTableError
// and leaves the table empty; an unreadable one raises EFOpenError.
int loadleaddata();
// Writes `leads[1]` up to the first nil entry to `defaultpath` + `leadfilename`, or, where the
// program folder cannot be written or the user has a copy, to the user's data folder
// (platform::WriteUserFile; safe write: the old file stays whole on failure), each record over
// the bytes it was read from. An empty table writes nothing (a failed load must not wipe the
// file) and answers false.
bool saveleaddata();
// Frees every row of `leads` and sets the entries to nil.
void clearleaddata();

// Fills the main window's `Material` list with the distinct materials in order of first
// appearance (exact text) and selects the first.
void getallmaterialtypes();
// Fills `Process` with the distinct processes of `material` and selects the first.
void getallprocesstypes(const std::string& material);

// Finds the group of the selected material and process that lies nearest to the typed
// thickness: `minlead` its outline row, `maxlead` its last hole class, `currentlead` =
// `minlead`. The thickness is valid within 0.5 (times `imperial`) of the thinnest and thickest
// rows of that material and process; an invalid one shows the process in bold red and keeps
// `minlead`/`maxlead`. A thickness within that range but farther than the search distance from
// every row of the choice has no group: `minlead` = `maxlead` = 0, the process bold red and the
// status line "No lead data for <material>, <process> near thickness <typed>" (cleared again by
// the next choice that finds a group). Sets `thickness_process_valid`.
void getleadsminmax();

// Copies the row that fits contour t (outline row for outlines, the hole class of its diameter
// for holes, the last class for open paths) into t->lead and limits it to t (verifyleadin).
// Nothing happens before a group was found (`minlead` 0).
void setleadsdata(textptr t);
// setleadsdata for every contour but the plate that has a working ring.
void setallleadsdata();
// Shrinks a hole's lead-in and lead-out to fit the hole; other contours are left alone.
void verifyleadin(textptr t);

}  // namespace kestrane
