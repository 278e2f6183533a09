// The program entry: unit start-up, the two windows and the message loop.
#include "app/Kestrane.h"

#include "app/KestraneForm.h"
#include "app/KestraneList.h"
#include "model/KestraneVar.h"
#include "platform/Forms.h"

namespace kestrane {

void initialization() {
  KestraneVar_initialization();
  KestraneForm_initialization();
}

int Kestrane(int argc, char** argv) {
  initialization();
  platform::Application->Initialize(argc, argv);
  platform::Application->Title = "Kestrane";
  platform::Application->CreateForm(form1);
  platform::Application->CreateForm(Form3);
  // A start that cannot go on (a support file missing or unreadable) has asked to end already:
  // the run ends at once and the exit status says it failed.
  const bool failed = platform::Application->Terminated();
  platform::Application->Run();
  return failed ? 1 : 0;
}

}  // namespace kestrane
