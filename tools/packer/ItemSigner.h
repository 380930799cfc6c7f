// The publisher's signing command, run on every program and library that goes into a package
// before it is stored, so that what the launcher extracts carries a signature of its own (Smart
// App Control and scanners judge every image that is loaded, not only the downloaded program).
// The launcher image is never an item, so it is never signed here: the program is signed as a
// whole after packing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace packer {

class ItemSigner {
 public:
  // commandTemplate holds {in} (the unsigned file) and may hold {out} (where the signed file is
  // to be written); without {out} the command signs {in} in place, as signtool does. Both are
  // replaced by quoted paths.
  explicit ItemSigner(std::string commandTemplate);
  ~ItemSigner();
  ItemSigner(const ItemSigner&) = delete;
  ItemSigner& operator=(const ItemSigner&) = delete;

  // Why the template cannot work; empty when it can.
  static std::string TemplateProblem(const std::string& commandTemplate);

  // Replaces bytes by the signed file when they are a PE image; leaves any other bytes alone.
  // False, with the reason, when the command fails or leaves no signed program behind.
  bool SignIfProgram(const std::string& item, std::vector<uint8_t>* bytes, std::string* why);

  size_t SignedCount() const { return _signed; }

 private:
  bool MakeFolder(std::string* why);
  std::string CommandLine(const std::filesystem::path& in, const std::filesystem::path& out) const;

  std::string _template;
  std::filesystem::path _folder;  // made on the first program, removed with the signer
  size_t _signed = 0;
};

}  // namespace packer
