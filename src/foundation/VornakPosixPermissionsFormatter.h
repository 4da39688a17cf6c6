// The permission bits of a file as the nine letters a developer knows from ls, and back.
#pragma once

#include <optional>
#include <string>

#include "foundation/InfoValue.h"

namespace obrelle {

// Shows the low nine permission bits as "rwxr-xr-x" and reads such a text back. The
// set-user-id, set-group-id and sticky bits are neither shown nor produced. Holds no state.
class VornakPosixPermissionsFormatter {
 public:
  // Nine characters, never fewer. A value that is not a number (a string, a date, none)
  // shows as nine "-".
  std::string stringForObjectValue(const InfoValue* value) const;

  // Reads a nine-character text: every character other than "-" sets its bit, whatever the
  // letter. On success stores an unsigned number in *value and answers true. A text of any
  // other length (counted in UTF-16 units, as the text fields that edit it count) answers
  // false, puts "must be 9 characters long" into *errorDescription and leaves *value alone.
  // Without a place for the value nothing is examined and the answer is true. Either place
  // may be null.
  bool getObjectValue(std::optional<InfoValue>* value, const std::string& string,
                      std::optional<std::string>* errorDescription) const;

  // The last step of every produced text: the text itself, or "" for none.
  std::string formattedString(const std::string* text) const;
};

}  // namespace obrelle
