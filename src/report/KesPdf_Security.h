// The PDF writer's security settings, as the report engine's export settings hold them: the
// encryption level and the permissions of a reader opening with the user password.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace kes {

// The standard security handler's levels: none, RC4 with a 40-bit key (revision 2), RC4 with a
// 128-bit key (revision 3). RC4 and MD5 are broken and a file with an empty user password opens
// for anyone: this serves readers that ask for the format, it keeps nothing secret.
enum TPdfEncryptionLevel { elNone = 0, elRC4_40 = 1, elRC4_128 = 2 };

// What a reader opening with the user password may do, in the order of their bits in /P.
enum TPdfEncryptionPermission {
  epPrinting,
  epGeneralEditing,
  epContentCopy,
  epAuthoringComment,
  epFillingForms,
  epContentExtraction,
  epDocumentAssembly,
  epPrintingHighResolution
};

// A set of permissions: bit p stands for TPdfEncryptionPermission p.
struct TPdfEncryptionPermissions {
  uint8_t Bits = 0;
  constexpr TPdfEncryptionPermissions() = default;
  constexpr TPdfEncryptionPermissions(std::initializer_list<TPdfEncryptionPermission> Items) {
    for (TPdfEncryptionPermission p : Items) Bits = static_cast<uint8_t>(Bits | 1u << p);
  }
  constexpr bool Has(TPdfEncryptionPermission p) const { return (Bits >> p & 1u) != 0; }
  friend constexpr bool operator==(TPdfEncryptionPermissions, TPdfEncryptionPermissions) = default;
};

constexpr TPdfEncryptionPermissions PDF_PERMISSION_ALL{
    epPrinting,     epGeneralEditing,    epContentCopy,      epAuthoringComment,
    epFillingForms, epContentExtraction, epDocumentAssembly, epPrintingHighResolution};

}  // namespace kes
