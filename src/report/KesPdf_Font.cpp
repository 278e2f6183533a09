// PDF fonts: choosing the face of a name and style.
#include "report/KesPdf.h"

namespace kes {

TPdfFont* TPdfCanvas::SetFont(const RawUTF8&, double, TPdfFontStyles, int32_t, int32_t, bool) { return nullptr; }

TPdfFont* TPdfCanvas::SetFont(const platform::TLogFont&, double, uint8_t) { return nullptr; }

}  // namespace kes
