// The conformance table against the fake: every row must hold as it does on Windows.
#include <gtest/gtest.h>

#include "platform/fake/FakePlatform.h"
#include "tests/conformance/ConformanceTable.h"

namespace conformance {

// gtest names a row by its name, not its bytes.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

}  // namespace conformance

namespace {

// The registered probe export resolves to this function's address, so a row that looks the export
// up through the fake gets a callable pointer.
int Probe() {
  return 1;
}

class Conformance : public testing::TestWithParam<conformance::Row> {};

TEST_P(Conformance, FakeAnswersAsWindows) {
  fake::FakePlatform fp;
  // The probe library lives under a kit folder as a real file on the fake disk, so rows see it
  // both as a path and as a registered module.
  const std::string library = "C:\\Kit\\" + std::string(conformance::kProbeLibrary);
  fp.files.AddFile(library, "MZ");
  fp.modules.Register(conformance::kProbeLibrary,
                      {{conformance::kProbeExport, reinterpret_cast<void*>(&Probe)}});
  fp.registry.SetString(os::RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                        "ProgramFilesDir", "C:\\Program Files");
  fp.files.AddDir("C:\\Users\\user\\Temp\\orv-conformance");
  // The read-only callback passes on the fake's own result, while the junction callback always
  // reports success after adding the link.
  conformance::Machine machine{fp.Get(), "C:\\Users\\user\\Temp\\orv-conformance", library,
                               [&fp](const std::string& path, bool readOnly) {
                                 return fp.files.SetReadOnly(path, readOnly);
                               },
                               [&fp](const std::string& link, const std::string& target) {
                                 fp.files.AddJunction(link, target);
                                 return true;
                               }};
  const conformance::Outcome outcome = conformance::Run(machine, GetParam());
  for (const std::string& failure : outcome.failures) ADD_FAILURE() << failure;
  // gtest streams the message only when the check fails, that is, only when notes has an element
  // for front() to return.
  EXPECT_TRUE(outcome.notes.empty()) << outcome.notes.front();
  // Every handle a row opened must be closed again by the time Run returns.
  EXPECT_EQ(fp.files.OpenHandles(), 0);
}

// gtest accepts only alphanumerics and underscores in parameter names, so the row name is
// filtered: "Open, read-only" becomes "Openreadonly". Two rows that differ only in punctuation
// would then share a name.
std::string RowName(const testing::TestParamInfo<conformance::Row>& info) {
  std::string name;
  for (const char* c = info.param.name; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, Conformance, testing::ValuesIn(conformance::Rows()), RowName);

}  // namespace
