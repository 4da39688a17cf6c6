// A plug-in for the bundle tests: loading it enters one class in the class registry.
#include "foundation/ClassRegistry.h"

namespace {

class Probe final : public obrelle::ClassObject {};

const Probe probe;
[[maybe_unused]] const bool registered = obrelle::ClassRegistry::shared().registerClass("BundleTestProbe", probe);

}  // namespace
