// The engine container for the packer, over the kit's container library.
#include "tools/packer/TmkfSupport.h"

#include "kit/engine/TmkfContainer.h"

namespace packer {

// tmkf::Encode reports failure only through an empty result, so emptiness is read as refusal and
// the reason given to the publisher is the size limit.
bool TmkfEncode(std::span<const uint8_t> data, std::vector<uint8_t>* out, std::string* why) {
  *out = tmkf::Encode(data);
  if (out->empty()) return *why = "too large for a container (4 GiB or more)", false;
  return true;
}

// A successful decode returns at once. On failure the header is read again only to build a more
// specific reason.
bool TmkfDecode(std::span<const uint8_t> container, std::vector<uint8_t>* out, std::string* why) {
  if (tmkf::Decode(container, out)) return true;
  tmkf::Header header;
  // If even the header cannot be read, that is the reason. Otherwise the version and announced
  // size show what the container claimed to hold.
  if (!tmkf::ReadHeader(container, &header)) return *why = "damaged header", false;
  *why = "damaged container (version " + std::to_string(header.version) + ", " +
         std::to_string(header.decodedSize) + " bytes announced)";
  return false;
}

}  // namespace packer
