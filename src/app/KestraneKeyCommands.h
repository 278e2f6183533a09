// Commands and settings of the main window: the settings store, opening drawings, the job
// commands and the actions of the drawing tools.
#pragma once
#include <string>

#include "model/KestraneTool_Dxf.h"
#include "model/KestraneVar.h"

namespace kestrane {

// Reads the settings file into the main window's controls and the settings globals (a missing,
// damaged or partial file gives the defaults of what it lacks), makes the output and remnant
// folders when missing, checks the support files of the program folder (a missing one shows its
// box and ends the run once start-up is done), loads the hints, the post definition and the lead
// table, and fills and selects the material and process lists.
void loaddata();
// Writes the settings back to the settings file in one safe replacement of the file.
void savedata();

// Traces every loose element of `chainhead` into contours at the front of `texthead`; each
// gets `filename` as its id and its process from its layer name and colour (a layer "sheet",
// "SHEET", "plate" or "PLATE" always makes a plate).
void makecontours();
// Whether every contour the last makecontours built became plate through the plate colour alone
// (not through a plate layer): a drawing drawn all in the plate colour gives nothing to cut.
bool drawninplatecolour();
// Reads one drawing file into `chainhead` and builds its contours. A file that cannot be read
// builds nothing. Returns what the reader passed over and how many elements are drawn twice.
DxfSkipped loadpart(const std::string& fn);
// Tells in the status text what a reading found besides the elements it loaded: the elements
// drawn twice (when any) before what the text holds ("Entities loaded: N"), and what the reader
// passed over (when anything) after it, all parted by "; ".
void tellreading(const DxfSkipped& read);
// The status text for n elements drawn twice: "N elements are drawn twice: check Remove
// duplicates and open again" ("1 element is ..."); empty for none.
std::string drawntwicenote(int n);
// Elements of the job's drawing that lie on another element, both kept because "Remove
// duplicates" was unchecked, as the open command, the start drawing or the reload counted them.
// Such a job is cut twice round where they lie, and a hole may be taken for a part: the finish
// asks before it prepares it.
extern int drawntwice;
// The question asked before a drawing with n elements drawn twice is prepared: "N elements are
// drawn twice and may be cut twice. " followed by `go` ("Finish anyway?").
std::string drawntwicequestion(int n, const std::string& go);
// The open command: the user picks one drawing (a DWG is read from the DXF of the same name
// beside it), which replaces the job, is named after the file and is placed on a plate. A file
// that gives no contour leaves the job as it was and says so. Nothing happens while the setup
// panel is shown.
void opendrawing();
// The job name of a drawing file, whether opened or named on the command line: its file name
// without the folder, lower-cased, with ".dxf" (any letter case) taken off its end.
std::string openedjobname(const std::string& fn);
// The drawing the reload command reads again: the file the job was read from (`openedfile`), or,
// when none was read, `filename` with ".dxf" in the folder `lastusedpath`.
std::string openeddrawing();
// Reads the drawing fn beside the job: when it gives contours they replace the job (nothing is
// selected then) and the answer is true; otherwise the job stays exactly as it was, a message
// says why (a file gone since, one that cannot be read or holds nothing usable) and the answer
// is false.
bool readdrawingagain(const std::string& fn);
// The import command: the user picks drawings whose parts are prepared at once and added to the
// job, the top-left corner of their cut contours at (x + 10, y - 10) (times `imperial`), each
// pushed along X clear of the parts already there. Nothing happens while the setup panel is
// shown.
void importfiles(double x, double y);

// Switches every drawing tool off and ends a rubber band in progress; each tool button shows its
// "off" picture.
void resetallbuttons();

// What a press on the drawing surface does for the tool that is on. The pointer comes in drawing
// units, except for the remnant tool, which takes the pixel.
// Renumber tool: a cut part outline without a manual number gets the next one.
void setnextmanualcutnr(textptr target);
// Draw-line tool: the first press starts a run, each further press ends a segment of `lines`.
void dodrawline(double xmouse, double ymouse);
// Colour tool: the slot `selectedprocesscolor` takes the colour and layer of the element picked.
void doselectcolor(double xmouse, double ymouse);
// Colour tool, right button: the slot goes back to the background colour and "STANDARD".
void doresetselectcolor();
// Remnant tool: fills the free area at the pixel, traces it and offers to save its outline.
void domakeremanent(int x, int y);
// Move-lead tool: picks the contour whose lead is to be moved.
void dostartofmoveleadin(double xmouse, double ymouse);
// Drag tool: grabs the part under the pointer.
void dostartofdragpart(double xmouse, double ymouse);
// Edit-lead tool: picks a contour (Ctrl: adds to or takes from a group of one kind).
void doeditlead(double xmouse, double ymouse);

// Ends the run: frees the job's contours and the pre-pierce templates and ends the process with
// exit code 0. Every file is written whole before it is named, so nothing is left half-done.
void endrun();

}  // namespace kestrane
