// The settings store: the main window's settings read from and written to the settings file, the
// output folders made at start and the support files of the program folder checked and loaded.
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/KestraneForm.h"
#include "app/KestraneKeyCommands.h"
#include "cam/KestraneMain_Leads.h"
#include "cam/KestraneMain_Post.h"
#include "model/KestraneVar.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/Settings.h"

namespace kestrane {

namespace {

using namespace platform;

constexpr const char* settingskey = "Software\\Kestrane";  // the key, kept as Kestrane/Kestrane.ini
constexpr const char* settingssection = "Config";
constexpr const char* hintfile = "kestrane.hnt";  // hint texts in the program folder

// The check boxes and their stored names, in the order they are written.
struct checkvalue {
  const char* name;
  TCheckBox* Tform1::*box;
  bool def;
};
const checkvalue checkvalues[] = {
    {"Use dyn speed", &Tform1::UseDynSpeed, false},
    {"Show traverse", &Tform1::Showtraverse, false},
    {"Return to ref", &Tform1::Returntoref, false},
    {"Show stat", &Tform1::Showstat, false},
    {"Ignore Layer", &Tform1::Ignorelayer, true},
    {"Use Reduce", &Tform1::UseReduceCB, false},
    {"Marking first", &Tform1::DomarkingfirstCb, false},
    {"Show part number", &Tform1::ShowPartNumberCB, false},
    {"Show bump border", &Tform1::ShowBumpBorderCB, false},
    {"Ask CNC name", &Tform1::AskCncNameCB, false},
    {"Show list", &Tform1::Showlistcb, true},
    {"Show Part Name", &Tform1::ShowPartNameCB, true},
    {"Kerf Cleanup", &Tform1::KerfCleanupCB, false},
    {"Load 2dxf", &Tform1::Load2DXFCB, true},
    {"Save Plate Skeleton", &Tform1::SavePlateSkeletonCB, false},
    {"Remove Duplicates", &Tform1::RemoveDuplicates, false},
    {"Copy X Plus", &Tform1::CopyXplusCB, true},
    {"Copy Y Plus", &Tform1::CopyYplusCB, true},
    {"Load as Plate", &Tform1::LoadAsPlateCB, false},
};

// The edits stored as typed, from "Precision" to "Min Bulge".
struct editvalue {
  const char* name;
  TEdit* Tform1::*edit;
  const char* def;
};
const editvalue editvalues[] = {
    {"Precision", &Tform1::Editprecision, "0.1"},
    {"Strip value", &Tform1::Editstrip, "100"},
    {"Bump distance", &Tform1::EditPartDist, "10"},
    {"Machinemaxspeed", &Tform1::EditMaxspeed, "10000"},
    {"Plasma upp down time", &Tform1::EditPlasmaUD, "5.0"},
    {"Gas upp down time", &Tform1::EditGasUD, "10.0"},
    {"Mark 1 upp down time", &Tform1::EditMark1UD, "5.0"},
    {"Mark 2 upp down time", &Tform1::EditMark2UD, "5.0"},
    {"Plasma inittime", &Tform1::EditPlasmaInitTime, "10.0"},
    {"Gas init time", &Tform1::EditGasInitTime, "10.0"},
    {"Mark 1 init time", &Tform1::EditMark1InitTime, "10.0"},
    {"Mark 2 init time", &Tform1::EditMark2InitTime, "10.0"},
    {"Max Line Angle", &Tform1::MaxLineAngEdit, "5"},
    {"Max Line Length", &Tform1::MaxLineLenEdit, "1"},
    {"Fit Precision", &Tform1::FitPrecisionEdit, "0.1"},
    {"Min Arc Distance", &Tform1::MinArcDistEdit, "1"},
    {"Min Bulge", &Tform1::MinBulgeEdit, "0.5"},
};

// The process colours of a first run: cut, marker 1, marker 2, scrap line, plate, five empty
// slots (the panel background), then the 85, 65 and 50 percent speed colours.
constexpr int defaultcolors[processslots] = {0,         16711680,  16776960,  11190271, 65280, 189, mpbgcolor,
                                             mpbgcolor, mpbgcolor, mpbgcolor, 16513,    3434496, 4548712};
constexpr std::size_t layernamelen = 100;  // longest process layer name

// The program folder without its trailing "/".
std::string programfolder() {
  std::string folder = ProgramFolder();
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Makes the folder unless it exists (only its last level); one that cannot be made adds a line
// saying why to `told`, which start-up shows once for every such folder.
void makefolder(const std::string& folder, std::string& told) {
  std::string why;
  if (!folder.empty() && !DirectoryExists(folder) && !CreateDir(folder, &why))
    told += Sentence("Cannot create folder \"" + folder + "\". " + why) + "\n";
}

// A support file the program cannot start without: its box names the path looked for, and the
// run ends once start-up is done. True when the file is there.
bool supportfile(const std::string& path, const std::string& message) {
  if (FileExists(path)) return true;
  MessageBox(path, message, MB_OK);
  Application->Terminate();
  return false;
}

// A lead table without one whole record gives no material and no process to work with: its box
// names the file and why, and the run ends after start-up as without the file.
void emptyleadtable(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
  const std::string why = ec || bytes == 0 ? "The file is empty."
                                           : "The file holds " + std::to_string(bytes) +
                                                 " bytes, less than one lead record of " +
                                                 std::to_string(leadrecordsize) + " bytes.";
  MessageBox(path + "\n" + why, "Cant read LED file", MB_OK);
  Application->Terminate();
}

// Selects entry `index` of a list; an index outside the list selects the first entry, so that
// the readers of the chosen material and process always find one.
void selectstored(TComboBox* box, int index) {
  const int count = box->Items.Count();
  box->ItemIndex = index >= 0 && index < count ? index : (count > 0 ? 0 : -1);
}

std::string selectedtext(TComboBox* box) {
  const int i = box->ItemIndex();
  return i >= 0 && i < box->Items.Count() ? box->Items.Get(i) : std::string();
}

std::string number(int v) { return std::to_string(v); }

}  // namespace

void loaddata() {
  Tform1& f = *form1;
  const std::string folder = programfolder();
  const TRegIniFile reg(settingskey);
  const auto str = [&](const char* name, const std::string& def) {
    return reg.ReadString(settingssection, name, def);
  };
  const auto num = [&](const char* name, int def) { return reg.ReadInteger(settingssection, name, def); };

  // Folders; the output and remnant folders are made when missing.
  f.EditInputPath->Text = str("Input path", folder);
  f.EditOutputPath->Text = str("Output path", folder + "/CNC");
  f.EditRemanentPath->Text = str("Remanent path", folder + "/PLATE");
  std::string unmade;
  makefolder(f.EditOutputPath->Text(), unmade);
  makefolder(f.EditRemanentPath->Text(), unmade);
  if (!unmade.empty()) MessageDlg(unmade + "Choose other folders under SETUP, ADVANCED.", mtWarning, mbOK);

  plateorigin = num("Origin", 1);
  ileadpos = num("Inside lead pos", 90);
  oleadpos = num("Outside lead pos", 315);
  f.Thickness->Text = str("Thickness", "10.0");
  cutdirection = num("Cutdirection", 0);
  for (int i = 1; i <= processslots; ++i)
    processcolor[i] = num(("Color" + number(i)).c_str(), defaultcolors[i - 1]);
  for (int i = 1; i <= processslots; ++i)
    processlayer[i] = str(("Layer" + number(i)).c_str(), "STANDARD").substr(0, layernamelen);
  for (const checkvalue& c : checkvalues) (f.*c.box)->Checked = num(c.name, c.def ? 1 : 0) != 0;
  for (const editvalue& e : editvalues) (f.*e.edit)->Text = str(e.name, e.def);
  lastusedpath = str("Last Used Path", "");

  defaultpath = folder + "/";

  // Support files: every missing one shows its box, then the run ends after start-up.
  if (supportfile(defaultpath + hintfile, "Cant find HNT file")) f.Hintfile->Lines.LoadFromFile(defaultpath + hintfile);
  supportfile(defaultpath + postfile, "Cant find PST file");
  loadpost();
  // The lead and technology tables the user edited may lie in the user's data folder
  // (saveleaddata, writetecfile).
  const std::string leadtable = UserFileToRead(defaultpath + leadfilename);
  supportfile(leadtable, "Cant find LED file");
  supportfile(UserFileToRead(defaultpath + tecfilename), "Cant find CSV file");

  // The lead table (empty without its file).
  try {
    if (loadleaddata() == 0 && FileExists(leadtable)) emptyleadtable(leadtable);
  } catch (const Exception& e) {
    // A lead table that cannot be taken: its message, and the run ends as without one.
    Application->ShowException(e);
    Application->Terminate();
  }
  getallmaterialtypes();
  selectstored(f.Material, num("Material", 0));
  getallprocesstypes(selectedtext(f.Material));
  selectstored(f.Process, num("Process", 0));
}

void savedata() {
  Tform1& f = *form1;
  std::vector<std::pair<std::string, std::string>> values;
  const auto put = [&values](const std::string& name, const std::string& value) { values.emplace_back(name, value); };
  put("Input path", f.EditInputPath->Text());
  put("Output path", f.EditOutputPath->Text());
  put("Remanent path", f.EditRemanentPath->Text());
  put("Origin", number(plateorigin));
  put("Inside lead pos", number(ileadpos));
  put("Outside lead pos", number(oleadpos));
  put("Thickness", f.Thickness->Text());
  put("Material", number(f.Material->ItemIndex()));
  put("Process", number(f.Process->ItemIndex()));
  put("Cutdirection", number(cutdirection));
  for (const checkvalue& c : checkvalues) put(c.name, (f.*c.box)->Checked() ? "1" : "0");
  for (int i = 1; i <= processslots; ++i) put("Color" + number(i), number(processcolor[i]));
  for (int i = 1; i <= processslots; ++i) put("Layer" + number(i), processlayer[i]);
  for (const editvalue& e : editvalues) put(e.name, (f.*e.edit)->Text());
  put("Last Used Path", lastusedpath);
  // One safe replacement of the file: a failed save leaves every old value in place.
  TRegIniFile(settingskey).WriteStrings(settingssection, values);
}

}  // namespace kestrane
