// The code-signature checks of a run over many programs: each file's signature is read and
// its pages hashed once, however many of the run's programs reach the file. Every program
// still judges what it finds in its own walk.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "analysis/BundleSealFindings.h"
#include "inspection/CodeSignatureCheck.h"

namespace obrelle {

struct SignatureFacts {
  CodeSignatureCheck check;
  std::optional<BundleFilesCheck> bundle;  // of an application's main executable, a framework's binary
};

class SignatureMemory {
 public:
  // The facts of the file at path for architecture, checked by check the first time they
  // are asked for. withBundle: whether the files of the bundle are checked too (an
  // application's are only for its main executable). Safe to call from several threads.
  SignatureFacts factsFor(const std::string& path, const std::optional<std::string>& architecture, bool withBundle,
                          const std::function<SignatureFacts()>& check);

 private:
  using Key = std::tuple<std::string, std::string, bool>;
  std::mutex lock_;
  std::map<Key, SignatureFacts> facts_;
};

}  // namespace obrelle
