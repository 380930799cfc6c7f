/*
 * Filters the journal by kind, keeping entry texts in the order they were added.
 */
#include "platform/fake/Journal.h"

namespace fake {

std::vector<std::string> Journal::Of(Kind kind) const {
  std::vector<std::string> texts;
  for (const Entry& entry : _entries) {
    if (entry.kind == kind) texts.push_back(entry.text);
  }
  return texts;
}

}  // namespace fake
