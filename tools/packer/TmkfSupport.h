// The engine container ("TMKF") for the packer, with reasons a publisher can act on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace packer {

bool TmkfEncode(std::span<const uint8_t> data, std::vector<uint8_t>* out, std::string* why);
// Rejects a damaged container; *out holds the decoded bytes on success.
bool TmkfDecode(std::span<const uint8_t> container, std::vector<uint8_t>* out, std::string* why);

}  // namespace packer
