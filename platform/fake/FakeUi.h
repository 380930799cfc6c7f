// Message boxes, recorded, with scripted answers.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace fake {

// A message box as the program showed it.
struct Box {
  std::string text;
  std::string caption;
  uint32_t style = 0;
  bool operator==(const Box&) const = default;
};

class FakeUi final : public os::Ui {
 public:
  int ShowMessage(const std::string& text, const std::string& caption, uint32_t style) override;
  // Answers for the next boxes, in order; without one a box answers OK (No for Yes/No boxes).
  void Answer(int button) { _answers.push_back(button); }
  std::vector<Box> boxes;

 private:
  std::deque<int> _answers;
};

}  // namespace fake
