// The lead panel and the window's small displays.
#include "app/KestraneLeadPanel.h"

#include <charconv>
#include <cmath>
#include <string>

#include "app/KestraneForm.h"
#include "model/KestraneTool.h"

namespace kestrane {

using namespace platform;

bool showingleadrow = false;

namespace {

constexpr TColor hinttitlecolor = static_cast<TColor>(16711680);  // blue
constexpr TColor hintlabelcolor = static_cast<TColor>(255);       // red
constexpr int hintscrolllines = 18;   // more lines than this get a vertical scroll bar
constexpr int hintmargin = 10;        // text margins of the hint box, pixels
constexpr int hintpanelgap = 50;      // between the setup or lead panel and the hint panel
constexpr int hintpanelright = 275;   // room kept right of the hint panel otherwise
constexpr std::size_t minnumberwidth = 3;  // narrowest number text in the panel

void showkind(TImage* button, TImage* picture) { button->Picture.Assign(*picture->Picture.Bitmap); }

void showsketch(TImage* frame, TImage* sketch) {
  if (sketch != nullptr) {
    frame->Picture.Assign(*sketch->Picture.Bitmap);
  } else {
    const TBitmap none;
    frame->Picture.Assign(none);
  }
}

// The lead-in kinds: which button is red, the sketch, and which edits are shown.
void setli(int chosen, TImage* sketch, bool line, bool arc) {
  Tform1& f = *form1;
  showkind(f.LI1Button, chosen == 1 ? f.Li1Red : f.LI1Blue);
  showkind(f.LI2Button, chosen == 2 ? f.Li2Red : f.Li2Blue);
  showkind(f.LI3Button, chosen == 3 ? f.Li3Red : f.Li3Blue);
  showsketch(f.LIPIC, sketch);
  for (TControl* c : {static_cast<TControl*>(f.LiLineLenEdit), static_cast<TControl*>(f.LiLineLenLbl),
                      static_cast<TControl*>(f.LiLineAngEdit), static_cast<TControl*>(f.LiLineAngLbl)})
    c->Visible = line;
  for (TControl* c : {static_cast<TControl*>(f.LiArcAngEdit), static_cast<TControl*>(f.LiArcAngLbl),
                      static_cast<TControl*>(f.LiArcRadiusEdit), static_cast<TControl*>(f.LiArcRadiusLbl)})
    c->Visible = arc;
}

void setlo(int chosen, TImage* sketch, bool line, bool arc) {
  Tform1& f = *form1;
  showkind(f.LO1Button, chosen == 1 ? f.Lo1Red : f.Lo1Blue);
  showkind(f.LO2Button, chosen == 2 ? f.Lo2Red : f.Lo2Blue);
  showsketch(f.LOPIC, sketch);
  for (TControl* c : {static_cast<TControl*>(f.LoLineLenEdit), static_cast<TControl*>(f.LoLineLenLbl),
                      static_cast<TControl*>(f.LoLineAngEdit), static_cast<TControl*>(f.LoLineAngLbl)})
    c->Visible = line;
  for (TControl* c : {static_cast<TControl*>(f.LoArcAngEdit), static_cast<TControl*>(f.LoArcAngLbl),
                      static_cast<TControl*>(f.LoArcRadiusEdit), static_cast<TControl*>(f.LoArcRadiusLbl)})
    c->Visible = arc;
}

// The panel's number edits and the row fields they show, in one list for both directions.
struct numberfield {
  TEdit* Tform1::*edit;
  double leadtype::*value;
};
const numberfield numberfields[] = {
    {&Tform1::LiLineLenEdit, &leadtype::lilinelen},      {&Tform1::LiLineAngEdit, &leadtype::lilineang},
    {&Tform1::LiArcAngEdit, &leadtype::liarcang},        {&Tform1::LiArcRadiusEdit, &leadtype::liarcradius},
    {&Tform1::LoLineLenEdit, &leadtype::lolinelen},      {&Tform1::LoLineAngEdit, &leadtype::lolineang},
    {&Tform1::LoArcAngEdit, &leadtype::loarcang},        {&Tform1::LoArcRadiusEdit, &leadtype::loarcradius},
    {&Tform1::LeadSpeedPct, &leadtype::speedpct},        {&Tform1::OvercutEdit, &leadtype::overcut},
    {&Tform1::Speed85radiusEdit, &leadtype::speed85radius}, {&Tform1::Speed65radiusEdit, &leadtype::speed65radius},
    {&Tform1::Speed50radiusEdit, &leadtype::speed50radius}, {&Tform1::LeadSpeed, &leadtype::defaultspeed},
    {&Tform1::LeadKerf, &leadtype::kerf},
};

struct flagfield {
  TCheckBox* Tform1::*box;
  bool leadtype::*value;
};
const flagfield flagfields[] = {
    {&Tform1::CbThcLock, &leadtype::thclock},       {&Tform1::CbNoRetract, &leadtype::noretract},
    {&Tform1::CbSnapEpt, &leadtype::snapept},       {&Tform1::CbSnapMid, &leadtype::snapmid},
    {&Tform1::CbSnapCenter, &leadtype::snapcenter}, {&Tform1::CBIgnore, &leadtype::ignore},
    {&Tform1::CBPrePierce, &leadtype::addprepierce}, {&Tform1::CBCentrummark, &leadtype::centrummark},
};

// A diameter in the general number format, at most 3 significant digits ("12.5", "100", "1E3").
std::string diameter(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 3);
  std::string s(buf, r.ptr);
  // The exponent as the general format writes it: "1E+03" -> "1E3".
  const auto e = s.find('e');
  if (e != std::string::npos) {
    std::string mantissa = s.substr(0, e), exponent = s.substr(e + 1);
    const bool negative = !exponent.empty() && exponent[0] == '-';
    exponent.erase(0, exponent.find_first_not_of("+-"));
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    s = mantissa + "E" + (negative ? "-" : "") + exponent;
  }
  return s + lengthsuffix;
}

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Characters of a UTF-8 text as the rich text box counts them (UTF-16 units).
int boxlength(const std::string& s) {
  int n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;  // a lead byte or ASCII
    if (c >= 0xF0) ++n;           // outside the basic plane: two units
  }
  return n;
}

// Appends a line to the hint box in a colour and style of its own.
void addhintline(TRichEdit& box, const std::string& text, TColor color, TFontStyles style) {
  int start = 0;
  for (const std::string& line : box.Lines.Items()) start += boxlength(line) + 1;
  box.Lines.Add(text);
  box.SelStart = start;
  box.SelLength = boxlength(text);
  box.SelAttributes.Color = color;
  box.SelAttributes.Style = style;
  box.SelLength = 0;
}

}  // namespace

void SetLiNone() { setli(0, nullptr, false, false); }
void SetLiLine() { setli(1, form1->Li1, true, false); }
void SetLiArc() { setli(2, form1->Li2, false, true); }
void SetLiArcLine() { setli(3, form1->Li3, true, true); }
void SetLoNone() { setlo(0, nullptr, false, false); }
void SetLoLine() { setlo(1, form1->LO1, true, false); }
void SetLoArc() { setlo(2, form1->LO2, false, true); }

void chooseleadin(int kind) {
  bool* const flags[] = {&li1flag, &li2flag, &li3flag};
  const bool wason = *flags[kind - 1];
  li1flag = li2flag = li3flag = false;
  if (wason) {
    SetLiNone();
    return;
  }
  *flags[kind - 1] = true;
  if (kind == 1) SetLiLine();
  else if (kind == 2) SetLiArc();
  else SetLiArcLine();
}

void chooseleadout(int kind) {
  bool* const flags[] = {&lo1flag, &lo2flag};
  const bool wason = *flags[kind - 1];
  lo1flag = lo2flag = false;
  if (wason) {
    SetLoNone();
    return;
  }
  *flags[kind - 1] = true;
  if (kind == 1) SetLoLine();
  else SetLoArc();
}

std::string leadpanelnumber(double v) {
  if (!std::isfinite(v)) v = 0.0;
  if (v == 0.0) v = 0.0;  // no "-0"
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string s(buf, r.ptr);
  const auto point = s.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(s.size() - point - 1);
  if (decimals < deci) {
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, deci);
    s.assign(buf, r.ptr);
  }
  if (s.size() < minnumberwidth) s.insert(0, minnumberwidth - s.size(), ' ');
  return s;
}

void setleadinfo(const leadtype& l) {
  Tform1& f = *form1;
  f.LeadIdLabel->Caption = "Id: " + std::to_string(l.id);

  li1flag = li2flag = li3flag = lo1flag = lo2flag = false;
  SetLiNone();
  SetLoNone();
  if (l.litype == leadline) {
    li1flag = true;
    SetLiLine();
  } else if (l.litype == leadarc) {
    li2flag = true;
    SetLiArc();
  } else if (l.litype == leadarcline) {
    li3flag = true;
    SetLiArcLine();
  }
  // A lead-out has no arc-and-line kind: such a row shows no lead-out kind.
  if (l.lotype == leadline) {
    lo1flag = true;
    SetLoLine();
  } else if (l.lotype == leadarc) {
    lo2flag = true;
    SetLoArc();
  }

  for (const numberfield& n : numberfields) (f.*n.edit)->Text = leadpanelnumber(l.*n.value);
  // the row's flags as they are: the check boxes' exclusive rule is for the user's clicks
  showingleadrow = true;
  for (const flagfield& b : flagfields) (f.*b.box)->Checked = l.*b.value;
  showingleadrow = false;

  f.LeadMateriallbl->Caption = l.material;
  f.LeadProcesslbl->Caption = l.process;
  f.LeadThicknesslbl->Caption = "Thickness: " + leadpanelnumber(l.thickness) + lengthsuffix;
  f.LeadOutPanel->Visible = l.overcut >= 0.0;

  if (l.path == ptinside) {
    // Holes are cut at a percentage of their part's speed.
    f.Defaultspeedlbl->Caption = "";
    f.LeadSpeed->Visible = false;
    f.LeadSpeedUnitLbl->Visible = false;
    f.SpeedGB->Visible = false;
    f.Label1->Visible = true;
    f.LeadSpeedPct->Visible = true;
  } else if (l.path == ptoutside) {
    // The unit is a label of its own after the field: blanks in the caption put it under the
    // field, where it could not be read.
    f.Defaultspeedlbl->Caption = "Default speed:";
    f.LeadSpeed->Visible = true;
    f.LeadSpeedUnitLbl->Visible = true;
    f.SpeedGB->Visible = true;
    f.Label1->Visible = false;
    f.LeadSpeedPct->Visible = false;
  }
}

void getleadinfo(leadtype& l) {
  Tform1& f = *form1;
  l.litype = li1flag ? leadline : li2flag ? leadarc : li3flag ? leadarcline : leadnone;
  l.lotype = lo1flag ? leadline : lo2flag ? leadarc : leadnone;
  for (const numberfield& n : numberfields) l.*n.value = strtodouble((f.*n.edit)->Text());
  for (const flagfield& b : flagfields) l.*b.value = (f.*b.box)->Checked();
}

std::string getleadpaneltitle(int id) {
  const auto rad = [](int i) { return i >= 1 && i <= maxleads && leads[i] != nullptr ? leads[i]->rad : 0.0; };
  if (id == minlead) return "Outside lead";
  if (id == minlead + 1 && id == maxlead) return "Inside lead";
  if (id == minlead + 1) return "Inside D < " + diameter(rad(id));
  if (id == maxlead) return "Inside D >= " + diameter(rad(id - 1));
  return "Inside  " + diameter(rad(id - 1)) + " <= D < " + diameter(rad(id));
}

void setprocesscolors() {
  TShape* const swatches[processslots] = {form1->Cb1, form1->Cb2,  form1->Cb3,  form1->Cb4, form1->Cb5,
                                          form1->Cb6, form1->Cb7,  form1->Cb8,  form1->Cb9, form1->Cb10,
                                          form1->Cb11, form1->Cb12, form1->Cb13};
  for (int i = 1; i <= processslots; ++i) {
    swatches[i - 1]->Brush.Color = static_cast<TColor>(processcolor[i]);
    swatches[i - 1]->Shape = stRoundRect;
  }
}

void Displayhint(int n) {
  Tform1& f = *form1;
  TPanel& panel = *f.HintPanel;
  // Beside the setup or lead panel when one is open, else near the window's right edge; centred
  // in height. Places count in the window's client area, as every panel's do.
  if (f.SetupGb->Visible())
    panel.Left = f.SetupGb->Left() + f.SetupGb->Width() + hintpanelgap;
  else if (f.LeadPanel->Visible())
    panel.Left = f.LeadPanel->Left() + f.LeadPanel->Width() + hintpanelgap;
  else
    panel.Left = f.ClientWidth() - hintpanelright - panel.Width();
  panel.Top = f.ClientHeight() / 2 - panel.Height() / 2;
  if (panel.Visible()) {
    panel.Visible = false;
    return;
  }

  TRichEdit& box = *f.Hint;
  box.Clear();
  const TStrings& file = f.Hintfile->Lines;
  const std::string key = "<" + std::to_string(n) + ">";
  int i = 0;
  while (i < file.Count() && file.Get(i).find(key) == std::string::npos) ++i;
  // No such block, or its key on the last line with no title after it: nothing to show.
  if (i + 1 >= file.Count()) return;

  addhintline(box, trimmed(file.Get(i + 1)), hinttitlecolor, fsBold);
  for (i += 2; i < file.Count(); ++i) {
    const std::string& line = file.Get(i);
    if (!line.empty() && line[0] == '<') break;
    std::size_t cut = line.find(':');
    if (cut == std::string::npos) cut = line.find('*');
    const std::string label = cut == std::string::npos ? std::string() : trimmed(line.substr(0, cut));
    const std::string text = trimmed(cut == std::string::npos ? line : line.substr(cut + 1));
    if (!label.empty()) addhintline(box, label, hintlabelcolor, fsBold);
    addhintline(box, text, clBlack, TFontStyles::None);
  }
  if (box.Lines.Count() > hintscrolllines) box.ScrollBars = ssVertical;
  box.SelStart = 0;
  box.ScrollCaret();
  box.SetMargins(hintmargin, hintmargin);
  panel.Visible = true;
  box.SetFocus();
}

}  // namespace kestrane
