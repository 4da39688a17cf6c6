#include "analysis/SignatureMemory.h"

namespace obrelle {

SignatureFacts SignatureMemory::factsFor(const std::string& path, const std::optional<std::string>& architecture,
                                         bool withBundle, const std::function<SignatureFacts()>& check) {
  Key key{path, architecture.value_or(""), withBundle};
  {
    const std::lock_guard<std::mutex> guard(lock_);
    if (const auto known = facts_.find(key); known != facts_.end()) return known->second;
  }
  // Checked outside the lock, so the threads of a walk hash their files side by side; two
  // walks do not run at once, so no file is hashed twice in practice.
  SignatureFacts facts = check();
  const std::lock_guard<std::mutex> guard(lock_);
  return facts_.emplace(std::move(key), std::move(facts)).first->second;
}

}  // namespace obrelle
