/*
 * Bundles the fake's backends into the os::Platform the product receives.
 */
#include "platform/fake/FakePlatform.h"

namespace fake {

os::Platform FakePlatform::Get() {
  return os::Platform{files, system, registry, modules, processes, ui, dialogs, shell};
}

}  // namespace fake
