/*
 * Records every box shown and returns the oldest scripted answer for it.
 */
#include "platform/fake/FakeUi.h"

namespace fake {

int FakeUi::ShowMessage(const std::string& text, const std::string& caption, uint32_t style) {
  boxes.push_back(Box{text, caption, style});
  if (!_answers.empty()) {
    const int answer = _answers.front();
    _answers.pop_front();
    return answer;
  }
  // The low four bits of the style pick the button set.
  return (style & 0x0F) == os::kMbYesNo ? os::kIdNo : os::kIdOk;
}

}  // namespace fake
