// The part-list window `TForm3` (`Form3`): wanted and placed quantities of the job's parts.
#pragma once
#include "platform/Forms.h"

namespace kestrane {

class TForm3 : public platform::TForm {
 public:
  explicit TForm3(platform::TComponent* owner);
};

extern TForm3* Form3;

}  // namespace kestrane
