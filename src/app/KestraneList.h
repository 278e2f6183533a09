// The part-list window `TForm3` (`Form3`): wanted and placed quantities of the job's parts.
//
// The grid `Partlist` is the list's only storage. Row 0 holds the headings "Part", "Qty",
// "Used" (a normal row painted as a heading); every further row is one part: its name, the
// wanted quantity and the number of copies on the plate, each the decimal text of an integer.
#pragma once
#include <string>

#include "platform/Controls.h"
#include "platform/Forms.h"

namespace kestrane {

class TForm3 : public platform::TForm {
 public:
  explicit TForm3(platform::TComponent* owner);

  platform::TStringGrid* Partlist;
  platform::TImage* PartlistOKBtn;
  platform::TImage* ShowBtn;

  void FormCreate(platform::TObject* Sender);
  void FormHide(platform::TObject* Sender);
  void FormResize(platform::TObject* Sender);
  void FormKeyDown(platform::TObject* Sender, platform::Word& Key, platform::TShiftState Shift);
  void PartlistOKBtnClick(platform::TObject* Sender);
  void ShowBtnClick(platform::TObject* Sender);
  void PartlistClick(platform::TObject* Sender);
  void PartlistDblClick(platform::TObject* Sender);
  void PartlistDrawCell(platform::TObject* Sender, int ACol, int ARow, platform::TRect Rect,
                        platform::TGridDrawState State);
  void PartlistExit(platform::TObject* Sender);
  void PartlistKeyDown(platform::TObject* Sender, platform::Word& Key, platform::TShiftState Shift);
  void PartlistKeyPress(platform::TObject* Sender, char& Key);
  void PartlistKeyUp(platform::TObject* Sender, platform::Word& Key, platform::TShiftState Shift);
  void PartlistSelectCell(platform::TObject* Sender, int ACol, int ARow, bool& CanSelect);
};

extern TForm3* Form3;

// Empties the list to its heading row.
void newpartlist();
// Adds a part with Qty and Used "0" unless the list names it already.
void addnametopartlist(const std::string& name);
// Counts one more placed copy; the copy that takes Used past a non-zero Qty sets
// `numberofpartsexceeded` and beeps. A new name gets a row with Qty "0" and Used "1".
void addtopartlist(const std::string& name);
// Counts one placed copy less, never below "0"; an empty or unknown name changes nothing.
void removefrompartlist(const std::string& name);
// Shows the list (it never hides it), the main window disabled while it shows.
void togglepartlist();
// While the list shows: selects in the drawing every part outline named in that row.
void markasselected(int row);

// The value of a Qty or Used cell: the whole text an integer of 32 bits, else the conversion
// error naming the text.
int partlistnumber(const std::string& text);

}  // namespace kestrane
