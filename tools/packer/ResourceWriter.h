// The publisher's identity in the launcher copy: an icon group and a version resource written
// into the image before the package is appended. The manifest and the dialogs stay as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace packer {

struct PublisherIdentity {
  std::string icon;  // an .ico file; empty: keep the launcher's (it has none)
  std::string productName;
  std::string company;
  std::string fileVersion;     // "1.2.3.4" (up to four numbers)
  std::string productVersion;  // likewise; empty: the file version
  std::string description;
  std::string copyright;

  bool Empty() const {
    return icon.empty() && productName.empty() && company.empty() && fileVersion.empty() &&
           productVersion.empty() && description.empty() && copyright.empty();
  }
};

// Rewrites image (a PE image without a signature) with the identity's resources: every resource
// it had, the icons of the .ico file as icon group 1 and a version resource made from the fields
// (replacing the launcher's own). The new resource tree goes into a section of its own at the
// end of the image; the old one is left unused. False with the reason otherwise.
bool ApplyIdentity(const PublisherIdentity& identity, std::vector<uint8_t>* image,
                   std::string* why);

// Gives image (a PE image without a signature) exactly these resources, in a section of its own
// at the end of the image. False with the reason otherwise.
struct PeResource;
bool WriteResources(const std::vector<PeResource>& resources, std::vector<uint8_t>* image,
                    std::string* why);

// The version resource (VS_VERSIONINFO) for the fields; false when a version is not 1 to 4
// numbers of 0..65535.
bool MakeVersionResource(const PublisherIdentity& identity, std::vector<uint8_t>* out,
                         std::string* why);

}  // namespace packer
